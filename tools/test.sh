#!/usr/bin/env bash
# Installs what is missing, builds the presets and runs every test: the
# native unit tests, the checks of the built DLL file, the robustness tests
# (the exports' fuzz target for about a minute, concurrent callers under
# ThreadSanitizer), and last the Windows test bed (the real DLL under Wine)
# once per Mesa driver, each under its own header, ending with a table of the
# drivers (tools/test-drivers.sh). On a machine that cannot run 32-bit
# programs the Wine test bed is built and run as 64-bit programs (preset
# windows-x64), while the shipped 32-bit DLL is still built and its file
# checked. Where 32-bit programs run, the x64 DLL also passes every Wine
# suite once, on llvmpipe (preset windows-x64), so that both shipped DLLs are
# run by every suite in each run. Exits non-zero when a build or any test
# fails.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/lib/wine.sh

bash tools/setup.sh || exit 1
cmake --preset native && cmake --build --preset native -j2 || exit 1
cmake --preset robustness && cmake --build --preset robustness -j2 || exit 1
cmake --preset windows-x86 && cmake --build --preset windows-x86 -j2 || exit 1
wine_preset="$(wine_test_preset)"
# windows-x64: the Wine test bed where 32-bit programs cannot run, and the
# x64 DLL's one llvmpipe run where they can.
cmake --preset windows-x64 && cmake --build --preset windows-x64 -j2 || exit 1

status=0
ctest --preset native || status=1
ctest --preset windows-x86 -L artifact || status=1
# The x64 build's own file checks: the stack guard's run under 64-bit Wine,
# which every machine of the test bed can start.
ctest --preset windows-x64 -L artifact || status=1
ctest --preset robustness || status=1
bash tools/test-drivers.sh || status=1
if [ "$wine_preset" = windows-x86 ]; then
  echo "=== the x64 DLL: every Wine suite once, on llvmpipe (preset windows-x64)"
  KELVANE_EXPECT_RENDERER=llvmpipe bash tools/with-xvfb.sh ctest --preset windows-x64 -LE artifact \
    || status=1
fi
exit $status
