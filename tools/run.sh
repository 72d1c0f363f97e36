#!/usr/bin/env bash
# Builds what is missing and runs one short host session with the real
# KelvaneOpenGL.dll under Wine (kelvane-host-smoke.exe): handshake,
# initialization, 180 frames with heartbeats and overlay batches, the state
# record and shutdown, printing every line the library sends. The last frame
# is saved as build/windows-x86/test-output/smoke-frame.png.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/lib/xvfb.sh

bash tools/setup.sh || exit 1
if [ ! -f build/windows-x86/CMakeCache.txt ]; then
  cmake --preset windows-x86 || exit 1
fi
cmake --build --preset windows-x86 -j2 --target kelvane-host-smoke || exit 1

build="$PWD/build/windows-x86"
trap 'xvfb_stop "$build/wineprefix"' EXIT
xvfb_start || exit 1
KELVANE_TEST_OUTPUT="$build/test-output" bash tools/wine-run.sh --prefix "$build/wineprefix" \
  --sandbox "$build/host-sandbox/run" "$build/kelvane-host-smoke.exe"
