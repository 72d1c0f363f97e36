#!/usr/bin/env bash
# The public header at every language level it claims, with each compiler a
# host team may use: MinGW gcc and clang (-Wall -Wextra -pedantic -Werror) as
# C89, C99, C11, C17, C++98, C++11, C++14, C++17 and C++20, and clang-cl for
# the MSVC ABI (/W4 /WX) as C and C++. A host file with names of its own that
# match the constants' (header_use.c) must compile everywhere. Then the layout
# checks themselves: with the words of the records widened to 64 bits they
# must stop the compile at every level, or they check nothing.
# usage: check-header.sh INCLUDE_DIR
set -uo pipefail
include="$1"
here="$(cd "$(dirname "$0")" && pwd)"
use="$here/header_use.c"
scratch="$(mktemp -d /tmp/kelvane-header.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

c_levels="c89 c99 c11 c17"
cxx_levels="c++98 c++11 c++14 c++17 c++20"
strict="-Wall -Wextra -pedantic -Werror -fsyntax-only"
mingw_clang="clang-14 --target=i686-w64-mingw32 --sysroot=/usr/i686-w64-mingw32"
failures=0
report() { # RESULT NAME [LOG]
  printf '%-4s %s\n' "$1" "$2"
  if [ "$1" != ok ]; then
    failures=$((failures + 1))
    [ -n "${3:-}" ] && sed -n '1,20s/^/     /p' "$3"
  fi
}
# compile NAME EXPECT(pass|fail) COMMAND...
compile() {
  local name="$1" expect="$2"; shift 2
  local log="$scratch/log"
  if "$@" >"$log" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" = "$expect" ]; then report ok "$name"; else report FAIL "$name (expected $expect)" "$log"; fi
}

for level in $c_levels; do
  compile "gcc   -std=$level" pass i686-w64-mingw32-gcc -std=$level $strict -I"$include" -x c "$use"
  compile "clang -std=$level" pass $mingw_clang -std=$level $strict -I"$include" -x c "$use"
done
for level in $cxx_levels; do
  compile "g++     -std=$level" pass i686-w64-mingw32-g++ -std=$level $strict -I"$include" -x c++ "$use"
  compile "clang++ -std=$level" pass $mingw_clang -std=$level $strict -I"$include" -x c++ "$use"
done
for level in "" /std:c11 /std:c17; do
  compile "clang-cl /TC $level" pass clang-cl-14 --target=i686-pc-windows-msvc /nologo /W4 /WX /Zs $level \
    /I"$include" /TC -- "$use"
done
for level in /std:c++14 /std:c++17 /std:c++20; do
  compile "clang-cl /TP $level" pass clang-cl-14 --target=i686-pc-windows-msvc /nologo /W4 /WX /Zs $level \
    /I"$include" /TP -- "$use"
done

# The layout checks must fire: 64-bit words move every offset.
widen="$scratch/widen.h"
printf '#include <stdint.h>\n#define uint32_t uint64_t\n#define int32_t int64_t\n' >"$widen"
for level in $c_levels; do
  compile "layout check fires, gcc -std=$level" fail i686-w64-mingw32-gcc -std=$level $strict \
    -I"$include" -include "$widen" -x c "$use"
done
for level in $cxx_levels; do
  compile "layout check fires, g++ -std=$level" fail i686-w64-mingw32-g++ -std=$level $strict \
    -I"$include" -include "$widen" -x c++ "$use"
done

if [ $failures -ne 0 ]; then
  echo "header: $failures of the cases above failed" >&2
  exit 1
fi
echo "header: clean at every level, and the layout checks fire"
