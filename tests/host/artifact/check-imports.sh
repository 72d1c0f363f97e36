#!/usr/bin/env bash
# The DLL imports only KERNEL32.dll, OPENGL32.dll and msvcrt.dll: the GCC
# runtime, the C++ library and winpthread are linked in statically, so a host
# needs no MinGW DLL beside it.
# usage: check-imports.sh OBJDUMP DLL
set -euo pipefail
objdump="$1" dll="$2"

imports="$("$objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' \
  | tr '[:upper:]' '[:lower:]' | sort -u)"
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
echo "imports: $(echo "$imports" | tr '\n' ' ')"
exit $status
