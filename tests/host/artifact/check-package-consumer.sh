#!/usr/bin/env bash
# A host team's CMake project against the unzipped package
# (tests/package-consumer): configured for x86 and x64 with the MinGW
# toolchains and CMAKE_PREFIX_PATH at the package's top folder, built, the
# DLL of the right architecture copied beside the host through
# $<TARGET_RUNTIME_DLLS>, and the x64 sample host run under 64-bit Wine (the
# x86 one too where 32-bit programs run). find_package must refuse another
# major version.
# usage: check-package-consumer.sh BUILD_DIR MAKE_PACKAGE_SCRIPT NAME DATE WINE_RUN PREFIX64 PREFIX32
set -euo pipefail
build="$1" script="$2" name="$3" date="$4" wine_run="$5" prefix64="$6" prefix32="$7"
here="$(cd "$(dirname "$0")" && pwd)"
consumer="$here/../../package-consumer"
source "$here/../../../tools/lib/wine.sh"
source "$here/../../../tools/lib/xvfb.sh"
scratch="$(mktemp -d /tmp/kelvane-consumer.XXXXXX)"
cleanup() { xvfb_stop "$prefix64"; rm -rf "$scratch"; }
trap cleanup EXIT

cmake -DBUILD_DIR="$build" -DSTAGE_DIR="$scratch/stage" -DNAME="$name" -DDATE="$date" \
  -DZIP="$scratch/$name.zip" -P "$script" >"$scratch/make.log" 2>&1 || { cat "$scratch/make.log" >&2; exit 1; }
# Unzipped into a folder with a space, as on many Windows machines.
mkdir -p "$scratch/unzipped here"
(cd "$scratch/unzipped here" && cmake -E tar xf "$scratch/$name.zip")
package="$scratch/unzipped here/$name"

configure() { # ARCH BUILD [OPTIONS...]
  local arch="$1" dir="$2"; shift 2
  cmake -S "$consumer" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$consumer/toolchain-package.cmake" -DKELVANE_MINGW_ARCH="$arch" \
    -DCMAKE_PREFIX_PATH="$package" "$@"
}

status=0
for want in 2.0 4.0; do
  if configure x86_64 "$scratch/refuse-$want" -DKELVANE_WANT_VERSION=$want >"$scratch/refuse.log" 2>&1; then
    echo "find_package(KelvaneOpenGL $want) accepted package $name" >&2
    status=1
  elif grep -q "KelvaneOpenGLConfig.cmake, version: 3.2.0" "$scratch/refuse.log"; then
    echo "ok   find_package(KelvaneOpenGL $want) refused: the package's version 3.2.0 is not suitable"
  else
    echo "find_package(KelvaneOpenGL $want) failed without the version file's verdict:" >&2
    cat "$scratch/refuse.log" >&2
    status=1
  fi
done

for arch in i686 x86_64; do
  dir="$scratch/build-$arch"
  [ $arch = i686 ] && expect_arch=x86 machine=014c || expect_arch=x64 machine=8664
  if ! configure $arch "$dir" >"$scratch/configure.log" 2>&1 \
      || ! cmake --build "$dir" -j2 >"$scratch/build.log" 2>&1; then
    cat "$scratch/configure.log" "$scratch/build.log" 2>/dev/null | tail -40 >&2
    status=1
    continue
  fi
  grep -q "KelvaneOpenGL 3.2.0 ($expect_arch)" "$scratch/configure.log" \
    || { echo "$arch: the package did not pick $expect_arch" >&2; status=1; }
  dll="$dir/KelvaneOpenGL.dll"
  if [ ! -f "$dll" ]; then
    echo "$arch: \$<TARGET_RUNTIME_DLLS> put no KelvaneOpenGL.dll beside sample_host.exe" >&2
    status=1
    continue
  fi
  [ "$(pe_machine "$dll")" = $machine ] && [ "$(pe_machine "$dir/sample_host.exe")" = $machine ] \
    && cmp -s "$dll" "$package/redist/$expect_arch/KelvaneOpenGL.dll" \
    || { echo "$arch: the DLL beside the host is not the package's $expect_arch DLL" >&2; status=1; }
  echo "ok   $arch: configured, sample_host (C and C++) and integration_example built, redist/$expect_arch DLL copied"

  if [ $arch = i686 ]; then
    if ! can_run_32bit; then
      echo "     $arch: not run (this machine cannot run 32-bit programs)"
      continue
    fi
    prefix="$prefix32" wine_arch=win32
  else
    prefix="$prefix64" wine_arch=win64
  fi
  [ -n "${DISPLAY:-}" ] || xvfb_start
  for exe in sample_host.exe sample_host_cxx.exe; do
    if bash "$wine_run" --arch $wine_arch --prefix "$prefix" "$dir/$exe" >"$scratch/run.log" 2>&1 \
        && grep -q "^sample host: all checks passed" "$scratch/run.log"; then
      echo "ok   $arch: $exe under Wine: $(grep -m1 '^renderer' "$scratch/run.log")"
    else
      echo "$arch: $exe under Wine failed:" >&2
      cat "$scratch/run.log" >&2
      status=1
    fi
  done
done
exit $status
