#!/usr/bin/env bash
# Names of the header against names of a host (header_clash.c): five clashes
# of a host's own names with the short names, each compiled as C and as C++
# by MinGW gcc and clang (-Wall -Wextra -pedantic -Werror) and by clang-cl
# (/W4 /WX), for x86 and x64. With KELVANE_OPENGL_NO_SHORT_NAMES every case
# compiles; without it every case fails, which shows the case is a clash.
# usage: check-header-names.sh INCLUDE_DIR
set -uo pipefail
include="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source_file="$here/header_clash.c"
scratch="$(mktemp -d /tmp/kelvane-names.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

strict="-Wall -Wextra -pedantic -Werror -fsyntax-only"
# "label|command prefix|C option|C++ option"
compilers=(
  "gcc x86|i686-w64-mingw32-gcc $strict|-x c -std=c11|-x c++ -std=c++17"
  "gcc x64|x86_64-w64-mingw32-gcc $strict|-x c -std=c89|-x c++ -std=c++98"
  "clang x86|clang-14 --target=i686-w64-mingw32 --sysroot=/usr/i686-w64-mingw32 $strict|-x c -std=c17|-x c++ -std=c++20"
  "clang x64|clang-14 --target=x86_64-w64-mingw32 --sysroot=/usr/x86_64-w64-mingw32 $strict|-x c -std=c99|-x c++ -std=c++11"
  "clang-cl x86|clang-cl-14 --target=i686-pc-windows-msvc /nologo /W4 /WX /Zs|/TC|/TP /std:c++14"
  "clang-cl x64|clang-cl-14 --target=x86_64-pc-windows-msvc /nologo /W4 /WX /Zs|/TC /std:c17|/TP /std:c++17"
)
failures=0 runs=0
for entry in "${compilers[@]}"; do
  IFS='|' read -r label command c_option cxx_option <<<"$entry"
  for language in C C++; do
    [ "$language" = C ] && option="$c_option" || option="$cxx_option"
    for case_number in 1 2 3 4 5; do
      for mode in prefixed-only short-names; do
        defines="-DCLASH_CASE=$case_number"
        [ "$mode" = prefixed-only ] && defines="$defines -DKELVANE_OPENGL_NO_SHORT_NAMES"
        if [[ "$label" == clang-cl* ]]; then
          set -- $command ${defines//-D//D} /I"$include" $option -- "$source_file"
        else
          set -- $command $defines -I"$include" $option "$source_file"
        fi
        runs=$((runs + 1))
        if "$@" >"$scratch/log" 2>&1; then got=compiles; else got=fails; fi
        [ "$mode" = prefixed-only ] && expected=compiles || expected=fails
        if [ "$got" != "$expected" ]; then
          failures=$((failures + 1))
          echo "FAIL $label $language case $case_number $mode: $got, expected $expected"
          sed -n '1,12s/^/     /p' "$scratch/log"
        fi
      done
    done
  done
done
if [ $failures -ne 0 ]; then
  echo "header names: $failures of $runs compiles went the wrong way" >&2
  exit 1
fi
echo "header names: $runs compiles; with KELVANE_OPENGL_NO_SHORT_NAMES all five clashes compile as C and C++ under gcc, clang and clang-cl (x86, x64), without it each fails"
