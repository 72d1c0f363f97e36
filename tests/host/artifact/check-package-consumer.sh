#!/usr/bin/env bash
# A host team's CMake project against the unzipped package
# (tests/package-consumer): configured for x86 and x64 with the MinGW
# toolchains and CMAKE_PREFIX_PATH at the package's top folder, built, the
# DLL of the right architecture copied beside the host through
# $<TARGET_RUNTIME_DLLS>, and the x64 sample host run under 64-bit Wine (the
# x86 one too where 32-bit programs run). find_package must refuse another
# major version, and every target but x86 and x64 Windows (clang-cl and MinGW
# clang consumers for ARM64, ARM64EC and ARM, and an x64 Linux one,
# configured only), while it
# accepts clang-cl consumers for x86 and x64. It must leave the caller's
# CMAKE_MINIMUM_REQUIRED_VERSION and policies as they were, and leave none
# of its _kelvane* variables behind (the consumer checks that itself).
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

version="${name#KelvaneOpenGL-}"
status=0
for want in 2.0 4.0; do
  if configure x86_64 "$scratch/refuse-$want" -DKELVANE_WANT_VERSION=$want >"$scratch/refuse.log" 2>&1; then
    echo "find_package(KelvaneOpenGL $want) accepted package $name" >&2
    status=1
  elif grep -q "KelvaneOpenGLConfig.cmake, version: $version" "$scratch/refuse.log"; then
    echo "ok   find_package(KelvaneOpenGL $want) refused: the package's version $version is not suitable"
  else
    echo "find_package(KelvaneOpenGL $want) failed without the version file's verdict:" >&2
    cat "$scratch/refuse.log" >&2
    status=1
  fi
done

# Consumers built with clang: clang-cl for the MSVC ABI (CMake knows the
# architecture from the compiler's identification), clang for MinGW (it does
# not before CMake 4.1). Configured only; an accepted one must name its
# architecture, a refused one the architectures that are shipped.
mkdir "$scratch/bin"
ln -s "$(command -v clang-19)" "$scratch/bin/clang-cl"
while read -r triple expect; do
  log="$scratch/clang-$triple.log"
  if cmake -S "$consumer" -B "$scratch/clang-$triple" -DCMAKE_TOOLCHAIN_FILE="$consumer/toolchain-clang.cmake" \
      -DKELVANE_CLANG_TARGET="$triple" -DKELVANE_CLANG_CL="$scratch/bin/clang-cl" -DKELVANE_CLANG=clang-19 \
      -DCMAKE_PREFIX_PATH="$package" >"$log" 2>&1; then
    got="$(sed -n "s/^-- KelvaneOpenGL $version (\(x[0-9]*\)).*/\1/p" "$log")"
    why=""
  else
    # CMake wraps the package's message over several lines.
    why="$(tr -s ' \n' ' ' <"$log" | sed -n 's/.*\(KelvaneOpenGL ships for x86 (32-bit) and x64 (64-bit) Windows only; [^.]*\)\..*/\1/p')"
    [ -n "$why" ] && got=refused || got=failed
  fi
  if [ "$got" = "$expect" ]; then
    echo "ok   $triple: ${why:-$got}"
  else
    echo "$triple: expected $expect, got ${got:-no architecture}:" >&2
    tail -20 "$log" >&2
    status=1
  fi
done <<'EOF'
aarch64-pc-windows-msvc refused
arm64ec-pc-windows-msvc refused
thumbv7-pc-windows-msvc refused
aarch64-w64-mingw32 refused
armv7-w64-mingw32 refused
x86_64-linux-gnu refused
i686-pc-windows-msvc x86
x86_64-pc-windows-msvc x64
EOF

for arch in i686 x86_64; do
  dir="$scratch/build-$arch"
  [ $arch = i686 ] && expect_arch=x86 machine=014c || expect_arch=x64 machine=8664
  if ! configure $arch "$dir" >"$scratch/configure.log" 2>&1 \
      || ! cmake --build "$dir" -j2 >"$scratch/build.log" 2>&1; then
    cat "$scratch/configure.log" "$scratch/build.log" 2>/dev/null | tail -40 >&2
    status=1
    continue
  fi
  grep -q "KelvaneOpenGL $version ($expect_arch)" "$scratch/configure.log" \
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
