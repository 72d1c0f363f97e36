#!/usr/bin/env bash
# The DLL comes with its CodeView PDB, as a crash triage needs it:
# - the debug directory names the PDB without any folder (RSDS record);
# - the PDB beside the DLL carries the same GUID and age, the key under
#   which a symbol store files it;
# - the PDB's public symbols hold the six exports, and each export's address
#   resolves through the PDB to its function and a line of the sources;
# - of the build machine the PDB holds only what symbols-and-linking.md
#   lists: no compiler command line, the toolchain's headers under the fixed
#   names mingw-w64\ and mingw-w64-gcc\, and in the linker's record lld's
#   own path, the MinGW-w64 library folders and (x64) import libraries.
# usage: check-pdb.sh DLL DEF
set -euo pipefail
dll="$1" def="$2"
pdb="${dll%.dll}.pdb"
[ -f "$pdb" ] || { echo "no PDB beside the DLL: $pdb" >&2; exit 1; }
status=0
fail() { echo "$*" >&2; status=1; }

debug="$(llvm-readobj-14 --coff-debug-directory "$dll")"
name="$(sed -n 's/^ *PDBFileName: //p' <<<"$debug")"
[ "$name" = "$(basename "$pdb")" ] || fail "the DLL names its PDB '$name', not '$(basename "$pdb")'"

# GUID and age: the DLL lists the GUID's bytes, the PDB its text form.
dll_guid="$(sed -n 's/^ *PDBGUID: (\(.*\))/\1/p' <<<"$debug" | tr -d ' ')"
dll_age="$(sed -n 's/^ *PDBAge: //p' <<<"$debug")"
summary="$(llvm-pdbutil-14 dump -summary "$pdb")"
pdb_guid="$(sed -n 's/^ *GUID: {\(.*\)}/\1/p' <<<"$summary" | tr -d '-')"
pdb_age="$(sed -n 's/^ *Age: //p' <<<"$summary")"
# Text form: the first three fields are little-endian words.
b="$dll_guid"
as_text="${b:6:2}${b:4:2}${b:2:2}${b:0:2}${b:10:2}${b:8:2}${b:14:2}${b:12:2}${b:16:16}"
[ -n "$pdb_guid" ] && [ "$as_text" = "$pdb_guid" ] || fail "GUID: DLL $as_text, PDB $pdb_guid"
[ "$dll_age" = "$pdb_age" ] || fail "age: DLL $dll_age, PDB $pdb_age"

exports="$(sed -n '/^EXPORTS/,$p' "$def" | tail -n +2 | sed 's/;.*//' | awk 'NF { print $1 }')"
publics="$(llvm-pdbutil-14 dump -publics "$pdb")"
base="$(llvm-readobj-14 --file-headers "$dll" | awk '/ImageBase:/ { print $2 }')"
rvas="$(llvm-objdump-14 -p "$dll" | awk '/Ordinal +RVA +Name/ { f = 1; next } f && NF == 3 { print $3, $2 }')"
for export in $exports; do
  # x86 C names carry a leading underscore, x64 ones none.
  grep -q "S_PUB32 .*\`_\{0,1\}$export\`" <<<"$publics" || fail "$export is not among the PDB's public symbols"
  rva="$(awk -v n="$export" '$1 == n { print $2 }' <<<"$rvas")"
  [ -n "$rva" ] || { fail "$export is not exported"; continue; }
  where="$(cd "$(dirname "$dll")" && llvm-symbolizer-14 --obj="$(basename "$dll")" --output-style=GNU \
    "$(printf '0x%x' $((base + rva)))" | paste -sd' ')"
  if [[ "$where" =~ ^$export\ src\\[^:]+:[1-9][0-9]*$ ]]; then
    echo "$export: $where"
  else
    fail "$export does not resolve to a source line through the PDB: '$where'"
  fi
done
# An internal C++ function, through the documented pipeline: symbolizer,
# then llvm-cxxfilt for the Itanium names that the symbolizer leaves mangled.
# The first line is taken by sed, which reads to the end: head would close the
# pipe early, and a writer still writing would die of SIGPIPE under pipefail.
internal="$(llvm-pdbutil-14 dump -publics "$pdb" | grep -A1 'DrawDiagnosticBadgeEv`' \
  | sed -n 's/.*flags = function, addr = 0001:\([0-9]*\).*/\1/p' | sed -n 1p)"
text_rva="$(llvm-readobj-14 --sections "$dll" | awk '/Name: .text/ { f = 1 } f && /VirtualAddress:/ && !n++ { print $2 }')"
if [ -n "$internal" ] && [ -n "$text_rva" ]; then
  where="$(cd "$(dirname "$dll")" && llvm-symbolizer-14 --obj="$(basename "$dll")" \
    "$(printf '0x%x' $((base + text_rva + internal)))" | llvm-cxxfilt-14 | sed -n 1p)"
  [ "$where" = "kv::DrawDiagnosticBadge()" ] && echo "internal function: $where" \
    || fail "an internal function reads '$where' through llvm-symbolizer | llvm-cxxfilt"
else
  fail "kv::DrawDiagnosticBadge is not among the PDB's public symbols"
fi

# Absolute paths: each word of the PDB's strings that begins with a slash
# and holds a second one (lld's options, such as /Brepro, hold none).
toolchain='^/usr/lib/llvm-19/bin/ld\.lld$|^/usr/lib/gcc/(i686|x86_64)-w64-mingw32/[^/]+$'
toolchain+='|^/usr/(i686|x86_64)-w64-mingw32(/(i686|x86_64)-w64-mingw32(/mingw)?)?/lib(/lib(kernel32|opengl32|msvcrt)\.a)?$'
paths="$(strings -n 3 "$pdb" | grep -oE '(^|[ :="])/[^ "]+' | sed -E 's/^[ :="]//' | grep -E '^/[^/]+/' | sort -u)"
[ -n "$paths" ] || fail "no absolute path in the PDB at all: the linker's record is expected to name lld"
while read -r path; do
  [ -z "$path" ] || grep -qE "$toolchain" <<<"$path" || fail "the PDB names a folder of the build machine: $path"
done <<<"$paths"
if strings -n 3 "$pdb" | grep -q -- '"-cc1"'; then fail "the PDB holds a compiler command line"; fi
echo "absolute paths: $(wc -l <<<"$paths"), all of the toolchain's: $(paste -sd' ' <<<"$paths")"
[ $status -eq 0 ] && echo "PDB $(basename "$pdb"): GUID $pdb_guid age $pdb_age, named without a path"
exit $status
