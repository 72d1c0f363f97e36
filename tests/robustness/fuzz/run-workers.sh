#!/usr/bin/env bash
# Runs the fuzz target as one libFuzzer worker per core on one shared corpus
# (libFuzzer's -jobs and -workers: each worker picks up what the others
# found), then prints each worker's closing lines and the executions of all
# of them together.
#
#   run-workers.sh LOG_DIR FUZZER [libFuzzer arguments, paths absolute]
#
# KELVANE_FUZZ_WORKERS sets the number of workers (default: the cores).
# Exits non-zero when a worker failed, after printing that worker's log.
set -uo pipefail
logs="$1"
fuzzer="$2"
shift 2
workers="${KELVANE_FUZZ_WORKERS:-$(nproc)}"

rm -rf "$logs"
mkdir -p "$logs"
# libFuzzer writes each worker's output to fuzz-N.log in the current folder.
cd "$logs" || exit 1
"$fuzzer" -jobs="$workers" -workers="$workers" "$@" >workers.log 2>&1
status=$?

shopt -s nullglob
worker_logs=(fuzz-*.log)
[ ${#worker_logs[@]} -gt 0 ] || { cat workers.log; status=1; }
total=0
for log in "${worker_logs[@]}"; do
  executions="$(sed -n 's/^stat::number_of_executed_units: //p' "$log")"
  if [ -z "$executions" ] ||
     grep -qE '^==[0-9]+==ERROR|^SUMMARY: |deadly signal|^INFO: a leak' "$log"; then
    status=1
    echo "=== $log (failed) ==="
    cat "$log"
    continue
  fi
  echo "=== $log ==="
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::' "$log"
  total=$((total + executions))
done
echo "fuzz: $total executions by $workers workers"
exit $status
