#!/usr/bin/env bash
# Builds what is missing and runs the reference host, kelvane-demo.exe, with
# the real KelvaneOpenGL.dll under Wine: a lit 3D scene with a HUD of overlay
# batches that the companion draws, every log line it sends, its state record
# at the end, and the last frame as build/windows-x86/demo-out/frame.png
# (build/windows-x64/ on a machine that cannot run 32-bit programs).
# Arguments go to the demo: --help, --badges, --legacy, --compare, --frames N.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/lib/xvfb.sh
source tools/lib/wine.sh

bash tools/setup.sh || exit 1
preset="$(wine_test_preset)"
if [ ! -f "build/$preset/CMakeCache.txt" ]; then
  cmake --preset "$preset" || exit 1
fi
cmake --build --preset "$preset" -j2 --target KelvaneOpenGL kelvane-demo || exit 1

root="$PWD"
build="$root/build/$preset"
trap 'xvfb_stop "$build/wineprefix"' EXIT
xvfb_start || exit 1
mkdir -p "$build/demo-out"
cd "$build/demo-out" || exit 1
# The demo names each picture by its Windows path in its own folder
# (".\frame.png"); the user opens it from the checkout, where it is
# build/<preset>/demo-out/frame.png. Wine's console line ends (CR LF) become
# plain ones.
bash "$root/tools/wine-run.sh" --prefix "$build/wineprefix" --sandbox "$build/demo-sandbox" \
  "$build/kelvane-demo.exe" --out . "$@" | sed -u -e "s|^wrote \.\\\\|wrote build/$preset/demo-out/|" -e "s|\r$||"
exit "${PIPESTATUS[0]}"
