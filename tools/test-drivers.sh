#!/usr/bin/env bash
# Runs the Windows test bed once per Mesa driver: ctest preset windows-x86
# (windows-x64 on a machine that cannot run 32-bit programs) without the checks of the DLL file (label artifact, driver-independent),
# that is every Wine suite, the demo run and the demo's --compare, in one
# private X server. Needs a finished build of the preset.
#
#   bash tools/test-drivers.sh                       llvmpipe softpipe zink virpipe
#   bash tools/test-drivers.sh softpipe              one driver
#   bash tools/test-drivers.sh zink -- -R host.Lifecycle   extra ctest arguments
#
# Every result is printed under a header naming its driver, and a table of
# drivers with their outcome and minutes ends the output. Each run sets
# KELVANE_EXPECT_RENDERER, the text the GL renderer string must begin with:
# the test fixture and the demo checks fail on any other renderer, so a
# driver switch that Mesa ignores cannot pass as coverage of that driver.
# A suite that skips itself fails its driver's run, unless it is one that
# skips on every driver (kSkipsOnEveryDriver).
# Exits non-zero when a run failed or a driver name is unknown.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/lib/xvfb.sh"
source "$root/tools/lib/virgl.sh"
source "$root/tools/lib/wine.sh"
preset="$(wine_test_preset)"
build="$root/build/$preset"

kAllDrivers=(llvmpipe softpipe zink virpipe)
# Suites that skip whatever the driver: Wine starts no program from a path of
# 260 characters or more, so the copy beyond the limit cannot be run.
kSkipsOnEveryDriver=(host.HostileExePathBeyondLimit)
# Suites that skip on one driver: zink and virpipe give the context no
# renderer string over 511 characters through Mesa's force_gl_renderer, which
# the long-renderer suite needs (it runs on llvmpipe and softpipe).
# And softpipe holds too few contexts at once in a 32-bit process for the
# suite of more contexts than the library keeps (the 64-bit build runs it).
declare -A kSkipsOnDriver=(
  [softpipe]="host.BackendContextsBeyondTable"
  [zink]="host.ObserverLinesLongRenderer"
  [virpipe]="host.ObserverLinesLongRenderer"
)

drivers=()
while [ $# -gt 0 ]; do
  case "$1" in
    --) shift; break ;;
    llvmpipe | softpipe | zink | virpipe) drivers+=("$1"); shift ;;
    *) echo "test-drivers: unknown driver '$1' (known: ${kAllDrivers[*]})" >&2; exit 2 ;;
  esac
done
[ ${#drivers[@]} -gt 0 ] || drivers=("${kAllDrivers[@]}")

if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "test-drivers: no build in $build (cmake --preset $preset && cmake --build --preset $preset)" >&2
  exit 2
fi

# Wine runs 32-bit Windows programs as 32-bit Linux processes, which a
# kernel without IA-32 emulation refuses: there the same sources run as
# 64-bit programs, and the output says so at the top and in the table.
if [ "$preset" = windows-x64 ]; then
  echo "test-drivers: this machine cannot run 32-bit programs (no IA-32 emulation in the kernel):" \
    "the Wine test bed runs as 64-bit programs (preset windows-x64) on 64-bit Wine and Mesa" >&2
fi

# Prints the environment of one driver, one VAR=value a line, then the
# renderer prefix line.
driver_settings() {
  case "$1" in
    llvmpipe)
      # Mesa's default for software GL under Wine.
      echo "KELVANE_EXPECT_RENDERER=llvmpipe" ;;
    softpipe)
      echo "GALLIUM_DRIVER=softpipe"
      echo "KELVANE_EXPECT_RENDERER=softpipe" ;;
    zink)
      # GL on Vulkan (lavapipe). Without LIBGL_ALWAYS_SOFTWARE no pixel
      # format is found. GALLIUM_THREAD=0 turns off the threaded gallium
      # context: in Mesa 22.3.6 it loses a wake-up under zink and the process
      # hangs now and then, seen in glColor4ub while a badge is drawn.
      echo "LIBGL_ALWAYS_SOFTWARE=1"
      echo "MESA_LOADER_DRIVER_OVERRIDE=zink"
      echo "GALLIUM_THREAD=0"
      echo "KELVANE_EXPECT_RENDERER=zink" ;;
    virpipe)
      # virgl through virgl_test_server, which this script starts.
      echo "GALLIUM_DRIVER=virpipe"
      echo "KELVANE_EXPECT_RENDERER=virgl" ;;
  esac
}

# One driver: its header, ctest with its environment, its outcome in
# results[] and its minutes in minutes[].
run_driver() {
  local driver="$1"; shift
  local settings=() line
  while IFS= read -r line; do settings+=("$line"); done < <(driver_settings "$driver")
  echo
  echo "==================== Mesa driver: $driver (${settings[*]}) ===================="
  local start=$SECONDS status=0
  if [ "$driver" = virpipe ]; then
    virgl_start || status=1
  fi
  if [ $status -eq 0 ]; then
    # The switches of another driver must not leak in from the caller.
    env -u GALLIUM_DRIVER -u MESA_LOADER_DRIVER_OVERRIDE -u LIBGL_ALWAYS_SOFTWARE -u GALLIUM_THREAD \
      "${settings[@]}" ctest --preset "$preset" -LE artifact --no-tests=error "$@" | tee "$ctest_log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    # Every driver here is a software renderer that each suite expects; a
    # suite that skipped itself left this driver untested, which ctest alone
    # would let pass. Only skips that no driver can avoid are let through.
    local skipped
    skipped="$(grep -oE 'host\.[A-Za-z0-9_.-]+ \(Skipped\)$' "$ctest_log" | sed 's/ (Skipped)$//' |
      grep -vxF -f <(printf '%s\n' "${kSkipsOnEveryDriver[@]}" ${kSkipsOnDriver[$driver]:-}) || true)"
    if [ -n "$skipped" ]; then
      echo "test-drivers: suites skipped themselves on $driver:" $skipped >&2
      status=1
    fi
  fi
  [ "$driver" = virpipe ] && virgl_stop
  local seconds=$((SECONDS - start))
  results+=("$([ $status -eq 0 ] && echo passed || echo FAILED)")
  minutes+=("$(printf '%d.%d' $((seconds / 60)) $((seconds % 60 * 10 / 60)))")
  return $status
}

ctest_log="$(mktemp)"
trap 'virgl_stop; xvfb_stop "$build/wineprefix"; rm -f "$ctest_log"' EXIT
xvfb_start || exit 1

results=() minutes=()
overall=0
for driver in "${drivers[@]}"; do
  run_driver "$driver" "$@" || overall=1
done

echo
echo "==================== Mesa driver matrix ($preset) ===================="
for i in "${!drivers[@]}"; do
  printf '  %-10s %-7s %5s min\n' "${drivers[$i]}" "${results[$i]}" "${minutes[$i]}"
done
exit $overall
