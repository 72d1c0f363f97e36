#!/usr/bin/env bash
# Line and branch coverage of the companion's sources (src/) reached by the
# fuzz target's seed corpus: the corpus is replayed once on a build whose
# library alone is instrumented (clang source-based coverage), and llvm-cov
# prints one row per file, then the functions the corpus never runs.
# The profile and the report stay in build/coverage/.
#
#   tools/coverage.sh [CORPUS_DIR]    default: tests/robustness/fuzz/corpus
#   tools/coverage.sh INPUT           one input alone
set -euo pipefail
cd "$(dirname "$0")/.."
corpus="${1:-tests/robustness/fuzz/corpus}"
out=build/coverage
binary=build/robustness/tests/robustness/kelvane-fuzz-coverage

cmake --preset robustness >/dev/null
cmake --build --preset robustness --target kelvane-fuzz-coverage -j2 >/dev/null
rm -rf "$out"
mkdir -p "$out"
LLVM_PROFILE_FILE="$out/replay.profraw" "$binary" -runs=0 "$corpus" >"$out/replay.log" 2>&1
llvm-profdata merge -sparse "$out/replay.profraw" -o "$out/replay.profdata"

echo "Coverage of src/ by $(ls "$corpus" | wc -l) inputs of $corpus"
echo
llvm-cov report "$binary" -instr-profile="$out/replay.profdata" -show-region-summary=false \
  -show-instantiation-summary=false src/ | sed "s|$PWD/||" | tee "$out/report.txt"
echo
echo "Functions never run:"
llvm-cov report "$binary" -instr-profile="$out/replay.profdata" -Xdemangler=c++filt \
  -show-functions src/ |
  awk '/^File / { file = $2 }
       $1 != "TOTAL" && NF >= 10 && $(NF - 8) ~ /^[0-9]+$/ && $(NF - 8) == $(NF - 7) && $(NF - 8) > 0 {
         name = $0; sub(/ +[0-9]+ +[0-9]+ +[0-9.]+%.*$/, "", name); print "  " file " " name }' |
  sed "s|$PWD/||; s|'||g" | tee "$out/never-run.txt"
