#!/usr/bin/env bash
# Installs every Debian package the two builds and the Wine test bed need.
# Idempotent: when everything is already there it only checks and returns.
set -euo pipefail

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

if ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
  $SUDO dpkg --add-architecture i386
fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
