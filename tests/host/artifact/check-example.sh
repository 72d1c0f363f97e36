#!/usr/bin/env bash
# The integration example of the documentation (the first C block of the
# file) compiles as a file of its own, without a warning, as C with MinGW gcc
# and clang: a host engineer copies it as it is.
# usage: check-example.sh DOC INCLUDE_DIR
set -uo pipefail
doc="$1" include="$2"
scratch="$(mktemp -d /tmp/kelvane-example.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

awk '/^```c$/ { if (!done) on = 1; next } /^```/ { if (on) done = 1; on = 0 } on' "$doc" >"$scratch/example.c"
if [ "$(wc -l <"$scratch/example.c")" -lt 10 ]; then
  echo "no C example found in $doc" >&2
  exit 1
fi
status=0
for compiler in i686-w64-mingw32-gcc "clang-14 --target=i686-w64-mingw32 --sysroot=/usr/i686-w64-mingw32"; do
  if $compiler -std=c11 -Wall -Wextra -Werror -I"$include" -c "$scratch/example.c" \
      -o "$scratch/example.o" 2>"$scratch/log"; then
    echo "ok   ${compiler%% *}"
  else
    echo "FAIL ${compiler%% *}:" >&2
    cat "$scratch/log" >&2
    status=1
  fi
done
exit $status
