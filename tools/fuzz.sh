#!/usr/bin/env bash
# Longer runs of the exports' fuzz target than the test command's minute.
#
#   tools/fuzz.sh [SECONDS]    fuzz for SECONDS (default 3600) at low priority
#   tools/fuzz.sh --seeds      rebuild the repository's seed corpus: its named
#                              inputs, and the fewest inputs from the long runs
#                              that reach the rest of the code they reach
#                              (tools/check-seeds.sh says whether the named
#                              inputs still reach their code)
#
# The long runs use one worker per core (KELVANE_FUZZ_WORKERS sets another
# number), keep their inputs in build/robustness/fuzz-long (reused by the
# next run) and write any failing input to build/robustness/fuzz-findings/;
# reproduce one with
#   build/robustness/tests/robustness/kelvane-fuzz-exports <input file>
# The lines printed give each worker's executions
# (stat::number_of_executed_units) and coverage reached (cov: edges, ft:
# features), then the executions of all workers.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset robustness >/dev/null
cmake --build --preset robustness -j2 >/dev/null

fuzzer=build/robustness/tests/robustness/kelvane-fuzz-exports
seeds=tests/robustness/fuzz/corpus
long=build/robustness/fuzz-long
findings=build/robustness/fuzz-findings
mkdir -p "$long" "$findings"

if [ "${1:-}" = "--seeds" ]; then
  # The named inputs (regressions, inputs aimed at one branch) stay; the
  # others are chosen anew from the seeds and the long runs, edges only (no
  # hit counts): fewer inputs for the same code reached.
  fresh="$(mktemp -d)"
  find "$seeds" -type f -regextype posix-basic ! -regex '.*/[0-9a-f]\{40\}' -exec cp {} "$fresh"/ \;
  "$fuzzer" -merge=1 -use_counters=0 "$fresh" "$seeds" "$long"
  rm -f "$seeds"/*
  cp "$fresh"/* "$seeds"/
  rm -rf "$fresh"
  echo "fuzz.sh: $(ls "$seeds" | wc -l) seed inputs in $seeds"
  exit 0
fi

seconds="${1:-3600}"
root="$PWD"
nice -n 10 bash tests/robustness/fuzz/run-workers.sh build/robustness/fuzz-long-workers \
  "$root/$fuzzer" \
  -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
  -dict="$root/tests/robustness/fuzz/exports.dict" -artifact_prefix="$root/$findings/" \
  "$root/$long" "$root/$seeds"
