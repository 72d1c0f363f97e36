#!/usr/bin/env bash
# The records have the same sizes and offsets under the MSVC ABI (clang-cl,
# the host's compiler) and the MinGW ABI (the DLL's), for x86 and for x64:
# layout_table.c puts every field's offset and width, every record's size
# and the constants in one table, compiled by both; the two tables of an
# architecture must be equal word for word. The x64 table must differ from
# the x86 one exactly in the two pointer fields and the two records' sizes.
# usage: check-layout-abi.sh INCLUDE_DIR
set -euo pipefail
include="$1"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d /tmp/kelvane-layout.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

# The 32-bit words of the object's .rdata, one per line.
words() {
  llvm-objdump-14 -s -j .rdata "$1" \
    | awk '/^ [0-9a-f]+ /{ for (i = 2; i <= 5; i++) if (length($i) == 8 && $i ~ /^[0-9a-f]+$/) print $i }'
}
for arch in i686 x86_64; do
  clang-cl-14 --target=$arch-pc-windows-msvc /nologo /W4 /WX /c /I"$include" \
    /Fo"$scratch/msvc-$arch.obj" -- "$here/layout_table.c"
  $arch-w64-mingw32-gcc -Wall -Wextra -Werror -c -I"$include" "$here/layout_table.c" -o "$scratch/mingw-$arch.o"
  words "$scratch/msvc-$arch.obj" >"$scratch/msvc-$arch.txt"
  count=$(wc -l <"$scratch/msvc-$arch.txt")
  # gcc pads the section; the table is as long as clang-cl's.
  words "$scratch/mingw-$arch.o" | sed -n "1,${count}p" >"$scratch/mingw-$arch.txt"
  if [ "$count" -lt 90 ]; then
    echo "$arch: the MSVC table has only $count words" >&2
    exit 1
  fi
  if ! diff "$scratch/msvc-$arch.txt" "$scratch/mingw-$arch.txt" >"$scratch/diff"; then
    echo "$arch: the layouts differ (word: MSVC < > MinGW, little-endian hex):" >&2
    cat "$scratch/diff" >&2
    exit 1
  fi
  echo "$arch: MSVC and MinGW layouts equal: $count words (sizes, offsets, widths, constants)"
done
# x86 against x64: InitInfo's size and logFn's width, BatchInfo's size and
# vertexData's width, nothing else (words are little-endian hex).
changes="$(diff "$scratch/msvc-i686.txt" "$scratch/msvc-x86_64.txt" | grep '^[<>]' | tr '\n' ' ' || true)"
expected="< 14000000 > 18000000 < 04000000 > 08000000 < 24000000 > 28000000 < 04000000 > 08000000 "
if [ "$changes" != "$expected" ]; then
  echo "x86 and x64 layouts differ other than in the two pointer fields: $changes" >&2
  exit 1
fi
echo "x86 and x64 differ only in InitInfo (20/24, logFn 4/8) and BatchInfo (36/40, vertexData 4/8)"
