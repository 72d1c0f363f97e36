#!/usr/bin/env bash
# Installs every Debian package the two builds and the Wine test bed need.
# Idempotent: when everything is already there it only checks and returns.
# It prints one line per step; apt's and dpkg's own output (some thousand
# lines on a fresh machine) goes to build/setup.log, whose end is shown only
# when a step fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  cmake ninja-build g++ clang googletest libgtest-dev libbenchmark-dev valgrind
  libclang-rt-14-dev llvm lld
  clang-19 lld-19 llvm-19 osslsigncode openssl gawk
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386 xvfb xauth
  libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386
  mesa-vulkan-drivers:i386 libvulkan1:i386 virgl-server
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64
  libgl1 libgl1-mesa-dri libglx-mesa0 mesa-vulkan-drivers libvulkan1
  libstb-dev gnuplot-nox zip unzip locales tzdata
)

missing=()
for p in "${packages[@]}"; do
  if ! grep -q "install ok installed" <<<"$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

mkdir -p "$root/build"
log="$root/build/setup.log"
shown="${log#"$PWD"/}"
: >"$log"
# step TEXT COMMAND...: one line on the terminal, the command's output in the
# log, and the log's end when it fails.
step() {
  local text="$1"; shift
  echo "setup: $text ..."
  echo "=== $text: $*" >>"$log"
  if ! "$@" >>"$log" 2>&1 </dev/null; then
    echo "setup: $text failed; the end of $shown:" >&2
    tail -n 25 "$log" >&2
    exit 1
  fi
}

start=$SECONDS
if ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
  step "adding the i386 architecture" $SUDO dpkg --add-architecture i386
fi
step "updating the package lists" $SUDO apt-get update
noun=packages
[ ${#missing[@]} -eq 1 ] && noun=package
step "installing ${#missing[@]} $noun" \
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
echo "setup: done in $((SECONDS - start)) s; apt's output is in $shown"
