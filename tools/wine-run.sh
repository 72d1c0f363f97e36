#!/usr/bin/env bash
# Runs a Windows program of the build under Wine with the test bed's
# environment: a private Wine prefix, quiet Wine, no .NET/HTML installers, and
# no Mesa shader cache (a cached shader would hide the GL version overrides).
#
#   wine-run.sh [--arch win32|win64] --prefix DIR --init
#       create the prefix if it is missing, then return
#   wine-run.sh --prefix DIR [--sandbox DIR] PROGRAM.exe [ARGS...]
#       run PROGRAM; with --sandbox, first copy PROGRAM and the DLLs beside it
#       into the sandbox folder (fresh Data folder) and run the copy there, so
#       that each run has its own settings file below "its" executable
#
# 32-bit programs run on 32-bit Wine in a win32 prefix, 64-bit ones on
# 64-bit Wine in a win64 prefix; --arch names the kind (default: the
# program's own, read from its PE header; win32 for --init alone).
#
# The caller provides DISPLAY (an X server is needed for OpenGL). Creating the
# prefix is serialised with a lock file, so any number of runs may start at once.
set -euo pipefail
source "$(dirname "$0")/lib/wine.sh"

prefix=""
arch=""
sandbox=""
init_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --arch) arch="$2"; shift 2 ;;
    --sandbox) sandbox="$2"; shift 2 ;;
    --init) init_only=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [ -z "$prefix" ] || { [ "$init_only" -eq 0 ] && [ $# -eq 0 ]; }; then
  echo "usage: wine-run.sh --prefix DIR (--init | [--sandbox DIR] PROGRAM.exe [ARGS...])" >&2
  exit 2
fi

if [ -z "$arch" ]; then
  arch=win32
  if [ "$init_only" -eq 0 ] && [ "$(pe_machine "$1")" = 8664 ]; then arch=win64; fi
fi
wine_select "$arch" || exit 2

mkdir -p "$(dirname "$prefix")"
export WINEPREFIX="$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
export MESA_SHADER_CACHE_DISABLE=true

# system.reg is written last by wineboot, so its presence means a usable prefix.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "wine-run: creating Wine prefix $WINEPREFIX" >&2
      "$WINE" wineboot -i >/dev/null 2>&1
      "$WINESERVER" -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
[ "$init_only" -eq 1 ] && exit 0

if [ -z "${DISPLAY:-}" ]; then
  echo "wine-run: DISPLAY is not set; OpenGL needs an X server (see tools/test.sh)" >&2
fi

program="$1"; shift
if [ -n "$sandbox" ]; then
  rm -rf "$sandbox/Data"
  mkdir -p "$sandbox"
  cp -f "$program" "$sandbox/"
  for dll in "$(dirname "$program")"/*.dll; do
    [ -e "$dll" ] && cp -f "$dll" "$sandbox/"
  done
  program="$sandbox/$(basename "$program")"
fi
# Wine's helper processes (services.exe, winedevice.exe, ...) outlive the
# program by seconds and inherit its output. Writing to a file instead of our
# own stdout lets the caller (ctest) see the end of the run at once, while
# later runs reuse the helpers.
log="$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")"
trap 'rm -f "$log"' EXIT
status=0
"$WINE" "$program" "$@" </dev/null >"$log" 2>&1 || status=$?
cat "$log"
exit $status
