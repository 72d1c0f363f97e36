#!/usr/bin/env bash
# Runs one command with a private X server for Wine's OpenGL, for running
# single tests by hand:
#   bash tools/with-xvfb.sh ctest --preset windows-x86 -R host.Lifecycle
# The server is stopped (after the build's Wine processes end) whatever the
# command's result, which is passed on.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/lib/xvfb.sh"
source "$root/tools/lib/wine.sh"
trap 'xvfb_stop "$root/build/$(wine_test_preset)/wineprefix"' EXIT
xvfb_start || exit 1
"$@"
