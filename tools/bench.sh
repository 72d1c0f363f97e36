#!/usr/bin/env bash
# Measures what the companion costs the host and prints the tables:
#   - kelvane-bench.exe under Wine with Mesa llvmpipe: microseconds per batch
#     for four drawing variants, and per KelvaneOpenGL_OnFrame call;
#   - the native build against the stand-in platform under callgrind:
#     instructions of the companion's own code per DrawBatch and per OnFrame.
# Results, the CSV and a chart go to build/bench/.
#
#   bash tools/bench.sh [--rounds N] [--frame-seconds S]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="$root/build/bench"
mkdir -p "$out"

bash tools/setup.sh
source tools/lib/wine.sh
preset="$(wine_test_preset)"  # 64-bit programs where 32-bit ones cannot run
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target KelvaneOpenGL kelvane-bench -j2 >/dev/null
cmake --preset native >/dev/null
cmake --build --preset native --target kelvane-instructions -j2 >/dev/null

source tools/lib/xvfb.sh
prefix="$root/build/$preset/wineprefix"
trap 'xvfb_stop "$prefix"' EXIT
xvfb_start
bash tools/wine-run.sh --prefix "$prefix" --init
(cd "$out" && bash "$root/tools/wine-run.sh" --prefix "$prefix" --sandbox "$out/sandbox" \
  "$root/build/$preset/kelvane-bench.exe" --csv bench.csv "$@") | tr -d '\r' | tee "$out/bench.md"

# Instructions per call of the companion's own code (functions defined in
# src/, which callgrind_annotate names by a path relative to the current
# folder or by the full one), from the difference of two runs so that
# one-time work drops out.
own_instructions() {  # export calls contexts
  local export="$1" calls="$2" contexts="$3" file="$out/callgrind.$1.$2.$3"
  valgrind --tool=callgrind --callgrind-out-file="$file" --toggle-collect="$export" \
    build/native/kelvane-instructions "$calls" "$contexts" >/dev/null 2>&1
  # From /, so that callgrind_annotate keeps the absolute paths (it shortens
  # those below the current folder, which would hide "$root/src/").
  (cd / && callgrind_annotate --inclusive=no --auto=no --threshold=100 "$file") |
    awk -v src="$root/src/" 'index($0, src) { gsub(",", "", $1); sum += $1 } END { print sum + 0 }'
}
{
  echo
  echo "## Instructions of the companion's own code per call (native, stand-in platform, callgrind)"
  echo
  echo "| export | one context | two taking turns every frame |"
  echo "|---|---:|---:|"
  for export in KelvaneOpenGL_DrawBatch KelvaneOpenGL_OnFrame; do
    row="| $export |"
    for contexts in 1 2; do
      a=$(own_instructions "$export" 1000 "$contexts")
      b=$(own_instructions "$export" 2000 "$contexts")
      row="$row $(( (b - a) / 1000 )) |"
    done
    echo "$row"
  done
  string=$(build/native/kelvane-instructions 1 | sed -n 's/.*string of \([0-9]*\) bytes at \([0-9]*\) .*/\1 bytes, \2 bytes past a 128-byte boundary/p')
  echo
  echo "OnFrame runs against an extension string of $string."
} | tee -a "$out/bench.md"

gnuplot <<GNUPLOT
set terminal pngcairo size 1100,480 font ",10"
set output "$out/batch-cost.png"
set datafile separator ","
set logscale xy
set grid
set key top left
set xlabel "vertices per batch"
set ylabel "microseconds per batch (median)"
set multiplot layout 1,2
do for [t=0:1] {
  set title (t == 0 ? "untextured" : "textured")
  plot for [v in "companion legacy floor reupload"] \
    sprintf("< awk -F, '\$1 == \"batch\" && \$2 == \"%s\" && \$3 == %d' $out/bench.csv", v, t) \
    using 4:5 with linespoints title v
}
unset multiplot
GNUPLOT
echo
echo "chart: $out/batch-cost.png"
