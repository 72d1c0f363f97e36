#!/usr/bin/env bash
# A second clean build of the DLL, in another folder, gives a byte-identical
# file: no timestamps and no build paths end up in the image.
# usage: check-reproducible.sh DLL SOURCE_DIR TOOLCHAIN_FILE BUILD_TYPE
set -euo pipefail
dll="$1" source_dir="$2" toolchain="$3" build_type="$4"

scratch="$(mktemp -d /tmp/kelvane-repro.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

cmake -S "$source_dir" -B "$scratch/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE="$build_type" >"$scratch/configure.log" 2>&1 \
  || { cat "$scratch/configure.log" >&2; exit 1; }
cmake --build "$scratch/build" --target KelvaneOpenGL -j2 >"$scratch/build.log" 2>&1 \
  || { cat "$scratch/build.log" >&2; exit 1; }

second="$scratch/build/$(basename "$dll")"
if ! cmp "$dll" "$second"; then
  echo "the two builds differ:" >&2
  cmp -l "$dll" "$second" | head -20 >&2 || true
  exit 1
fi
echo "identical: $(sha256sum "$dll" | cut -d' ' -f1)"
