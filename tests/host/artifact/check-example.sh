#!/usr/bin/env bash
# The integration example of the documentation (the first C block of the
# file) is the package's sdk/samples/integration_example.c, word for word;
# it and the sample host compile without a warning as C and as C++, for x86
# and x64, with MinGW gcc and clang: a host engineer copies them as they are.
# (The package's CMake consumer test builds and runs them too.)
# usage: check-example.sh DOC INCLUDE_DIR SAMPLES_DIR
set -uo pipefail
doc="$1" include="$2" samples="$3"
scratch="$(mktemp -d /tmp/kelvane-example.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

awk '/^```c$/ { if (!done) on = 1; next } /^```/ { if (on) done = 1; on = 0 } on' "$doc" >"$scratch/example.c"
status=0
if ! cmp -s "$scratch/example.c" "$samples/integration_example.c"; then
  echo "the C example of $(basename "$doc") is not sdk/samples/integration_example.c:" >&2
  diff "$scratch/example.c" "$samples/integration_example.c" | sed -n 1,20p >&2
  status=1
fi
for arch in i686 x86_64; do
  for compiler in "$arch-w64-mingw32-gcc" "clang-14 --target=$arch-w64-mingw32 --sysroot=/usr/$arch-w64-mingw32"; do
    for language in c c++; do
      for sample in integration_example.c sample_host.c; do
        [ $language = c ] && level=-std=c11 || level=-std=c++17
        if $compiler -x $language $level -Wall -Wextra -Werror -I"$include" -c "$samples/$sample" \
            -o "$scratch/sample.o" 2>"$scratch/log"; then
          echo "ok   ${compiler%% *} $arch $language $sample"
        else
          echo "FAIL ${compiler%% *} $arch $language $sample:" >&2
          cat "$scratch/log" >&2
          status=1
        fi
      done
    done
  done
done
exit $status
