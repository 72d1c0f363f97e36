# Shell functions (sourced) that pick Wine's loader for 32- or 64-bit
# programs and tell whether this machine can run 32-bit programs at all.
#
#   wine_select win32|win64   export WINE, WINESERVER, WINELOADER and WINEARCH
#   pe_machine FILE           print a PE file's machine word in hex (14c, 8664)
#   can_run_32bit             true when the kernel runs 32-bit x86 programs
#
# Debian's `wine` command always takes the 32-bit loader when it is
# installed, so 64-bit programs are started with the 64-bit loader by name.

wine_select() {
  case "$1" in
    win32) WINE=/usr/lib/wine/wine ;;
    win64) WINE=/usr/lib/wine/wine64 ;;
    *) echo "wine: unknown architecture '$1' (win32 or win64)" >&2; return 1 ;;
  esac
  export WINE WINELOADER="$WINE" WINEARCH="$1" WINESERVER=/usr/lib/wine/wineserver
}

pe_machine() {
  local offset
  offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$offset" ] || return 0
  od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' '
}

# Some kernels are built, or booted, without 32-bit emulation: every i386
# program then fails with "Exec format error", Wine's 32-bit loader first.
can_run_32bit() {
  /usr/lib/wine/wine --version >/dev/null 2>&1
}

# The CMake preset whose programs Wine can run here: the 32-bit build, or on
# a machine without 32-bit emulation the same sources built as 64-bit
# programs, on 64-bit Wine and 64-bit Mesa.
wine_test_preset() {
  if can_run_32bit; then echo windows-x86; else echo windows-x64; fi
}
