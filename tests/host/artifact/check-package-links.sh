#!/usr/bin/env bash
# The package as read by someone who has only the package. In every packaged
# text (every file that is not binary):
# - each relative Markdown link leads to a file of the package, and its
#   #anchor, if any, to a heading of that file;
# - nothing names what the package lacks: a test (any <prefix>.<Name>, the
#   prefixes being those of this build's tests: dll.pdb, host.RecordBounds),
#   a path below one of the source tree's top folders that the package does
#   not hold (tools/sign.sh, include/...), the name of a source-tree file it
#   lacks (release.md, sign.sh), a build target (kelvane-...), the test
#   runs themselves ("every test run", ctest), or the project's own hosts
#   ("the reference host", "the demo", hostkit).
# A control text with one fault of each kind must have each one found, or
# the scan would pass anything.
# usage: check-package-links.sh BUILD_DIR MAKE_PACKAGE_SCRIPT NAME DATE SOURCE_DIR
set -euo pipefail
build="$1" script="$2" name="$3" date="$4" source="$5"
scratch="$(mktemp -d /tmp/kelvane-links.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

cmake -DBUILD_DIR="$build" -DSTAGE_DIR="$scratch/stage" -DNAME="$name" -DDATE="$date" \
  -DZIP="$scratch/$name.zip" -P "$script" >"$scratch/make.log" 2>&1 || { cat "$scratch/make.log" >&2; exit 1; }
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$scratch/$name.zip")
root="$scratch/unpacked/$name"

# What counts as naming something the package lacks.
prefixes="$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: \([A-Za-z]*\)\..*/\1/p' | sort -u | paste -sd'|')"
[ -n "$prefixes" ] || { echo "no tests found in $build" >&2; exit 1; }
folders="$(find "$source" -mindepth 1 -maxdepth 1 -type d ! -name '.*' -printf '%f\n' | sort | paste -sd'|')"
folders="$folders|build"
# File names with an extension from the source tree that no packaged file has.
# A host's own CMakeLists.txt may be named.
(cd "$root" && find . -type f -printf '%f\n' | sort -u) >"$scratch/packaged-names"
find "$source" \( -path "$source/build" -o -path "$source/.git" -o -path "$source/tests/robustness/fuzz/corpus" \) \
    -prune -o -type f -name '*.*' -printf '%f\n' | sort -u \
  | comm -23 - "$scratch/packaged-names" | grep -vx 'CMakeLists.txt' >"$scratch/lacking-names" || true
phrases='every (test|ci) run|ci run|test bed|ctest|our tests|reference host|test host|hostkit|the demo'

# Heading anchors of a Markdown file, as GitHub makes them.
anchors() {
  awk '/^```/ { fenced = !fenced; next } !fenced && /^#+ / { sub(/^#+ +/, ""); print }' "$1" \
    | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

# scan ROOT FILE...: prints FILE:LINE: finding, for every finding.
scan() {
  local base="$1"; shift
  local file
  for file in "$@"; do
    # Links, outside code blocks: "LINE<TAB>TARGET".
    if [[ "$file" == *.md ]]; then
      awk '/^```/ { fenced = !fenced; next }
           !fenced { line = $0
             while (match(line, /\]\([^)]*\)/)) {
               print NR "\t" substr(line, RSTART + 2, RLENGTH - 3); line = substr(line, RSTART + RLENGTH) } }' \
        "$base/$file" | while IFS=$'\t' read -r number target; do
        case "$target" in http://*|https://*|mailto:*) continue ;; esac
        local path="${target%%#*}" anchor="" resolved
        [[ "$target" == *#* ]] && anchor="${target#*#}"
        if [ -z "$path" ]; then
          resolved="$base/$file"
        else
          resolved="$(realpath -m "$base/$(dirname "$file")/$path")"
        fi
        if [[ "$path" == /* || "$resolved" != "$base"/* || ! -e "$resolved" ]]; then
          echo "$file:$number: link to '$target', which the package lacks"
        elif [ -n "$anchor" ] && ! grep -qx -- "$anchor" <<<"$(anchors "$resolved")"; then
          echo "$file:$number: link to '$target': no such heading"
        fi
      done
    fi
    # Names of tests, targets and test runs.
    grep -nE "(^|[^A-Za-z0-9_./-])($prefixes)\.[A-Za-z][A-Za-z0-9_-]*" "$base/$file" \
      | sed "s|^\([0-9]*\):.*|$file:\1: names a test|" || true
    grep -nE "(^|[^A-Za-z0-9_])kelvane-[a-z]" "$base/$file" | sed "s|^\([0-9]*\):.*|$file:\1: names a build target|" || true
    # A phrase may be wrapped onto the next line.
    awk -v phrases="$phrases" -v file="$file" '
      function check(number, text, joined) {
        joined = tolower(text " " $0)
        if (match(joined, phrases) && RSTART <= length(text)) print file ":" number ": names the test runs or a host the package lacks"
      }
      NR > 1 { check(NR - 1, previous) }
      { previous = $0 }
      END { $0 = ""; if (NR) check(NR, previous) }' "$base/$file"
    grep -nwF -f "$scratch/lacking-names" "$base/$file" \
      | sed "s|^\([0-9]*\):.*|$file:\1: names a file of the sources|" || true
    # Paths below the source tree's folders (either slash) that the package lacks.
    tr '\\' '/' <"$base/$file" | grep -noE "(^|[^A-Za-z0-9_./-])($folders)/[A-Za-z0-9_.*<>/-]*" \
      | while IFS=: read -r number mention; do
        mention="$(sed -E 's|^[^A-Za-z]||; s|[.,]+$||; s|<[^>]*>|*|g' <<<"$mention")"
        if ! compgen -G "$base/$mention" >/dev/null; then
          echo "$file:$number: names '$mention', which the package lacks"
        fi
      done
  done
  return 0
}

mapfile -t texts < <(cd "$root" && grep -rIl . . | sed 's|^\./||' | LC_ALL=C sort)
findings="$(scan "$root" "${texts[@]}")"
status=0
if [ -n "$findings" ]; then
  echo "packaged texts that point outside the package:" >&2
  echo "$findings" >&2
  status=1
else
  echo "ok   ${#texts[@]} packaged texts: every relative link resolves in the package, and none names a test, tool or file the package lacks"
fi

# The control: one fault per line, each of which must be found.
control="CONTROL.md"
cat >"$root/$control" <<'EOF'
See [the release notes](docs/release.md).
See [integration](docs/integration.md#no-such-heading).
The test dll.pdb runs this command.
Sign with `tools/sign.sh` first.
Build the target kelvane-sign.
Both samples are compiled in every test run.
The table is in release.md.
Put the DLL into build/windows-x86.
The reference host loads it at run time.
EOF
expected=$(wc -l <"$root/$control")
found="$(scan "$root" "$control" | cut -d: -f2 | sort -un | wc -l)"
if [ "$found" -ne "$expected" ]; then
  echo "control: $found of its $expected faulty lines found:" >&2
  scan "$root" "$control" >&2
  status=1
else
  echo "ok   control: each of its $expected faults found"
fi
exit $status
