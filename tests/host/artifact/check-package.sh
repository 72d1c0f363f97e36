#!/usr/bin/env bash
# The release package: made twice from the same build, in two folders, the
# ZIP files are byte-identical; the archive holds exactly the layout by
# audience (redist/ only the DLLs, no settings file where it would overwrite
# a player's, sdk/, symbols/, cmake/, the host-facing docs only); the
# settings sample has CRLF line endings; SOURCE names the build's commit;
# SHA256SUMS matches every file it lists and is also written beside the ZIP;
# NAME.zip.sha256 beside the ZIP holds the archive's own SHA-256, one line in
# sha256sum's format naming the ZIP without a folder.
# usage: check-package.sh BUILD_DIR MAKE_PACKAGE_SCRIPT NAME DATE SOURCE_COMMIT
set -euo pipefail
build="$1" script="$2" name="$3" date="$4" commit="$5"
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
LICENSE
README.md
SHA256SUMS
SOURCE
cmake/KelvaneOpenGLConfig.cmake
cmake/KelvaneOpenGLConfigVersion.cmake
docs/compatibility.md
docs/integration.md
docs/log-lines.md
docs/security.md
docs/settings.md
docs/state-record.md
docs/symbols-and-linking.md
docs/troubleshooting.md
redist/x64/KelvaneOpenGL.dll
redist/x86/KelvaneOpenGL.dll
sdk/include/KelvaneOpenGL.h
sdk/lib/x64/KelvaneOpenGL.def
sdk/lib/x64/KelvaneOpenGL.lib
sdk/lib/x86/KelvaneOpenGL.def
sdk/lib/x86/KelvaneOpenGL.lib
sdk/samples/KVAdvanced.ini
sdk/samples/integration_example.c
sdk/samples/sample_host.c
symbols/x64/KelvaneOpenGL.pdb
symbols/x86/KelvaneOpenGL.pdb"
actual="$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
status=0
if [ "$actual" != "$expected" ]; then
  echo "package layout differs (< expected, > packaged):" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  status=1
fi
# The shipped files are the build's, each architecture in its place.
for arch in x86 x64; do
  [ $arch = x86 ] && dir="$build" || dir="$build/x64"
  cmp -s "$root/redist/$arch/KelvaneOpenGL.dll" "$dir/KelvaneOpenGL.dll" \
    && cmp -s "$root/symbols/$arch/KelvaneOpenGL.pdb" "$dir/KelvaneOpenGL.pdb" \
    && cmp -s "$root/sdk/lib/$arch/KelvaneOpenGL.lib" "$dir/KelvaneOpenGL.lib" \
    || { echo "redist/$arch, symbols/$arch or sdk/lib/$arch is not the $arch build's" >&2; status=1; }
done
# Every line of the settings sample ends in CRLF, as Notepad and the
# profile functions of older Windows expect.
ini="$root/sdk/samples/KVAdvanced.ini"
lines=$(wc -l <"$ini")
crlf=$(grep -c $'\r$' "$ini" || true)
[ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] \
  || { echo "KVAdvanced.ini: $crlf of $lines lines end in CRLF" >&2; status=1; }
[ "$(cat "$root/SOURCE")" = "$commit" ] || { echo "SOURCE reads '$(cat "$root/SOURCE")', not $commit" >&2; status=1; }
grep -q "^MIT License" "$root/LICENSE" || { echo "LICENSE is not the MIT licence" >&2; status=1; }
grep -q "^## ${name#KelvaneOpenGL-} - $date" "$root/CHANGELOG.md" || { echo "CHANGELOG.md lacks the release" >&2; status=1; }
# Every packaged file but SHA256SUMS itself is listed, and the sums hold.
listed="$(awk '{ print $2 }' "$root/SHA256SUMS" | LC_ALL=C sort)"
files="$(cd "$root" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort)"
[ "$listed" = "$files" ] || { echo "SHA256SUMS does not list exactly the packaged files" >&2; status=1; }
(cd "$root" && sha256sum --quiet -c SHA256SUMS) || status=1
cmp -s "$root/SHA256SUMS" "$scratch/first/SHA256SUMS" || { echo "no copy of SHA256SUMS beside the ZIP" >&2; status=1; }
zip_sum="$scratch/first/$name.zip.sha256"
if [ "$(cat "$zip_sum" 2>/dev/null)" != "$(cd "$scratch/first" && sha256sum "$name.zip")" ]; then
  echo "$name.zip.sha256 beside the ZIP does not read '<sha256>  $name.zip':" >&2
  cat "$zip_sum" >&2
  status=1
fi
(cd "$scratch/first" && sha256sum --quiet -c "$name.zip.sha256") || status=1
[ $status -eq 0 ] && echo "layout, CRLF sample, SOURCE $commit, licence, SHA256SUMS and $name.zip.sha256 as expected ($(wc -l <<<"$files") files)"
exit $status
