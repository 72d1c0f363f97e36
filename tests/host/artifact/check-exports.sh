#!/usr/bin/env bash
# The DLL exports exactly the names listed in the .def file, undecorated.
# usage: check-exports.sh OBJDUMP DLL DEF
set -euo pipefail
objdump="$1" dll="$2" def="$3"

# Names after EXPORTS in the .def, without comments, ordinals or blank lines.
expected="$(sed -n '/^EXPORTS/,$p' "$def" | tail -n +2 | sed 's/;.*//' \
  | awk 'NF { print $1 }' | sort)"
# objdump -p lists the export names under "[Ordinal/Name Pointer] Table".
actual="$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
  | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)"

if [ -z "$expected" ]; then
  echo "no export names found in $def" >&2
  exit 1
fi
if [ "$expected" != "$actual" ]; then
  echo "export names differ from $def" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
echo "exports match the .def: $(echo "$actual" | tr '\n' ' ')"
