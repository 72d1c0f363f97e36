#!/usr/bin/env bash
# Runs a command with Mesa's force_gl_renderer (a driconf option that Mesa
# also takes from the environment) set to a renderer string longer than the
# companion's whole context line. The string begins with the renderer of the
# driver under test (KELVANE_EXPECT_RENDERER, set per run of the driver
# matrix), so that the test fixture still confirms which driver it is on.
#   with-long-renderer.sh COMMAND...
set -euo pipefail
tail="$(printf '%0600d' 0 | tr 0 x)"
export force_gl_renderer="${KELVANE_EXPECT_RENDERER:-llvmpipe} long renderer $tail"
exec "$@"
