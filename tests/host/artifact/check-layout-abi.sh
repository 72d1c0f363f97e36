#!/usr/bin/env bash
# The records have the same sizes and offsets under the MSVC ABI (clang-cl,
# the host's compiler) and the MinGW ABI (the DLL's): layout_table.c puts
# every field's offset and width, every record's size and the constants in
# one table, compiled by both; the two tables must be equal word for word.
# usage: check-layout-abi.sh INCLUDE_DIR
set -euo pipefail
include="$1"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d /tmp/kelvane-layout.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

clang-cl-14 --target=i686-pc-windows-msvc /nologo /W4 /WX /c /I"$include" \
  /Fo"$scratch/msvc.obj" -- "$here/layout_table.c"
i686-w64-mingw32-gcc -Wall -Wextra -Werror -c -I"$include" "$here/layout_table.c" -o "$scratch/mingw.o"

# The 32-bit words of the object's .rdata, one per line.
words() {
  llvm-objdump-14 -s -j .rdata "$1" \
    | awk '/^ [0-9a-f]+ /{ for (i = 2; i <= 5; i++) if (length($i) == 8 && $i ~ /^[0-9a-f]+$/) print $i }'
}
words "$scratch/msvc.obj" >"$scratch/msvc.txt"
count=$(wc -l <"$scratch/msvc.txt")
# gcc pads the section; the table is as long as clang-cl's.
words "$scratch/mingw.o" | head -n "$count" >"$scratch/mingw.txt"
if [ "$count" -lt 90 ]; then
  echo "the MSVC table has only $count words" >&2
  exit 1
fi
if ! diff "$scratch/msvc.txt" "$scratch/mingw.txt" >"$scratch/diff"; then
  echo "the layouts differ (word: MSVC < > MinGW, little-endian hex):" >&2
  cat "$scratch/diff" >&2
  exit 1
fi
echo "MSVC and MinGW layouts equal: $count words (sizes, offsets, widths, constants)"
