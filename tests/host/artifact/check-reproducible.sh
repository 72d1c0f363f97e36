#!/usr/bin/env bash
# A second clean build of the shipped files, from a copy of the sources in
# another folder and in another build folder, gives the same bytes: DLL, PDB
# and import library. No clock and no folder of this machine ends up in them
# (the PE timestamp and the PDB's GUID are derived from the content).
# The copy is no git checkout: it is given the first build's source commit,
# as a build from an exported source tree is.
# usage: check-reproducible.sh DLL SOURCE_DIR TOOLCHAIN_FILE BUILD_TYPE ARCH SOURCE_COMMIT
set -euo pipefail
dll="$1" source_dir="$2" toolchain="$3" build_type="$4" arch="$5" commit="$6"
dir="$(dirname "$dll")"

scratch="$(mktemp -d /tmp/kelvane-repro.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
copy="$scratch/another/checkout"
second="$scratch/another/build/folder"
mkdir -p "$copy"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
toolchain="$copy/${toolchain#"$source_dir"/}"

cmake -S "$copy" -B "$second" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE="$build_type" -DKELVANE_DLL_ONLY=ON -DKELVANE_MINGW_ARCH="$arch" \
  -DKELVANE_SOURCE_ID="$commit" >"$scratch/configure.log" 2>&1 \
  || { cat "$scratch/configure.log" >&2; exit 1; }
cmake --build "$second" --target KelvaneOpenGL -j2 >"$scratch/build.log" 2>&1 \
  || { cat "$scratch/build.log" >&2; exit 1; }

status=0
for file in KelvaneOpenGL.dll KelvaneOpenGL.pdb KelvaneOpenGL.lib; do
  if cmp "$dir/$file" "$second/$file"; then
    echo "identical: $file $(sha256sum "$dir/$file" | cut -d' ' -f1)"
  else
    echo "the two builds of $file differ:" >&2
    cmp -l "$dir/$file" "$second/$file" | head -20 >&2 || true
    status=1
  fi
done
exit $status
