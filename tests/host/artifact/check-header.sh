#!/usr/bin/env bash
# The public header at every language level it claims, with each compiler a
# host team may use: MinGW gcc and clang (-Wall -Wextra -pedantic -Werror) as
# C89, C99, C11, C17, C++98, C++11, C++14, C++17 and C++20, and clang-cl for
# the MSVC ABI (/W4 /WX) as C and C++. A host file with names of its own that
# match the constants' (header_use.c) must compile everywhere. Then the layout
# checks themselves: with the words of the records widened to 64 bits they
# must stop the compile at every level, or they check nothing. Last,
# KELVANE_OPENGL_DLLIMPORT defined by the host's source and on the command
# line as the CMake package's target passes it, both at once.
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

# KELVANE_OPENGL_DLLIMPORT from the source ("#define ... 1") and from the
# command line at once, as a project that follows the header and links the
# CMake target has it: clang-cl 19 /W4 /WX and MinGW gcc -Werror must see no
# redefinition, and the calls must go through the import table (__imp_). An
# empty definition in the source beside the command line's is a
# redefinition: that case must be refused as one, or the others show nothing.
nm=/usr/lib/llvm-19/bin/llvm-nm
dllimport() { # NAME EXPECT(pass|redefined) SOURCE_DEFINITION COMMAND_LINE_DEFINITION COMPILER...
  local name="$1" expect="$2" definition="$3" option="$4"; shift 4
  local source="$scratch/dllimport.c" object="$scratch/dllimport.obj" log="$scratch/log" got=fail
  printf '#define KELVANE_OPENGL_DLLIMPORT%s\n#include "KelvaneOpenGL.h"\n%s\n' "$definition" \
    'uint32_t Ask(void) { return KelvaneOpenGL_Handshake(KELVANE_OPENGL_ABI_VERSION, 0x60000); }' >"$source"
  rm -f "$object"
  if "$@" "$option" -I"$include" -c -o "$object" "$source" >"$log" 2>&1; then
    symbols="$("$nm" "$object")"
    if grep -qE ' U __imp__?KelvaneOpenGL_Handshake$' <<<"$symbols"; then
      got=pass
    else
      echo "no __imp_ reference: the call does not go through the import table" >>"$log"
    fi
  elif grep -q 'redefined' "$log"; then
    got=redefined
  fi
  if [ "$got" = "$expect" ]; then report ok "$name"; else report FAIL "$name (expected $expect)" "$log"; fi
}
clang_cl="clang-19 --driver-mode=cl /nologo /W4 /WX"
while read -r target; do
  for option in -DKELVANE_OPENGL_DLLIMPORT=1 -DKELVANE_OPENGL_DLLIMPORT; do
    dllimport "clang-cl $target: '#define ... 1' and $option" pass " 1" "$option" \
      $clang_cl --target=$target /TC
  done
  dllimport "clang-cl $target: empty '#define' and -D...=1 is a redefinition" redefined "" \
    -DKELVANE_OPENGL_DLLIMPORT=1 $clang_cl --target=$target /TC
done <<'EOF'
i686-pc-windows-msvc
x86_64-pc-windows-msvc
EOF
for gcc in i686-w64-mingw32-gcc x86_64-w64-mingw32-gcc; do
  for option in -DKELVANE_OPENGL_DLLIMPORT=1 -DKELVANE_OPENGL_DLLIMPORT; do
    dllimport "$gcc: '#define ... 1' and $option" pass " 1" "$option" $gcc -Wall -Wextra -Werror
  done
  dllimport "$gcc: empty '#define' and -D...=1 is a redefinition" redefined "" \
    -DKELVANE_OPENGL_DLLIMPORT=1 $gcc -Wall -Wextra -Werror
done

if [ $failures -ne 0 ]; then
  echo "header: $failures of the cases above failed" >&2
  exit 1
fi
echo "header: clean at every level, the layout checks fire, and KELVANE_OPENGL_DLLIMPORT may come from both routes"
