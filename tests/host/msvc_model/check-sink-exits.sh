#!/usr/bin/env bash
# Builds sink_exits_host.cpp as the game client is built, an MSVC-model
# program (clang for *-pc-windows-msvc with C++ exceptions and SEH, lld-link,
# x86 with /SAFESEH, x64 with /guard:cf), against Wine's own msvcrt and the
# shipped DLL's import library, with no Windows SDK and no MSVC runtime: the
# import libraries come from the small .def lists below. Then runs every case
# the host lists, each in its own process under Wine beside the DLL, and
# prints the host's one line per case. Exits 1 when a case failed or crashed;
# 77 (skipped) for win32 on a machine that cannot run 32-bit programs, after
# linking.
#
# The host needs an OpenGL context: without DISPLAY the script runs its own
# X server (so that the driver-independent ctest run, -L artifact, needs
# none), on Mesa's default driver. The compile-failure cases run with Mesa's
# GL and GLSL versions held at 3.0 and 1.30, where the batch's shaders fail
# to compile.
#
# usage: check-sink-exits.sh ARCH INCLUDE_DIR DLL_DIR WINE_RUN PREFIX SANDBOX
set -euo pipefail
absolute() { (cd "$(dirname "$1")" && echo "$PWD/$(basename "$1")"); }
arch="$1"
include="$(absolute "$2")" dll_dir="$(absolute "$3")" wine_run="$(absolute "$4")"
prefix="$(absolute "$5")"
mkdir -p "$6"
sandbox="$(cd "$6" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
source "$root/tools/lib/wine.sh"

# The imports, with x86's stdcall decorations; x64 takes the bare names.
kernel32=(ExitProcess@4 GetStdHandle@4 WriteFile@20 GetCommandLineA@0 RaiseException@16
          ConvertThreadToFiber@4 CreateFiber@12 SwitchToFiber@4 DeleteFiber@4
          CreateThread@24 WaitForSingleObject@8 CloseHandle@4 ExitThread@4)
user32=(CreateWindowExA@48 GetDC@4)
gdi32=(ChoosePixelFormat@8 SetPixelFormat@12)
opengl32=(wglCreateContext@4 wglMakeCurrent@8)
msvcrt=(_CxxThrowException@8 __CxxFrameHandler3 longjmp memset)
case "$arch" in
  win32) target=i686-pc-windows-msvc machine=i386
         # MSVC's x86 setjmp is _setjmp3; __try blocks use _except_handler3.
         msvcrt+=(_setjmp3 _except_handler3)
         link_options=(/safeseh) ;;
  win64) target=x86_64-pc-windows-msvc machine=i386:x86-64
         msvcrt+=(_setjmp __C_specific_handler)
         # A program with Control Flow Guard needs the load config and guard
         # pointers that the C runtime would bring: the DLL's own record
         # (the host defines the cookie it names).
         link_options=(/guard:cf load_config.obj) ;;
  *) echo "check-sink-exits: ARCH is win32 or win64" >&2; exit 2 ;;
esac
rm -rf "$sandbox"
mkdir -p "$sandbox"
cd "$sandbox"

compile_flags=(--target=$target -fexceptions -fcxx-exceptions -std=c++17 -O1 -Wall -Wextra -Werror)
# clang-cl's /guard:cf: checked indirect calls and the table of call targets.
[ "$arch" = win64 ] && compile_flags+=(-Xclang -cfguard)
clang-19 "${compile_flags[@]}" -I"$include" -c "$here/sink_exits_host.cpp" -o host.obj
if [ "$arch" = win64 ]; then
  clang-19 --target=$target -c "$root/src/image/load_config_x86_64.S" -o load_config.obj
fi

import_library() { # DLL NAME...: writes dll.def and dll.lib, in lower case
  local dll="$1"; shift
  local base="${dll,,}" name
  base="${base%.dll}"
  { echo "LIBRARY $dll"; echo EXPORTS
    for name in "$@"; do
      if [ "$arch" = win32 ]; then echo "$name"; else echo "${name%@*}"; fi
    done; } >"$base.def"
  llvm-dlltool-19 -m $machine -k -d "$base.def" -l "$base.lib"
}
import_library KERNEL32.dll "${kernel32[@]}"
import_library USER32.dll "${user32[@]}"
import_library GDI32.dll "${gdi32[@]}"
import_library OPENGL32.dll "${opengl32[@]}"
import_library msvcrt.dll "${msvcrt[@]}"

lld-link-19 /nologo /nodefaultlib /entry:HostMain /subsystem:console "${link_options[@]}" \
  /out:sink_exits_host.exe host.obj "$dll_dir/KelvaneOpenGL.lib" \
  kernel32.lib user32.lib gdi32.lib opengl32.lib msvcrt.lib

# What each link option left in the image, as Windows reads it.
load_config="$(llvm-readobj-19 --coff-load-config sink_exits_host.exe)"
if [ "$arch" = win32 ]; then
  # /SAFESEH: the handlers of the host's C++ and SEH frames are listed.
  handlers="$(awk '/SEHTable \[/,/\]/' <<<"$load_config" | grep -c '0x' || true)"
  echo "linked with /SAFESEH: $handlers handlers in the SafeSEH table"
  [ "$handlers" -ge 1 ]
else
  flags="$(awk '/GuardFlags \[/ {gsub(/[()]/, "", $3); print $3}' <<<"$load_config")"
  echo "linked with /guard:cf: GuardFlags $flags"
  (( flags & 0x100 )) # IMAGE_GUARD_CF_INSTRUMENTED
fi

if [ "$arch" = win32 ] && ! can_run_32bit; then
  echo "this machine cannot run 32-bit programs: the host is linked, not run"
  exit 77
fi
if [ -z "${DISPLAY:-}" ]; then
  source "$root/tools/lib/xvfb.sh"
  trap 'xvfb_stop "$prefix"' EXIT
  xvfb_start
fi
cp "$dll_dir/KelvaneOpenGL.dll" .
# A heartbeat every 60 frames; the 3.0 context of the compile-failure cases
# still gets a build of the batch path.
settings=Data/Custom/Kelvane/ConfigUserAdvanced
mkdir -p "$settings"
printf '[OpenGLIntegration]\r\nDiagnosticHeartbeatFrames=60\r\nRequireOpenGL33=0\r\n' \
  >"$settings/KVAdvanced.ini"

cases="$(bash "$wine_run" --arch "$arch" --prefix "$prefix" "$sandbox/sink_exits_host.exe" list |
  tr -d '\r')"
if ! grep -qx 'greeting catch-block' <<<"$cases"; then
  echo "check-sink-exits: the host listed no cases: $cases" >&2
  exit 1
fi
failed=0
while read -r line exit; do
  environment=()
  if [ "$line" = compile-failure ]; then
    environment=(MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=130)
  fi
  status=0
  output="$(env "${environment[@]}" bash "$wine_run" --arch "$arch" --prefix "$prefix" \
    "$sandbox/sink_exits_host.exe" "$line" "$exit" | tr -d '\r')" || status=$?
  result="$(grep -E '^(ok|FAIL) ' <<<"$output" | tail -1 || true)"
  if [ $status -eq 0 ] && [[ "$result" == "ok   $line/$exit" ]]; then
    echo "$result"
  else
    failed=$((failed + 1))
    # Without a FAIL line the process ended inside the case (a crash).
    [[ "$result" == FAIL* ]] || result="FAIL $line/$exit: the host ended without its result"
    echo "$result (exit status $(printf '0x%X' $status))"
  fi
done <<<"$cases"
echo "$arch: $(wc -l <<<"$cases") cases, $failed failed"
[ $failed -eq 0 ]
