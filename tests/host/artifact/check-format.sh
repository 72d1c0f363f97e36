#!/usr/bin/env bash
# The DLL is a PE image of its architecture (x86: pei-i386, PE32; x64:
# pei-x86-64, PE32+) marked as a DLL, with the flags a security review looks
# for: DYNAMIC_BASE (ASLR), NX_COMPAT (DEP), on x86 NO_SEH or a SafeSEH
# table, on x64 HIGH_ENTROPY_VA (ASLR over the whole 64-bit space). Its timestamp is set (derived from the
# content, so that each build has its own symbol-store key) and not 0. And
# the link took in no section that only a C runtime's start-up code would
# run (static constructors and destructors, TLS and its callbacks): the DLL
# has no such start-up, so they would be dead. lld merges such sections into
# others, so the linker's map of the DLL is read, not the image. The debug
# information is in the PDB only: no DWARF section (.debug_*) in the image,
# and no COFF symbol or string table (which a long section name needs).
# usage: check-format.sh OBJDUMP DLL LINK_MAP [x86|x64]
set -euo pipefail
objdump="$1" dll="$2" map="$3" arch="${4:-x86}"

headers="$("$objdump" -p "$dll")"
status=0
fail() { echo "$*" >&2; status=1; }
if [ "$arch" = x64 ]; then
  format=pei-x86-64 magic=PE32+ required="DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA"
else
  format=pei-i386 magic=PE32 required="DYNAMIC_BASE NX_COMPAT"
fi
grep -q "file format $format\$" <<<"$headers" || fail "not $format"
grep -qF "($magic)" <<<"$(grep '^Magic' <<<"$headers")" || fail "not $magic"
sed -n '/^Characteristics/,/^$/p' <<<"$headers" | grep -qx '[[:space:]]*DLL' \
  || fail "DLL characteristic missing"

# The documents name Windows Vista (6.0) as the oldest Windows that loads it.
for field in OSystemVersion SubsystemVersion; do
  major="$(awk -v f="Major$field" '$1 == f { print $2 }' <<<"$headers")"
  minor="$(awk -v f="Minor$field" '$1 == f { print $2 }' <<<"$headers")"
  [ "$major.$minor" = 6.0 ] || fail "$field is $major.$minor, the documents say 6.0"
done

flags="$(sed -n '/^DllCharacteristics/,/^[A-Z]/p' <<<"$headers")"
for flag in $required; do
  grep -qw "$flag" <<<"$flags" || fail "DllCharacteristics lack $flag"
done
seh="NO_SEH"
if [ "$arch" = x64 ]; then
  seh="table-based unwinding"
elif ! grep -qw NO_SEH <<<"$flags"; then
  seh="$(llvm-readobj-14 --coff-load-config "$dll" | sed -n 's/^ *SEHandlerCount: //p')"
  [ -n "$seh" ] && [ "$seh" -gt 0 ] && seh="SafeSEH table of $seh" \
    || fail "neither NO_SEH nor a SafeSEH table"
fi

stamp="$(llvm-readobj-14 --file-headers "$dll" | sed -n 's/^ *TimeDateStamp: .*(\(0x[0-9A-Fa-f]*\))/\1/p')"
[ -n "$stamp" ] && [ $((stamp)) -ne 0 ] || fail "link timestamp is 0 or missing"

file_headers="$(llvm-readobj-14 --file-headers "$dll")"
symtab="$(sed -n 's/^ *PointerToSymbolTable: //p' <<<"$file_headers")"
symbols="$(sed -n 's/^ *SymbolCount: //p' <<<"$file_headers")"
[ "$((symtab))" -eq 0 ] && [ "$((symbols))" -eq 0 ] \
  || fail "a COFF symbol or string table at $symtab, $symbols symbols"
dwarf="$(llvm-readobj-14 --sections "$dll" | sed -n 's/^ *Name: \([^ ]*\).*/\1/p' | grep -E '^(\.debug|/)' || true)"
[ -z "$dwarf" ] || fail "debug sections in the image:" $dwarf

[ -s "$map" ] || fail "no link map: $map"
startup="$(grep -oE ':\((\.ctors|\.dtors|\.tls|\.CRT\$X)[^)]*\)' "$map" | sort -u || true)"
[ -z "$startup" ] || fail "the link took in start-up sections that nothing runs:" $startup
[ $status -eq 0 ] && echo "$format $magic DLL for Windows 6.0 and later, $required, $seh, timestamp $stamp, no debug section or symbol table"
exit $status
