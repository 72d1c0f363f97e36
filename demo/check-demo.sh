#!/usr/bin/env bash
# Runs kelvane-demo.exe for a few frames under Wine and checks what a person
# running it would look at: the exit code, a PNG of the last frame that is
# not a blank picture, and the log with the companion's ACTIVE line.
#   check-demo.sh WINE_RUN PREFIX SANDBOX DEMO.exe
set -uo pipefail
wine_run="$1" prefix="$2" sandbox="$3" demo="$4"
out="$sandbox/out"
rm -rf "$out"
mkdir -p "$out"
cd "$out" || exit 1

bash "$wine_run" --prefix "$prefix" --sandbox "$sandbox" "$demo" --frames 12 --badges --out .
status=$?
fail() { echo "check-demo: $*" >&2; exit 1; }
[ "$status" -eq 0 ] || fail "the demo exited with $status"
[ -f frame.png ] || fail "no frame.png"
# A blank 640x360 frame compresses to a few kilobytes; the scene with its HUD
# takes tens of kilobytes.
size=$(stat -c %s frame.png)
[ "$size" -gt 20000 ] || fail "frame.png has only $size bytes"
[ "$(head -c 8 frame.png | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "frame.png is no PNG"
grep -q "modern backend ACTIVE: OpenGL 3.3 shader + dynamic VBO + VAO; Kelvane overlay batches only" \
  kelvane-demo.log || fail "the log has no ACTIVE line"

# Arguments: a refused one is named (not the whole usage text) with exit 1;
# "--" is skipped, as tools/run.sh passes one.
refused() { # EXPECTED-TEXT ARGS...
  local expected="$1"; shift
  local answer code=0
  answer="$(bash "$wine_run" --prefix "$prefix" "$demo" "$@" 2>&1)" || code=$?
  [ "$code" -eq 1 ] || fail "'$*' exited with $code, not 1"
  grep -qF -- "$expected" <<<"$answer" || fail "'$*' did not name the argument: $answer"
  if grep -q "^usage:" <<<"$answer"; then fail "'$*' printed the usage text"; fi
}
refused "unknown argument '--bogus'" --frames 2 --bogus
refused "unknown argument 'extra'" -- extra
refused "'--frames' needs a value" --frames
refused "'--frames 0'" --frames 0
refused "'--size 32x32'" --size 32x32
help="$(bash "$wine_run" --prefix "$prefix" "$demo" -- --help 2>&1)" || fail "'-- --help' failed"
grep -q "^usage: kelvane-demo" <<<"$help" || fail "'-- --help' printed no usage: $help"
echo "check-demo: exit 0, frame.png of $size bytes, ACTIVE line in the log; refused arguments named, -- accepted"
