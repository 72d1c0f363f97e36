#!/usr/bin/env bash
# The rules a binary analyzer (BinSkim) applies to a shipped PE, checked from
# the DLL itself and its PDB, one line per rule under the analyzer's id. For
# a 32- or a 64-bit DLL; rules of the other architecture say n/a.
#   BA2009 ASLR           DYNAMIC_BASE, with base relocations
#   BA2015 high-entropy   HIGH_ENTROPY_VA and LARGE_ADDRESS_AWARE (x64)
#   BA2016 NX             NX_COMPAT
#   BA2018 SafeSEH        a SafeSEH table that lists exactly the sink frame's
#                         handler, and no NO_SEH (x86)
#   BA2008 CFG            GUARD_CF; load config GuardFlags instrumented with a
#                         function table; the table holds every export, the
#                         entry point and every function whose address the
#                         code or data takes; the guard pointers sit in the
#                         DLL's read-only data and point to its code; every
#                         indirect call or jump goes through the guard
#   BA2011 /GS            functions with a guarded frame check the guard and
#                         call its failure handler; every frame of 200 bytes
#                         or more (the text buffers) is guarded; only the
#                         guard's seeding opts out
#   BA2004 source hashes  every C, C++ or assembly compiland with debug
#                         information has SHA-256 source checksums in the
#                         PDB: the first file of each (the one the analyzer
#                         reads) and every file of the source tree; only a
#                         header of the C++ standard library (named
#                         mingw-w64-gcc\include\c++\...) may have none:
#                         clang records none for a header marked
#                         #pragma GCC system_header
#   BA2012 cookie         the load config's SecurityCookie points into a
#                         writable section of the image, at the stack guard
#                         __stack_chk_guard, and the file holds the MSVC
#                         default there, which the loader then seeds
#   BA2025 shadow stack   the debug directory's extended DLL characteristics
#                         declare CET_COMPAT (the analyzer reads it for x86
#                         and x64 alike)
#   BA2019 shared         no section both shared and writable
#   BA2021 W+X            no section both writable and executable
#   unwind (x64)          .pdata covers every byte of code but padding and
#                         lld's import thunks, and every function the PDB
#                         knows starts an entry
#   PDB                   the debug directory names the PDB without a folder,
#                         with the PDB's GUID and age
# usage: check-hardening.sh DLL
set -euo pipefail
dll="$1"
pdb="${dll%.dll}.pdb"
[ -f "$dll" ] || { echo "no DLL: $dll" >&2; exit 1; }
readobj=llvm-readobj-19 objdump=llvm-objdump-19 pdbutil=llvm-pdbutil-19
scratch="$(mktemp -d /tmp/kelvane-hardening.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

status=0
pass() { printf '%-22s ok: %s\n' "$1" "$2"; }
fail() { printf '%-22s FAIL: %s\n' "$1" "$2" >&2; status=1; }
na() { printf '%-22s n/a: %s\n' "$1" "$2"; }
hex() { printf '0x%x' "$1"; }

headers="$("$readobj" --file-headers "$dll")"
case "$(sed -n 's/^ *Machine: \([A-Z_0-9]*\).*/\1/p' <<<"$headers" | sed -n 1p)" in
  IMAGE_FILE_MACHINE_I386) arch=x86 word=4 ;;
  IMAGE_FILE_MACHINE_AMD64) arch=x64 word=8 ;;
  *) echo "neither an x86 nor an x64 PE: $dll" >&2; exit 1 ;;
esac
base=$(($(gawk '/ImageBase:/ { print $2; exit }' <<<"$headers")))
dll_flags="$(sed -n '/^ *Characteristics \[/,/\]/p' <<<"$headers")"
has_flag() { grep -qw "IMAGE_DLL_CHARACTERISTICS_$1" <<<"$dll_flags"; }
file_flags="$(gawk '/ImageFileHeader \{/,/^ *\}/' <<<"$headers")"

# Sections: name, RVA, virtual size, file offset, flags.
"$readobj" --sections "$dll" | gawk '
  /^ *Name: / { name = $2 } /VirtualSize:/ { vsize = $2 } /VirtualAddress:/ { va = $2 }
  /PointerToRawData:/ { raw = $2 } /IMAGE_SCN_/ { flags = flags " " $1 }
  /^  }/ { print name, va, vsize, raw, flags; flags = "" }' >"$scratch/sections"
section_of() {  # RVA -> section name
  gawk -v r="$1" '{ if (r >= strtonum($2) && r < strtonum($2) + strtonum($3)) { print $1; exit } }' \
    "$scratch/sections"
}
section_flags() { gawk -v n="$1" '$1 == n { $1 = $2 = $3 = $4 = ""; print; exit }' "$scratch/sections"; }
read_word() {  # RVA -> the word the file holds there, as a number
  local rva="$1" off
  off=$(gawk -v r="$rva" '{ if (r >= strtonum($2) && r < strtonum($2) + strtonum($3)) {
    print strtonum($4) + r - strtonum($2); exit } }' "$scratch/sections")
  [ -n "$off" ] || { echo 0; return; }
  echo $((0x$(od -An -tx1 -j"$off" -N"$word" "$dll" | tr -d ' \n' | fold -w2 | tac | tr -d '\n')))
}
text_rva=$(($(gawk '$1 == ".text" { print $2 }' "$scratch/sections")))
text_end=$((text_rva + $(gawk '$1 == ".text" { print $3 }' "$scratch/sections")))
in_text() { [ "$1" -ge "$text_rva" ] && [ "$1" -lt "$text_end" ]; }

# Functions of the PDB: "start-RVA end-RVA frame-size flags@@name".
[ -f "$pdb" ] && "$pdbutil" dump -symbols "$pdb" >"$scratch/symbols" || : >"$scratch/symbols"
gawk -v sections="$scratch/sections" '
  BEGIN { n = 0; while ((getline line < sections) > 0) { split(line, f, " "); va[++n] = strtonum(f[2]) } }
  /S_[GL]PROC32/ { match($0, /`.*`/); name = substr($0, RSTART + 1, RLENGTH - 2); want = 1; next }
  want && /addr = / { match($0, /addr = [0-9]+:[0-9]+/); split(substr($0, RSTART + 7, RLENGTH - 7), a, ":")
    match($0, /code size = [0-9]+/); size = substr($0, RSTART + 12, RLENGTH - 12)
    start = va[a[1] + 0] + a[2]; want = 0; next }
  /S_FRAMEPROC/ { fp = 1; next }
  fp == 1 { match($0, /size = [0-9]+/); frame = substr($0, RSTART + 7, RLENGTH - 7); fp = 2; next }
  fp && /^ *flags = / { sub(/^ *flags = /, ""); printf "%d %d %d %s@@%s\n", start, start + size, frame, $0, name; fp = 0 }
' "$scratch/symbols" >"$scratch/functions"

# "RVA mnemonic operands" of every instruction of the code.
"$objdump" -d --no-show-raw-insn "$dll" | gawk -v base="$base" '
  /^ *[0-9a-f]+:[ \t]/ { split($0, p, ":"); rva = strtonum("0x" p[1]) - base
    sub(/^ *[0-9a-f]+:[ \t]*/, ""); printf "%d %s\n", rva, $0 }' >"$scratch/code"

# --- BA2009 ASLR
relocs="$("$readobj" --coff-basereloc "$dll" | gawk '/Type: (HIGHLOW|DIR64)/ { getline; print strtonum($2) }')"
if has_flag DYNAMIC_BASE && [ -n "$relocs" ] && ! grep -q RELOCS_STRIPPED <<<"$file_flags"; then
  pass BA2009-ASLR "DYNAMIC_BASE, $(wc -l <<<"$relocs") base relocations"
else
  fail BA2009-ASLR "DYNAMIC_BASE missing or no base relocations"
fi

# --- BA2015 high-entropy VA
if [ $arch = x64 ]; then
  if has_flag HIGH_ENTROPY_VA && grep -q LARGE_ADDRESS_AWARE <<<"$file_flags"; then
    pass BA2015-HighEntropyVA "HIGH_ENTROPY_VA, LARGE_ADDRESS_AWARE"
  else
    fail BA2015-HighEntropyVA "HIGH_ENTROPY_VA or LARGE_ADDRESS_AWARE missing"
  fi
else
  na BA2015-HighEntropyVA "a 32-bit image"
fi

# --- BA2016 NX
has_flag NX_COMPAT && pass BA2016-NX "NX_COMPAT" || fail BA2016-NX "NX_COMPAT missing"

# --- Load config
config="$("$readobj" --coff-load-config "$dll")"
field() { sed -n "s/^ *$1: \\([0-9A-Fa-fx]*\\).*/\\1/p" <<<"$config" | sed -n 1p; }

prefix=""; [ $arch = x86 ] && prefix=_
publics="$([ -f "$pdb" ] && "$pdbutil" dump -publics "$pdb" || true)"
public_rva() {  # symbol -> RVA
  local where
  where="$(grep -A1 "\`$1\`" <<<"$publics" | sed -n 's/.*addr = \([0-9]*\):\([0-9]*\).*/\1 \2/p')"
  [ -n "$where" ] || return 0
  gawk -v s="${where% *}" -v o="${where#* }" 'NR == s + 0 { print strtonum($2) + o }' "$scratch/sections"
}

# --- BA2018 SafeSEH
# The analyzer passes an x86 image with NO_SEH, or with a load config of at
# least 72 bytes whose SEHandlerTable and SEHandlerCount are both non-zero.
# The image registers one SEH handler, the log-sink frame's, so NO_SEH would
# make Windows refuse it: the table must list exactly that handler (Wine
# checks no table, so only this check sees a wrong one).
if [ $arch = x86 ]; then
  handler_rva="$(public_rva _kelvane_sink_frame_handler)"
  table="$(sed -n '/^SEHTable \[/,/^\]/p' <<<"$config" | grep -o '0x[0-9A-Fa-f]*' || true)"
  listed="$(for va in $table; do echo $((va - base)); done)"
  if has_flag NO_SEH; then fail BA2018-SafeSEH "NO_SEH: Windows would refuse the sink frame's handler"
  elif [ "$(($(field Size)))" -lt 72 ]; then fail BA2018-SafeSEH "load config of $(($(field Size))) bytes, under 72"
  elif [ "$(($(field SEHandlerTable)))" -eq 0 ] || [ "$(($(field SEHandlerCount)))" -eq 0 ]; then
    fail BA2018-SafeSEH "no SafeSEH table"
  elif [ -z "$handler_rva" ]; then fail BA2018-SafeSEH "no _kelvane_sink_frame_handler in the PDB"
  elif [ "$listed" != "$handler_rva" ]; then
    fail BA2018-SafeSEH "the SafeSEH table lists $(tr '\n' ' ' <<<"$table")instead of the sink frame's handler $(hex $((handler_rva + base)))"
  else
    pass BA2018-SafeSEH "SafeSEH table of one handler, the sink frame's at $(hex $((handler_rva + base)))"
  fi
else
  na BA2018-SafeSEH "x64 unwinds by tables"
fi

# --- BA2008 Control Flow Guard
cfg=()
has_flag GUARD_CF || cfg+=("GUARD_CF missing from DllCharacteristics")
guard_flags=$(($(sed -n 's/^ *GuardFlags \[ (\(0x[0-9A-Fa-f]*\))/\1/p' <<<"$config" || true)))
(( guard_flags & 0x100 )) || cfg+=("GuardFlags $(hex $guard_flags) lack CF_INSTRUMENTED")
(( guard_flags & 0x400 )) || cfg+=("GuardFlags $(hex $guard_flags) lack CF_FUNCTION_TABLE_PRESENT")
sed -n '/^GuardFidTable \[/,/^\]/p' <<<"$config" | gawk 'NF == 1 && /0x/ { print strtonum($1) }' \
  | while read -r va; do echo $((va - base)); done >"$scratch/fids"
fid_count="$(field GuardCFFunctionCount)"
[ -n "$fid_count" ] && [ "$fid_count" -gt 0 ] && [ "$(wc -l <"$scratch/fids")" -eq "$fid_count" ] \
  || cfg+=("function table empty or not of GuardCFFunctionCount ($fid_count) entries")
in_fids() { grep -qx "$1" "$scratch/fids"; }
# The guard pointers: in the DLL's data, neither writable nor executable at
# run time, each holding the address of a routine of the DLL's code.
pointers="GuardCFCheckFunction"; [ $arch = x64 ] && pointers+=" GuardCFCheckDispatch"
guard_pointer_rvas=() guard_routine_rvas=()
for name in $pointers; do
  va=$(($(field "$name" || echo 0)))
  [ "$va" -ne 0 ] || { cfg+=("$name is 0"); continue; }
  rva=$((va - base)); guard_pointer_rvas+=("$rva")
  where="$(section_of "$rva")"; flags="$(section_flags "$where")"
  [[ -n "$where" && "$flags" != *MEM_EXECUTE* && "$flags" != *MEM_WRITE* ]] \
    || cfg+=("$name $(hex $va) is not in the DLL's read-only data (${where:-outside})")
  target=$(($(read_word "$rva") - base)); guard_routine_rvas+=("$target")
  in_text "$target" || cfg+=("$name points to $(hex $((target + base))), not into the DLL's code")
done
# Exports and the entry point.
"$objdump" -p "$dll" | gawk '/Ordinal +RVA +Name/ { f = 1; next } f && NF == 3 { print $3, strtonum($2) } f && NF == 0 { f = 0 }' \
  >"$scratch/exports"
entry=$(($(gawk '/AddressOfEntryPoint:/ { print $2 }' <<<"$headers")))
echo "entry-point $entry" >>"$scratch/exports"
while read -r name rva; do
  in_fids "$rva" || cfg+=("$name $(hex $((rva + base))) is not in the function table")
done <"$scratch/exports"
# Addresses of the code's functions taken anywhere: absolute addresses at
# base relocations (code and data), and x64's RIP-relative address loads.
gawk '{ print $1 }' "$scratch/functions" | sort -u >"$scratch/starts"
{ if [ $arch = x64 ]; then "$readobj" --unwind "$dll" | sed -n 's/^ *StartAddress: .*(\(0x[0-9A-Fa-f]*\))/\1/p' \
      | while read -r va; do echo $((va - base)); done
  fi; } >>"$scratch/starts"
sort -u -o "$scratch/starts" "$scratch/starts"
taken=()
for rva in $relocs; do
  skip=0; for p in "${guard_pointer_rvas[@]}"; do [ "$rva" -eq "$p" ] && skip=1; done
  [ $skip -eq 1 ] && continue
  target=$(($(read_word "$rva") - base))
  in_text "$target" && grep -qx "$target" "$scratch/starts" && taken+=("$target")
done
if [ $arch = x64 ]; then
  while read -r va; do
    target=$((va - base))
    in_text "$target" && grep -qx "$target" "$scratch/starts" && taken+=("$target")
  done < <(gawk '$2 ~ /^lea/ && /%rip/ && match($0, /# 0x[0-9a-f]+/) { print substr($0, RSTART + 2, RLENGTH - 2) }' \
    "$scratch/code")
fi
for target in $(printf '%s\n' "${taken[@]}" | sort -u); do
  in_fids "$target" || cfg+=("the function at $(hex $((target + base))) has its address taken but is not in the table")
done
# Indirect calls and jumps: through the import table, the guard pointers,
# or (x86) right after the guard check; jump tables are not calls.
iat_rva=$(($("$readobj" --file-headers "$dll" | gawk '/IATRVA:/ && !n++ { print $2 }')))
iat_size=$(($("$readobj" --file-headers "$dll" | gawk '/IATSize:/ && !n++ { print $2 }')))
unguarded="$(gawk -v base="$base" -v iat="$iat_rva" -v iatsize="$iat_size" -v arch=$arch \
  -v pointers="${guard_pointer_rvas[*]}" -v routines="${guard_routine_rvas[*]}" '
  BEGIN { split(pointers, g, " "); for (i in g) guard[g[i]] = 1
    split(routines, r, " "); for (i in r) routine[r[i]] = 1 }
  $1 in routine { next }  # the routines the guard pointers hold by default
  function memory_target(op,   t) {  # the RVA an absolute or RIP-relative operand reads
    if (match($0, /# 0x[0-9a-f]+/)) return strtonum(substr($0, RSTART + 2, RLENGTH - 2)) - base
    if (match(op, /^\*0x[0-9a-f]+$/)) return strtonum(substr(op, 2)) - base
    return -1 }
  $2 ~ /^(call|jmp)/ && $3 ~ /^\*/ {
    op = $3; t = memory_target(op)
    if (t >= iat && t < iat + iatsize) { last = $0; next }       # an import
    if (t in guard) { checked = (arch == "x86"); next }             # the guard itself
    if (op ~ /\(,%[a-z0-9]+,[48]\)$/ && $2 ~ /^jmp/) { next }      # a jump table
    if (arch == "x86" && op ~ /^\*%[a-z]+$/ && checked) { checked = 0; next }
    if (substr(op, 2) in held) { next }          # either of them, kept in a register
    print; next }
  $2 ~ /^call/ { checked = 0 }
  # The dispatch pointer, or an import called several times, kept in a
  # register for a row of calls.
  $2 ~ /^mov/ && (/%rip/ || $3 ~ /^0x[0-9a-f]+,$/) {
    t = /%rip/ ? memory_target($3) : strtonum(substr($3, 1, length($3) - 1)) - base
    if ((t in guard) || (t >= iat && t < iat + iatsize)) { held[$4] = 1; next } }
  $2 ~ /^mov/ { source = $3; sub(/,$/, "", source); if (source in held) held[$4] = 1 }
  $2 ~ /^ret/ { delete held }' "$scratch/code")"
[ -z "$unguarded" ] || cfg+=("indirect calls not through the guard: $(head -3 <<<"$unguarded" | tr '\n' ';')")
if [ ${#cfg[@]} -eq 0 ]; then
  pass BA2008-CFG "GuardFlags $(hex $guard_flags), $fid_count functions in the table (exports, entry point and ${#taken[@]} taken addresses among them), guard pointers in read-only data, every indirect call guarded"
else
  for problem in "${cfg[@]}"; do fail BA2008-CFG "$problem"; done
fi

# --- BA2011 stack protection
gs=()
fail_rva="$(public_rva "${prefix}__stack_chk_fail")"
guard_rva="$(public_rva "${prefix}__stack_chk_guard")"
[ -n "$fail_rva" ] || gs+=("no failure handler __stack_chk_fail in the PDB")
[ -n "$guard_rva" ] || gs+=("no guard __stack_chk_guard in the PDB")
guarded=0
while read -r start end frame rest; do
  flags="${rest%%@@*}" name="${rest#*@@}"
  if [[ "$flags" == *"secure checks"* ]]; then
    guarded=$((guarded + 1))
    calls="$(gawk -v s="$start" -v e="$end" -v base="$base" -v f="${fail_rva:--1}" '
      $1 >= s && $1 < e && $2 ~ /^(call|jmp)/ && strtonum($3) == f + base' "$scratch/code")"
    [ -n "$calls" ] || gs+=("$name is marked guarded but never calls __stack_chk_fail")
  elif [[ "$flags" == *"safe buffers"* ]]; then
    [[ "$name" == *SeedStackGuard ]] || gs+=("$name opts out of stack protection")
  elif [ "$frame" -ge 200 ]; then
    gs+=("$name has a frame of $frame bytes and no guard")
  fi
done <"$scratch/functions"
[ "$guarded" -gt 0 ] || gs+=("no function checks the stack guard")
if [ ${#gs[@]} -eq 0 ]; then
  pass BA2011-StackProtection "$guarded functions check the guard and call __stack_chk_fail; every frame of 200 bytes or more among them"
else
  for problem in "${gs[@]}"; do fail BA2011-StackProtection "$problem"; done
fi

# --- BA2004 source hashing
# "module language" from the symbol streams (a module without one has no
# debug information), "module kind path" from the file lists.
"$pdbutil" dump -symbols "$pdb" 2>/dev/null | gawk '
  /^ *Mod [0-9]+ \|/ { m = $2 + 0 } /language = / { sub(/.*language = /, ""); print m, $0 }' \
  >"$scratch/languages" || true
"$pdbutil" dump -files "$pdb" 2>/dev/null | gawk '
  /^ *Mod [0-9]+ \|/ { m = $2 + 0 }
  /^ *- \(/ { kind = $2; sub(/^\(/, "", kind); sub(/:$/, "", kind)
    path = $0; sub(/^[^)]*\) /, "", path); print m, kind, path }' >"$scratch/files" || true
hashing="$(gawk -v chosen="c c++ masm" '
  BEGIN { split(chosen, c, " "); for (i in c) want[c[i]] = 1 }
  NR == FNR { if ($2 in want) lang[$1] = $2; next }
  !($1 in lang) { next }
  { kind = $2; path = $0; sub(/^[0-9]+ [^ ]+ /, "", path) }
  !($1 in seen) { seen[$1] = 1; compilands++
    if (kind != "SHA-256") { print "bad compiland " $1 " first file " path " (" kind ")"; next } }
  kind == "SHA-256" { sha++; next }
  kind == "None" && path ~ /^mingw-w64-gcc\\include\\c\+\+\\/ { sys++; next }
  { print "bad file " path " (" kind ")" }
  END { printf "count %d %d %d\n", compilands, sha, sys }' "$scratch/languages" "$scratch/files")"
read -r _ compilands sha_files system_files <<<"$(grep '^count ' <<<"$hashing")"
bad_hashes="$(grep '^bad ' <<<"$hashing" | sed 's/^bad //' || true)"
if [ "$compilands" -gt 0 ] && [ -z "$bad_hashes" ]; then
  pass BA2004-SourceHashes "$compilands compilands, $sha_files files with SHA-256 checksums, $system_files file entries of the C++ standard library's headers without one"
else
  [ "$compilands" -gt 0 ] || fail BA2004-SourceHashes "no C, C++ or assembly compiland with source files in the PDB"
  while read -r problem; do
    [ -n "$problem" ] && fail BA2004-SourceHashes "$problem"
  done <<<"$bad_hashes"
fi

# --- BA2012 security cookie
# x86 accepts both of the MSVC defaults that the analyzer and the loader know.
cookie=()
if [ $arch = x64 ]; then defaults="0x2b992ddfa232"; else defaults="0xbb40e64e 0xbb40"; fi
config_size=$(($(field Size)))
cookie_va=$(($(field SecurityCookie || echo 0)))
# SecurityCookie's offset in IMAGE_LOAD_CONFIG_DIRECTORY32/64, plus its size.
cookie_end=$((0x3C + 4)); [ $arch = x64 ] && cookie_end=$((0x58 + 8))
[ "$config_size" -ge "$cookie_end" ] || cookie+=("the load config ($config_size bytes) ends before SecurityCookie")
if [ "$cookie_va" -eq 0 ]; then
  cookie+=("SecurityCookie is 0: the cookie cannot be located")
else
  cookie_rva=$((cookie_va - base))
  where="$(section_of "$cookie_rva")"
  if [ -z "$where" ]; then
    cookie+=("SecurityCookie $(hex $cookie_va) lies in no section")
  else
    [[ "$(section_flags "$where")" == *MEM_WRITE* ]] || cookie+=("the cookie lies in $where, which is not writable")
    value="$(hex "$(read_word "$cookie_rva")")"
    [[ " $defaults " == *" $value "* ]] || cookie+=("the file holds $value at the cookie, not the default ($defaults)")
    [ "$cookie_rva" = "$guard_rva" ] \
      || cookie+=("the cookie at RVA $(hex $cookie_rva) is not the stack guard __stack_chk_guard (RVA ${guard_rva:+$(hex "$guard_rva")})")
  fi
fi
if [ ${#cookie[@]} -eq 0 ]; then
  pass BA2012-StackCookie "SecurityCookie $(hex $cookie_va) in $where is __stack_chk_guard, holding the default $value"
else
  for problem in "${cookie[@]}"; do fail BA2012-StackCookie "$problem"; done
fi

# --- BA2025 CET shadow stack
debug="$("$readobj" --coff-debug-directory "$dll")"
ex_flags="$(sed -n 's/^ *ExtendedCharacteristics \[ (\(0x[0-9A-Fa-f]*\))/\1/p' <<<"$debug" | sed -n 1p)"
if [ -n "$ex_flags" ] && (( ex_flags & 0x1 )); then
  pass BA2025-ShadowStack "extended DLL characteristics $ex_flags: CET_COMPAT"
else
  fail BA2025-ShadowStack "no CET_COMPAT in the debug directory's extended DLL characteristics (${ex_flags:-none})"
fi

# --- BA2019 / BA2021 section permissions
shared="$(gawk '/MEM_SHARED/ && /MEM_WRITE/ { print $1 }' "$scratch/sections")"
[ -z "$shared" ] && pass BA2019-SharedSections "no shared writable section" \
  || fail BA2019-SharedSections "shared and writable: $shared"
wx="$(gawk '/MEM_EXECUTE/ && /MEM_WRITE/ { print $1 }' "$scratch/sections")"
[ -z "$wx" ] && pass BA2021-WritableCode "no section both writable and executable" \
  || fail BA2021-WritableCode "writable and executable: $wx"

# --- x64 unwind data
if [ $arch = x64 ]; then
  "$readobj" --unwind "$dll" | gawk '/StartAddress:/ { s = $NF } /EndAddress:/ { print s, $NF }' \
    | tr -d '()' | while read -r s e; do echo $((s - base)) $((e - base)); done >"$scratch/pdata"
  # Padding, and lld's import thunks (a jump through the import table, which
  # leaves the stack as the caller had it) need no entry.
  uncovered="$(gawk -v base="$base" -v iat="$iat_rva" -v iatsize="$iat_size" '
    NR == FNR { s[NR] = $1; e[NR] = $2; n = NR; next }
    $2 ~ /^jmp/ && match($0, /# 0x[0-9a-f]+/) { t = strtonum(substr($0, RSTART + 2, RLENGTH - 2)) - base
      if (t >= iat && t < iat + iatsize) next }
    $2 != "int3" && $2 !~ /^nop/ && $2 != "" {
      for (i = 1; i <= n; i++) if ($1 >= s[i] && $1 < e[i]) next
      print }' "$scratch/pdata" "$scratch/code")"
  missing="$(gawk 'NR == FNR { s[$1] = 1; next } !($1 in s) { sub(/^.*@@/, ""); print }' \
    "$scratch/pdata" "$scratch/functions")"
  entries=$(wc -l <"$scratch/pdata")
  if [ "$entries" -gt 0 ] && [ -z "$uncovered" ] && [ -z "$missing" ]; then
    pass unwind-x64 "$entries .pdata entries cover all code but padding; every PDB function starts one"
  else
    [ "$entries" -gt 0 ] || fail unwind-x64 "no .pdata"
    [ -z "$uncovered" ] || fail unwind-x64 "code outside .pdata: $(head -3 <<<"$uncovered" | tr '\n' ';')"
    [ -z "$missing" ] || fail unwind-x64 "functions without their own entry: $(head -3 <<<"$missing" | tr '\n' ';')"
  fi
else
  na unwind-x64 "x86 unwinds by frame chains"
fi

# --- PDB present and matching
name="$(sed -n 's/^ *PDBFileName: //p' <<<"$debug")"
dll_guid="$(sed -n 's/^ *PDBGUID: {\(.*\)}/\1/p' <<<"$debug" | tr -d -- '-')"
dll_age="$(sed -n 's/^ *PDBAge: //p' <<<"$debug")"
if [ ! -f "$pdb" ]; then
  fail PDB "no PDB beside the DLL"
else
  summary="$("$pdbutil" dump -summary "$pdb")"
  pdb_guid="$(sed -n 's/^ *GUID: {\(.*\)}/\1/p' <<<"$summary" | tr -d '-')"
  pdb_age="$(sed -n 's/^ *Age: //p' <<<"$summary")"
  as_text="$dll_guid"
  if [ "$name" = "$(basename "$pdb")" ] && [ -n "$pdb_guid" ] && [ "$as_text" = "$pdb_guid" ] \
     && [ "$dll_age" = "$pdb_age" ]; then
    pass PDB "$name, GUID $pdb_guid age $pdb_age"
  else
    fail PDB "DLL names '$name' GUID $as_text age $dll_age; PDB GUID $pdb_guid age $pdb_age"
  fi
fi

[ $status -eq 0 ] && echo "$(basename "$dll") ($arch): every rule met"
exit $status
