#!/usr/bin/env bash
# Installs what is missing, builds the presets and runs every test: the
# native unit tests, the Windows test bed (the real DLL under Wine, in a
# private X server that this script starts and stops), then the robustness
# tests (the exports' fuzz target for about a minute, concurrent callers under
# ThreadSanitizer). The Wine suites that cannot run here are listed after
# their summary, so they come before the last one. Exits non-zero when a
# build or any test fails.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/lib/xvfb.sh

bash tools/setup.sh || exit 1
cmake --preset native && cmake --build --preset native -j2 || exit 1
cmake --preset robustness && cmake --build --preset robustness -j2 || exit 1
cmake --preset windows-x86 && cmake --build --preset windows-x86 -j2 || exit 1

trap 'xvfb_stop "$PWD/build/windows-x86/wineprefix"' EXIT
xvfb_start || exit 1

status=0
ctest --preset native || status=1
ctest --preset windows-x86 || status=1
ctest --preset robustness || status=1
exit $status
