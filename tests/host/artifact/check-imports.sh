#!/usr/bin/env bash
# The DLL imports only KERNEL32.dll, OPENGL32.dll and msvcrt.dll: the GCC
# runtime, the C++ library and winpthread are linked in statically, so a host
# needs no MinGW DLL beside it. And it imports exactly the functions that the
# import table of the documentation lists, each with its reason, so that a
# reviewer reads the truth there and an import the code did not ask for (a
# runtime's start-up code, say) fails here.
# The package's documents state how many functions come from each DLL
# ("N from KERNEL32.dll"); those figures must be the DLL's too.
# usage: check-imports.sh OBJDUMP DLL DOC [COUNTED_DOC...]
set -euo pipefail
objdump="$1" dll="$2" doc="$3"
shift 3
counted_docs=("$@")

# "dll function" per import, DLL names in lower case.
table="$("$objdump" -p "$dll" | awk '
  /^[[:space:]]*DLL Name:/ { dll = tolower($3); next }
  /^[[:space:]]*$/ { dll = "" }
  dll != "" && $1 ~ /^[0-9a-f]+$/ && NF == 3 { print dll, $3 }' | sort)"
imports="$(cut -d' ' -f1 <<<"$table" | sort -u)"
allowed=$'kernel32.dll\nmsvcrt.dll\nopengl32.dll'

status=0
for name in $imports; do
  if ! grep -qx "$name" <<<"$allowed"; then
    echo "unexpected import: $name" >&2
    status=1
  fi
done
for name in kernel32.dll opengl32.dll; do
  if ! grep -qx "$name" <<<"$imports"; then
    echo "missing import: $name" >&2
    status=1
  fi
done

# Rows of the documentation's table: | `Function` | DLL | reason |
documented="$(sed -n 's/^| `\([A-Za-z0-9_]*\)` | \([A-Za-z0-9_]*\.[dD][lL][lL]\) |.*/\2 \1/p' "$doc" \
  | awk '{ print tolower($1), $2 }' | sort)"
if [ -z "$documented" ]; then
  echo "no import table found in $doc" >&2
  status=1
elif [ "$documented" != "$table" ]; then
  echo "the imports differ from the table in $doc (< documented, > imported):" >&2
  diff <(echo "$documented") <(echo "$table") >&2 || true
  status=1
fi
for counted in "${counted_docs[@]}"; do
  stated="$(tr '\n' ' ' <"$counted" | grep -oE '[0-9]+ from [A-Za-z0-9]+\.dll' || true)"
  [ -n "$stated" ] || { echo "no import counts ('N from X.dll') in $counted" >&2; status=1; }
  while read -r count _ name; do
    [ -n "$count" ] || continue
    actual=$(grep -c "^$(tr 'A-Z' 'a-z' <<<"$name") " <<<"$table" || true)
    if [ "$count" -ne "$actual" ]; then
      echo "$(basename "$counted") states $count from $name; the DLL imports $actual" >&2
      status=1
    fi
  done <<<"$stated"
done
echo "imports: $(echo "$imports" | tr '\n' ' ')($(wc -l <<<"$table") functions, as documented)"
exit $status
