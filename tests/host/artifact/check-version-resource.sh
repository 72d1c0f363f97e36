#!/usr/bin/env bash
# Each DLL's version resource carries file and product version VERSION (the
# numeric fields and the strings), the required comment text and the source
# commit COMMIT the build was configured with; given several DLLs (x86 and
# x64), their resources must be identical, as a host's version check reads
# the same numbers whichever architecture it loads.
# usage: check-version-resource.sh VERSION COMMIT WINDRES DLL [WINDRES DLL...]
set -euo pipefail
version="$1" commit="$2"; shift 2
commas="$(sed 's/\./, /g' <<<"$version")"
status=0
first=""
while [ $# -ge 2 ]; do
  windres="$1" dll="$2"; shift 2
  rc="$("$windres" -i "$dll" -O rc)"
  expect() {
    if ! grep -qF -- "$1" <<<"$rc"; then
      echo "$(basename "$(dirname "$dll")")/$(basename "$dll"): version resource lacks: $1" >&2
      status=1
    fi
  }
  expect "FILEVERSION $commas"
  expect "PRODUCTVERSION $commas"
  expect "VALUE \"FileVersion\", \"$version\""
  expect "VALUE \"ProductVersion\", \"$version\""
  expect "VALUE \"SourceCommit\", \"$commit\""
  expect 'VALUE "Comments", "Optional OpenGL 1.1-compatible rendering integration and diagnostics component."'
  if [ -z "$first" ]; then
    first="$rc"
  elif [ "$rc" != "$first" ]; then
    echo "the version resources differ between the DLLs:" >&2
    diff <(echo "$first") <(echo "$rc") >&2 || true
    status=1
  fi
done
if [ $status -ne 0 ]; then
  echo "--- resource as dumped by windres:" >&2
  echo "$first" >&2
fi
[ $status -eq 0 ] && echo "version $version, source commit $commit and comment present"
exit $status
