#!/usr/bin/env bash
# Stack protection at run time, under Wine:
# - the shipped DLL's guard word (found through the PDB's public symbol) is
#   the image's security cookie: the file holds the MSVC default there, and
#   the loader seeds it before any code of the DLL runs (a mapping whose
#   entry point never ran reads another value);
# - DllMain keeps the loader's value, and seeds one of its own only where
#   the guard still holds the default; two process starts read two values;
# - the test build's deliberate overrun (overrun_export.cpp) ends the
#   process with 0xC0000409, as Windows reports it to a parent process, by
#   fail-fast with the stack-cookie code (FAST_FAIL_STACK_COOKIE_CHECK_FAILURE,
#   2, the exception's first parameter), and nothing reaches the host's sink
#   after the call, though the sink printed Initialize's lines before it.
# On a machine that cannot run 32-bit programs the win32 run is skipped (77).
# usage: check-stack-guard.sh ARCH HOST_EXE DLL TEST_DLL WINE_RUN PREFIX SANDBOX
set -euo pipefail
arch="$1" host="$2" dll="$3" test_dll="$4" wine_run="$5" prefix="$6" sandbox="$7"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../../tools/lib/wine.sh"
pdb="${dll%.dll}.pdb"
for file in "$host" "$dll" "$pdb" "$test_dll"; do
  [ -f "$file" ] || { echo "missing: $file" >&2; exit 1; }
done
if [ "$arch" = win32 ] && ! can_run_32bit; then
  echo "this machine cannot run 32-bit programs: the 32-bit DLL is not run here (the 64-bit test bed runs its own)"
  exit 77
fi
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# The guard's place: section and offset from the PDB, RVA and file offset
# from the section table.
symbol=__stack_chk_guard
[ "$arch" = win32 ] && symbol=___stack_chk_guard
where="$(llvm-pdbutil-19 dump -publics "$pdb" | grep -A1 "\`$symbol\`" \
  | sed -n 's/.*addr = \([0-9]*\):\([0-9]*\).*/\1 \2/p')"
[ -n "$where" ] || { echo "no public symbol $symbol in $pdb" >&2; exit 1; }
read -r section offset <<<"$where"
read -r va raw <<<"$(llvm-readobj-19 --sections "$dll" | awk -v n="$((10#$section))" '
  /Number:/ { s = $2 } s == n && /VirtualAddress:/ { va = $2 }
  s == n && /PointerToRawData:/ && !found++ { print va, $2 }')"
rva=$((va + 10#$offset))
width=8 default=0xbb40e64e
[ "$arch" = win64 ] && width=16 default=0x00002b992ddfa232
file_value="0x$(od -An -tx1 -j$((raw + 10#$offset)) -N$((width / 2)) "$dll" | tr -d ' \n' \
  | fold -w2 | tac | tr -d '\n')"
printf 'guard %s at RVA 0x%x; in the file: %s\n' "$symbol" "$rva" "$file_value"
[ $((file_value)) -eq $((default)) ] || fail "the file holds $file_value, not the default cookie $default"

rm -rf "$sandbox"
mkdir -p "$sandbox/shipped" "$sandbox/test-build"
cp "$host" "$dll" "$sandbox/shipped/"
cp "$host" "$sandbox/test-build/"
cp "$test_dll" "$sandbox/test-build/KelvaneOpenGL.dll"
exe="$(basename "$host")"

host_run() { bash "$wine_run" --arch "$arch" --prefix "$prefix" "$sandbox/shipped/$exe" "$@" | tr -d '\r'; }
word() { sed -n "s/^$1 \\(0x[0-9a-f]*\\)\$/\\1/p" <<<"$2"; }
rva_hex="$(printf '%x' "$rva")"
values=()
for start in 1 2; do
  out="$(host_run mapped KelvaneOpenGL.dll "$rva_hex")"
  mapped="$(word guard "$out")"
  out="$(host_run guard KelvaneOpenGL.dll "$rva_hex" "${default#0x}")"
  guard="$(word guard "$out")" kept="$(word kept "$out")" reseeded="$(word reseeded "$out")"
  [ -n "$mapped" ] && [ -n "$guard" ] && [ -n "$kept" ] && [ -n "$reseeded" ] \
    || { fail "start $start: not every value read: $out"; continue; }
  echo "start $start: mapped only $mapped; loaded $guard; attach again $kept; from the default $reseeded"
  [ $((mapped)) -ne $((default)) ] || fail "start $start: the loader left the default cookie"
  [ $((guard)) -ne $((default)) ] || fail "start $start: the loaded DLL's guard is the default"
  [ "$kept" = "$guard" ] || fail "start $start: DllMain replaced the guard $guard with $kept"
  [ $((reseeded)) -ne $((default)) ] && [ "$reseeded" != "$guard" ] \
    || fail "start $start: DllMain did not seed a guard left at the default ($reseeded)"
  values+=("$guard")
done
[ ${#values[@]} -eq 2 ] && [ "${values[0]}" = "${values[1]}" ] \
  && fail "two starts read the same guard ${values[0]}"

out="$(bash "$wine_run" --arch "$arch" --prefix "$prefix" "$sandbox/test-build/$exe" \
  overrun KelvaneOpenGL.dll | tr -d '\r')"
echo "--- overrun run:"
echo "$out"
grep -qx 'exit code 0xC0000409' <<<"$out" || fail "the overrun did not end the process with 0xC0000409"
grep -qx 'exception 0xC0000409 parameter 2' <<<"$out" \
  || fail "no fail-fast with FAST_FAIL_STACK_COOKIE_CHECK_FAILURE (2)"
before="$(sed '/^calling KelvaneOpenGL_TestOverrun/,$d' <<<"$out" | grep -c '^sink: ' || true)"
after="$(sed -n '/^calling KelvaneOpenGL_TestOverrun/,$p' <<<"$out")"
[ -n "$after" ] || fail "the child never reached the overrun"
[ "$before" -gt 0 ] || fail "no sink line before the overrun: the sink check would see nothing anyway"
! grep -q '^sink: ' <<<"$after" || fail "lines reached the sink after the overrun"
! grep -q 'returned' <<<"$after" || fail "the overrun returned to the host"
[ $status -eq 0 ] && echo "stack guard seeded by the loader, kept by DllMain, seeded by DllMain from the default; the overrun failed fast (code 2) with 0xC0000409, sink silent"
exit $status
