#!/usr/bin/env bash
# The release package: made twice from the same build, in two folders, the
# ZIP files are byte-identical; the archive holds exactly the layout a host
# drops into its game folder; SHA256SUMS matches every file it lists.
# usage: check-package.sh BUILD_DIR MAKE_PACKAGE_SCRIPT NAME DATE
set -euo pipefail
build="$1" script="$2" name="$3" date="$4"
scratch="$(mktemp -d /tmp/kelvane-package.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

for run in first second/deeper; do
  cmake -DBUILD_DIR="$build" -DSTAGE_DIR="$scratch/$run/stage" -DNAME="$name" -DDATE="$date" \
    -DZIP="$scratch/$run/$name.zip" -P "$script" >"$scratch/make.log" 2>&1 \
    || { cat "$scratch/make.log" >&2; exit 1; }
done
zip="$scratch/first/$name.zip"
if ! cmp "$zip" "$scratch/second/deeper/$name.zip"; then
  echo "two package builds differ" >&2
  exit 1
fi
echo "two package builds identical: $(sha256sum "$zip" | cut -d' ' -f1)"

mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
root="$scratch/unpacked/$name"
expected="CHANGELOG.md
Data/Custom/Kelvane/ConfigUserAdvanced/KVAdvanced.ini
KelvaneOpenGL.dll
KelvaneOpenGL.pdb
LICENSE
README.md
SHA256SUMS
sdk/include/KelvaneOpenGL.h
sdk/lib/KelvaneOpenGL.def
sdk/lib/KelvaneOpenGL.lib"
actual="$(cd "$root" && find . -type f ! -path './docs/*' | sed 's|^\./||' | LC_ALL=C sort)"
status=0
if [ "$actual" != "$expected" ]; then
  echo "package layout differs (< expected, > packaged):" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  status=1
fi
for doc in integration.md release.md symbols-and-linking.md troubleshooting.md settings.md; do
  [ -f "$root/docs/$doc" ] || { echo "docs/$doc missing from the package" >&2; status=1; }
done
grep -q "^MIT License" "$root/LICENSE" || { echo "LICENSE is not the MIT licence" >&2; status=1; }
# Every packaged file but SHA256SUMS itself is listed, and the sums hold.
listed="$(awk '{ print $2 }' "$root/SHA256SUMS" | LC_ALL=C sort)"
files="$(cd "$root" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort)"
[ "$listed" = "$files" ] || { echo "SHA256SUMS does not list exactly the packaged files" >&2; status=1; }
(cd "$root" && sha256sum --quiet -c SHA256SUMS) || status=1
[ $status -eq 0 ] && echo "layout, documents, licence and SHA256SUMS as expected ($(wc -l <<<"$files") files)"
exit $status
