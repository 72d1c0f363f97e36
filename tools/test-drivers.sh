#!/usr/bin/env bash
# Runs the Windows test bed once per Mesa driver: ctest preset windows-x86
# without the checks of the DLL file (label artifact, driver-independent),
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
# A suite that skips itself fails its driver's run.
# Exits non-zero when a run failed or a driver name is unknown.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/lib/xvfb.sh"
source "$root/tools/lib/virgl.sh"
build="$root/build/windows-x86"

kAllDrivers=(llvmpipe softpipe zink virpipe)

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
  echo "test-drivers: no build in $build (cmake --preset windows-x86 && cmake --build --preset windows-x86)" >&2
  exit 2
fi

# Wine runs the 32-bit test programs as 32-bit Linux processes; a kernel
# without IA-32 emulation refuses them, and every suite would fail alike.
if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  echo "test-drivers: this machine cannot run 32-bit programs (no IA-32 emulation in the kernel), so Wine cannot run the Windows test bed here" >&2
  exit 1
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
      "${settings[@]}" ctest --preset windows-x86 -LE artifact --no-tests=error "$@" | tee "$ctest_log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    # Every driver here is a software renderer that each suite expects; a
    # suite that skipped itself left this driver untested, which ctest alone
    # would let pass.
    if grep -q '(Skipped)$' "$ctest_log"; then
      echo "test-drivers: suites skipped themselves on $driver (listed above)" >&2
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
echo "==================== Mesa driver matrix ===================="
for i in "${!drivers[@]}"; do
  printf '  %-10s %-7s %5s min\n' "${drivers[$i]}" "${results[$i]}" "${minutes[$i]}"
done
exit $overall
