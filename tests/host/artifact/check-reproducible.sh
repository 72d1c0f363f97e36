#!/usr/bin/env bash
# The release package is the same from any builder. The package of this
# build (BUILD_DIR) is made as it is; a second one is built from nothing, from
# a copy of the sources in a folder whose path has a space, as a builder of
# an exported source tree builds it (the preset, the source commit given,
# the target kelvane-package), with everything odd that the toolchain could
# read from the environment: library and include folders (LIBRARY_PATH,
# CPATH, C_INCLUDE_PATH, CPLUS_INCLUDE_PATH, LIB, LIBPATH, INCLUDE), a date
# (SOURCE_DATE_EPOCH), a time zone far from UTC, a Turkish locale, umask 077,
# compiler and linker options (CFLAGS, CXXFLAGS, LDFLAGS, CCC_OVERRIDE_OPTIONS,
# LINK) and zip's (ZIPOPT). Then:
# - the two archives and every file in them are byte-identical (DLLs, PDBs,
#   import libraries of both architectures, and the rest), and so are the
#   checksum files beside them;
# - no DLL or PDB names a folder of either build or anything of the odd
#   environment (paths inside Debian's toolchain packages may stay);
# - both DLLs of the second build carry the given source commit in their
#   version resource, so a sub-build that did not get it cannot pass.
# usage: check-reproducible.sh BUILD_DIR SOURCE_DIR MAKE_PACKAGE_SCRIPT NAME DATE SOURCE_COMMIT
#          VERSION WINDRES WINDRES64
set -euo pipefail
build="$1" source_dir="$2" script="$3" name="$4" date="$5" commit="$6"
version="$7" windres="$8" windres64="$9"
here="$(cd "$(dirname "$0")" && pwd)"

scratch="$(mktemp -d /tmp/kelvane-repro.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# The first package: this build's, made as the target makes it.
cmake -DBUILD_DIR="$build" -DSTAGE_DIR="$scratch/plain/stage" -DNAME="$name" -DDATE="$date" \
  -DZIP="$scratch/plain/$name.zip" -P "$script" >"$scratch/plain.log" 2>&1 \
  || { cat "$scratch/plain.log" >&2; exit 1; }

# The second: a copy of the sources, no git checkout, in a folder with a space.
odd="$scratch/odd builder"
copy="$odd/Kelvane sources"
mkdir -p "$copy" "$odd/odd lib" "$odd/odd inc" "$odd/locale"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
# A locale of its own, as few machines have one installed.
localedef -i tr_TR -f UTF-8 "$odd/locale/tr_TR.UTF-8" >"$scratch/locale.log" 2>&1 \
  || { cat "$scratch/locale.log" >&2; echo "cannot make the tr_TR.UTF-8 locale (Debian package locales)" >&2; exit 1; }
[ -f /usr/share/zoneinfo/Pacific/Kiritimati ] || { echo "no time zone Pacific/Kiritimati (Debian package tzdata)" >&2; exit 1; }
odd_env=(
  LIBRARY_PATH="$odd/odd lib" LIB="$odd/odd lib" LIBPATH="$odd/odd lib"
  CPATH="$odd/odd inc" C_INCLUDE_PATH="$odd/odd inc" CPLUS_INCLUDE_PATH="$odd/odd inc"
  INCLUDE="$odd/odd inc"
  SOURCE_DATE_EPOCH=1 TZ=Pacific/Kiritimati LOCPATH="$odd/locale" LC_ALL=tr_TR.UTF-8 LANG=tr_TR.UTF-8
  CFLAGS=-O0 CXXFLAGS=-O0 LDFLAGS=-Wl,--no-gc-sections CCC_OVERRIDE_OPTIONS="# +-O0"
  LINK=/merge:.rdata=.data ZIPOPT=-0
)
(
  cd "$copy"
  umask 077
  env "${odd_env[@]}" cmake --preset windows-x86 -DKELVANE_SOURCE_ID="$commit" >"$scratch/configure.log" 2>&1 \
    || { cat "$scratch/configure.log" >&2; exit 1; }
  env "${odd_env[@]}" cmake --build --preset windows-x86 -j2 --target kelvane-package >"$scratch/build.log" 2>&1 \
    || { cat "$scratch/build.log" >&2; exit 1; }
)
second="$copy/build/windows-x86"

zip_a="$scratch/plain/$name.zip" zip_b="$second/$name.zip"
mkdir "$scratch/a" "$scratch/b"
(cd "$scratch/a" && unzip -q "$zip_a") && (cd "$scratch/b" && unzip -q "$zip_b")
files="$(cd "$scratch/a/$name" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
[ "$files" = "$(cd "$scratch/b/$name" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)" ] \
  || fail "the two packages hold different files: $(diff -r -q "$scratch/a" "$scratch/b" | tr '\n' ';')"
while read -r file; do
  if cmp -s "$scratch/a/$name/$file" "$scratch/b/$name/$file"; then
    echo "identical: $file $(sha256sum "$scratch/a/$name/$file" | cut -d' ' -f1)"
  else
    fail "the two builds of $file differ"
  fi
done <<<"$files"
if cmp -s "$zip_a" "$zip_b"; then
  echo "identical: $name.zip $(sha256sum "$zip_a" | cut -d' ' -f1)"
else
  fail "the two archives differ; their listings:"
  diff <(zipinfo -v "$zip_a") <(zipinfo -v "$zip_b") | sed -n 1,40p >&2 || true
fi
cmp -s "$scratch/plain/SHA256SUMS" "$second/SHA256SUMS" || fail "the checksum files beside the archives differ"

# Nothing of either builder in a DLL or a PDB.
leaks=("$source_dir" "$build" "$odd" "odd lib" "odd inc" "Kiritimati" "tr_TR" "/tmp/kelvane-repro"
  "source-date-epoch" "merge:.rdata")
for tree in a b; do
  for file in $(grep -E '\.(dll|pdb)$' <<<"$files"); do
    for text in "${leaks[@]}"; do
      ! grep -qaF -- "$text" "$scratch/$tree/$name/$file" || fail "$file ($tree) holds '$text'"
    done
  done
done

# The second build was given the source commit; both of its DLLs carry it.
bash "$here/check-version-resource.sh" "$version" "$commit" \
  "$windres" "$scratch/b/$name/redist/x86/KelvaneOpenGL.dll" \
  "$windres64" "$scratch/b/$name/redist/x64/KelvaneOpenGL.dll" || status=1

[ $status -eq 0 ] && echo "the package from another folder and an odd environment is byte-identical: $(wc -l <<<"$files") files and the archive"
exit $status
