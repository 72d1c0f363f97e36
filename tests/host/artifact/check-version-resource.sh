#!/usr/bin/env bash
# The DLL's version resource carries file and product version 3.1.0.0 (both
# the numeric fields and the strings) and the required comment text.
# usage: check-version-resource.sh WINDRES DLL
set -euo pipefail
windres="$1" dll="$2"

rc="$("$windres" -i "$dll" -O rc)"
status=0
expect() {
  if ! grep -qF -- "$1" <<<"$rc"; then
    echo "version resource lacks: $1" >&2
    status=1
  fi
}
expect 'FILEVERSION 3, 1, 0, 0'
expect 'PRODUCTVERSION 3, 1, 0, 0'
expect 'VALUE "FileVersion", "3.1.0.0"'
expect 'VALUE "ProductVersion", "3.1.0.0"'
expect 'VALUE "Comments", "Optional OpenGL 1.1-compatible rendering integration and diagnostics component."'
if [ $status -ne 0 ]; then
  echo "--- resource as dumped by windres:" >&2
  echo "$rc" >&2
fi
[ $status -eq 0 ] && echo "version 3.1.0.0 and comment present"
exit $status
