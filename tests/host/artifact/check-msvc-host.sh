#!/usr/bin/env bash
# A host built the way a Visual Studio x86 project builds it links against
# KelvaneOpenGL.lib and runs: msvc_host.c compiled by clang-cl for the MSVC
# ABI, linked by lld-link at its default SafeSEH setting and again with
# /SAFESEH as Visual Studio's release configurations do, then run under Wine
# beside the DLL. An import library written by GNU dlltool from the same .def
# must be refused under /SAFESEH: that is the fault this check is here for.
# usage: check-msvc-host.sh INCLUDE_DIR DLL_DIR WINE_RUN PREFIX SANDBOX
set -euo pipefail
absolute() { (cd "$(dirname "$1")" && echo "$PWD/$(basename "$1")"); }
include="$(absolute "$1")" dll_dir="$(absolute "$2")" wine_run="$(absolute "$3")"
prefix="$(absolute "$4")" sandbox="$5"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$sandbox"
mkdir -p "$sandbox"
cd "$sandbox"

clang-cl-14 --target=i686-pc-windows-msvc /nologo /W4 /WX /O1 /GS- /Zl /c /I"$include" \
  /Fohost.obj -- "$here/msvc_host.c"
# The three kernel calls of the host, as an import library of their own.
printf 'LIBRARY KERNEL32.dll\nEXPORTS\nExitProcess@4\nGetStdHandle@4\nWriteFile@20\n' >kernel32.def
llvm-dlltool-14 -m i386 -k -d kernel32.def -l kernel32.lib

link() { # OUTPUT [OPTIONS...]
  local out="$1"; shift
  lld-link-14 /nologo /nodefaultlib /entry:HostMain /subsystem:console "$@" /out:"$out" \
    host.obj "$dll_dir/KelvaneOpenGL.lib" kernel32.lib
}
link host-default.exe
link host.exe /safeseh
echo "linked with lld-link's defaults and with /SAFESEH"

i686-w64-mingw32-dlltool -d "$dll_dir/KelvaneOpenGL.def" -l gnu.lib
if lld-link-14 /nologo /nodefaultlib /entry:HostMain /subsystem:console /safeseh /out:gnu.exe \
    host.obj gnu.lib kernel32.lib >gnu-link.log 2>&1; then
  echo "a GNU dlltool import library linked under /SAFESEH: the check cannot tell" >&2
  exit 1
fi
echo "control: GNU dlltool's import library refused ($(grep -o 'not compatible with SEH' gnu-link.log | head -1))"

rm -f gnu.lib gnu.exe
cp "$dll_dir/KelvaneOpenGL.dll" .
for exe in host.exe host-default.exe; do
  echo "--- $exe under Wine"
  bash "$wine_run" --prefix "$prefix" "$sandbox/$exe" | tee "$exe.log"
  grep -q "^msvc-host: all checks passed" "$exe.log"
done
