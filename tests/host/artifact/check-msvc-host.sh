#!/usr/bin/env bash
# A host built the way a Visual Studio x86 project builds it links against
# KelvaneOpenGL.lib and runs: msvc_host.c compiled by clang-cl for the MSVC
# ABI, linked by lld-link at its default SafeSEH setting and again with
# /SAFESEH as Visual Studio's release configurations do, then run under Wine
# beside the DLL. An import library written by GNU dlltool from the same .def
# must be refused under /SAFESEH: that is the fault this check is here for.
#
# With ARCH win64 the same host is built as an x64 Visual Studio project
# builds it (x64 has no SafeSEH) against the x64 DLL and its import library
# and run on 64-bit Wine, which every machine of the test bed runs. A machine that cannot run 32-bit programs links the win32 host
# and stops there, answering 77 (skipped), since the run would need 32-bit
# Wine.
# usage: check-msvc-host.sh ARCH INCLUDE_DIR DLL_DIR WINE_RUN PREFIX SANDBOX
set -euo pipefail
absolute() { (cd "$(dirname "$1")" && echo "$PWD/$(basename "$1")"); }
arch="$1"
include="$(absolute "$2")" dll_dir="$(absolute "$3")" wine_run="$(absolute "$4")"
prefix="$(absolute "$5")" sandbox="$6"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../../tools/lib/wine.sh"
case "$arch" in
  win32) target=i686-pc-windows-msvc machine=i386
         kernel_exports='ExitProcess@4\nGetStdHandle@4\nWriteFile@20' ;;
  win64) target=x86_64-pc-windows-msvc machine=i386:x86-64
         kernel_exports='ExitProcess\nGetStdHandle\nWriteFile' ;;
  *) echo "check-msvc-host: ARCH is win32 or win64" >&2; exit 2 ;;
esac
rm -rf "$sandbox"
mkdir -p "$sandbox"
cd "$sandbox"

clang-cl-14 --target=$target /nologo /W4 /WX /O1 /GS- /Zl /c /I"$include" \
  /Fohost.obj -- "$here/msvc_host.c"
# The three kernel calls of the host, as an import library of their own.
printf "LIBRARY KERNEL32.dll\nEXPORTS\n$kernel_exports\n" >kernel32.def
llvm-dlltool-14 -m $machine -k -d kernel32.def -l kernel32.lib

link() { # OUTPUT [OPTIONS...]
  local out="$1"; shift
  lld-link-14 /nologo /nodefaultlib /entry:HostMain /subsystem:console "$@" /out:"$out" \
    host.obj "$dll_dir/KelvaneOpenGL.lib" kernel32.lib
}
link host-default.exe
hosts=(host-default.exe)
if [ "$arch" = win32 ]; then
  link host.exe /safeseh
  hosts+=(host.exe)
  echo "linked with lld-link's defaults and with /SAFESEH"

  i686-w64-mingw32-dlltool -d "$dll_dir/KelvaneOpenGL.def" -l gnu.lib
  if lld-link-14 /nologo /nodefaultlib /entry:HostMain /subsystem:console /safeseh /out:gnu.exe \
      host.obj gnu.lib kernel32.lib >gnu-link.log 2>&1; then
    echo "a GNU dlltool import library linked under /SAFESEH: the check cannot tell" >&2
    exit 1
  fi
  echo "control: GNU dlltool's import library refused ($(grep -o -m1 'not compatible with SEH' gnu-link.log))"
  rm -f gnu.lib gnu.exe
else
  echo "linked with lld-link's defaults"
fi

if [ "$arch" = win32 ] && ! can_run_32bit; then
  echo "this machine cannot run 32-bit programs: the hosts are linked, not run (the 64-bit test bed runs its own)"
  exit 77
fi
cp "$dll_dir/KelvaneOpenGL.dll" .
for exe in "${hosts[@]}"; do
  echo "--- $exe under Wine"
  bash "$wine_run" --arch "$arch" --prefix "$prefix" "$sandbox/$exe" | tee "$exe.log"
  grep -q "^msvc-host: all checks passed" "$exe.log"
done
