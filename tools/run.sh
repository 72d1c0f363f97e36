#!/usr/bin/env bash
# Builds what is missing and runs the reference host, kelvane-demo.exe, with
# the real KelvaneOpenGL.dll under Wine: a lit 3D scene with a HUD of overlay
# batches that the companion draws, every log line it sends, its state record
# at the end, and the last frame as build/windows-x86/demo-out/frame.png.
# Arguments go to the demo: --help, --badges, --legacy, --compare, --frames N.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/lib/xvfb.sh

bash tools/setup.sh || exit 1
if [ ! -f build/windows-x86/CMakeCache.txt ]; then
  cmake --preset windows-x86 || exit 1
fi
cmake --build --preset windows-x86 -j2 --target KelvaneOpenGL kelvane-demo || exit 1

root="$PWD"
build="$root/build/windows-x86"
trap 'xvfb_stop "$build/wineprefix"' EXIT
xvfb_start || exit 1
mkdir -p "$build/demo-out"
cd "$build/demo-out" || exit 1
bash "$root/tools/wine-run.sh" --prefix "$build/wineprefix" --sandbox "$build/demo-sandbox" \
  "$build/kelvane-demo.exe" --out . "$@"
