#!/usr/bin/env bash
# Runs kelvane-demo.exe for a few frames under Wine and checks what a person
# running it would look at: the exit code, a PNG of the last frame that is
# not a blank picture, and the log with the companion's ACTIVE line.
# With --compare, the demo renders the frames through the companion and again
# through its own legacy renderer: the two pictures must match exactly, and
# the companion's run must have drawn batches (else both are legacy).
# When KELVANE_EXPECT_RENDERER is set (tools/test-drivers.sh), the renderer
# the companion reports must begin with it.
#   check-demo.sh WINE_RUN PREFIX SANDBOX DEMO.exe [--compare]
set -uo pipefail
wine_run="$1" prefix="$2" sandbox="$3" demo="$4" mode="${5:-}"
out="$sandbox/out"
rm -rf "$out"
mkdir -p "$out"
cd "$out" || exit 1

args=(--frames 12 --badges --out .)
[ "$mode" = --compare ] && args+=(--compare)
bash "$wine_run" --prefix "$prefix" --sandbox "$sandbox" "$demo" "${args[@]}" >stdout-raw.txt 2>&1
status=$?
# The Windows program ends its lines with CR LF.
tr -d '\r' <stdout-raw.txt >stdout.txt
cat stdout.txt
fail() { echo "check-demo: $*" >&2; exit 1; }
[ "$status" -eq 0 ] || fail "the demo exited with $status"
grep -q "modern backend ACTIVE: OpenGL 3.3 shader + dynamic VBO + VAO; Kelvane overlay batches only" \
  kelvane-demo.log || fail "the log has no ACTIVE line"

# "  renderer         <text>" of the first state the demo prints.
renderer="$(sed -n 's/^  renderer         //p' stdout.txt | sed -n 1p)"
expected="${KELVANE_EXPECT_RENDERER:-}"
if [ -n "$expected" ] && [ "${renderer#"$expected"}" = "$renderer" ]; then
  fail "the renderer is \"$renderer\", but this run is for the driver whose renderer begins with \"$expected\""
fi

if [ "$mode" = --compare ]; then
  for picture in frame-modern.png frame-legacy.png frame-diff-x16.png; do
    [ -f "$picture" ] || fail "no $picture"
  done
  draws="$(sed -n '/^companion state (modern path)/,/^$/s/^  modernDraws *//p' stdout.txt)"
  if [ -z "$draws" ] || [ "$draws" -le 0 ]; then
    fail "the companion's path drew no batch (modernDraws '$draws')"
  fi
  difference="$(sed -n 's/^compare: largest per-channel difference .*: \([0-9]*\) of 255.*/\1/p' stdout.txt)"
  [ "$difference" = 0 ] || fail "the two paths differ by '$difference' of 255 (frame-diff-x16.png)"
  echo "check-demo: exit 0, $draws batches drawn by the companion, 0 of 255 between the paths, renderer $renderer"
  exit 0
fi

[ -f frame.png ] || fail "no frame.png"
# A blank 640x360 frame compresses to a few kilobytes; the scene with its HUD
# takes tens of kilobytes.
size=$(stat -c %s frame.png)
[ "$size" -gt 20000 ] || fail "frame.png has only $size bytes"
[ "$(head -c 8 frame.png | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "frame.png is no PNG"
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
echo "check-demo: exit 0, frame.png of $size bytes, ACTIVE line in the log, renderer $renderer;" \
  "refused arguments named, -- accepted"
