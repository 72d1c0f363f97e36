#!/usr/bin/env bash
# The DLL is a 32-bit x86 PE image (pei-i386, PE32) marked as a DLL.
# usage: check-format.sh OBJDUMP DLL
set -euo pipefail
objdump="$1" dll="$2"

headers="$("$objdump" -p "$dll")"
status=0
grep -q 'file format pei-i386$' <<<"$headers" || { echo "not pei-i386" >&2; status=1; }
grep -q '^Magic[[:space:]].*(PE32)$' <<<"$headers" || { echo "not PE32" >&2; status=1; }
sed -n '/^Characteristics/,/^$/p' <<<"$headers" | grep -qx '[[:space:]]*DLL' \
  || { echo "DLL characteristic missing" >&2; status=1; }
[ $status -eq 0 ] && echo "pei-i386 PE32 DLL"
exit $status
