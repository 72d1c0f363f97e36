#!/usr/bin/env bash
# Whether each named seed of the fuzz corpus still reaches the code it is
# named for. A change of how the target reads its input makes old inputs
# make other calls, and nothing else would tell.
#
#   tools/check-seeds.sh [NAME...]            each named seed (default: all)
#   tools/check-seeds.sh --find DIR [NAME...] which inputs of DIR reach the
#                                             code of each NAME, smallest first
#   tools/check-seeds.sh --keep INPUT NAME    makes INPUT the seed NAME, cut
#                                             to the fewest bytes that still
#                                             reach its code
#
# The list is tests/robustness/fuzz/named-seeds.txt, one target a line,
# fields separated by tabs (a seed on several lines must reach each):
#   NAME  FILE  LINE-TEXT                      the line must run, or
#   NAME  FILE  LINE-TEXT  CONDITION  true|false
#                                              the condition that starts where
#                                              CONDITION starts on that line
#                                              must come out so at least once
# LINE-TEXT picks the first line of FILE that contains it. Each input is
# replayed alone on the coverage build (as tools/coverage.sh replays the
# whole corpus) and llvm-cov's line and branch counts are read; a seed's
# counts stay in build/coverage/seeds/NAME.txt. Exits 1 when a seed misses.
set -euo pipefail
cd "$(dirname "$0")/.."
list=tests/robustness/fuzz/named-seeds.txt
seeds=tests/robustness/fuzz/corpus
out=build/coverage/seeds
binary=build/robustness/tests/robustness/kelvane-fuzz-coverage

find_dir=""
keep=""
if [ "${1:-}" = "--find" ]; then
  find_dir="$2"
  shift 2
elif [ "${1:-}" = "--keep" ]; then
  keep="$2"
  shift 1
  set -- "$2"
fi

# CTest's run (fuzz.named-seeds) comes after the preset's build.
if [ -z "${KELVANE_CHECK_SEEDS_BUILT:-}" ]; then
  cmake --preset robustness >/dev/null
  cmake --build --preset robustness --target kelvane-fuzz-coverage -j2 >/dev/null
fi
mkdir -p "$out"

# The targets as NAME FILE LINE COLUMN OUTCOME (column 0 and outcome "line"
# for a line), one a line, for the names asked.
targets="$out/targets"
: >"$targets"
while IFS=$'\t' read -r name file text condition outcome; do
  case "$name" in '' | '#'*) continue ;; esac
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qxF -- "$name"; then continue; fi
  line="$(grep -nF -- "$text" "$file" | head -1 | cut -d: -f1)"
  if [ -z "$line" ]; then
    echo "check-seeds.sh: no line of $file holds '$text' (seed $name)" >&2
    exit 2
  fi
  column=0
  if [ -n "${condition:-}" ]; then
    column="$(sed -n "${line}p" "$file" | awk -v c="$condition" '{ print index($0, c) }')"
  fi
  printf '%s %s %s %s %s\n' "$name" "$file" "$line" "$column" "${outcome:-line}" >>"$targets"
done <"$list"
[ -s "$targets" ] || { echo "check-seeds.sh: no such seed in $list" >&2; exit 2; }
files="$(awk '{ print $2 }' "$targets" | sort -u)"

# Replays INPUT alone and writes llvm-cov's counts for the targets' files.
counts() {
  LLVM_PROFILE_FILE="$out/replay.profraw" "$binary" "$1" >"$out/replay.log" 2>&1 || {
    echo "check-seeds.sh: $1 fails the target (see $out/replay.log)" >&2
    return 1
  }
  llvm-profdata merge -sparse "$out/replay.profraw" -o "$out/replay.profdata"
  # With one file, llvm-cov leaves out the line that names it.
  { [ "$(echo "$files" | wc -l)" -gt 1 ] || echo "$files:"
    # shellcheck disable=SC2086
    llvm-cov show "$binary" -instr-profile="$out/replay.profdata" -show-branches=count $files |
      sed "s|^$PWD/||"; } >"$2"
}

# Prints "reaches" or "MISSES" with each target of the names in the counts.
judge() {
  awk -v names="$2" '
    NR == FNR { n = split(names, want, " "); for (i = 1; i <= n; ++i) asked[want[i]] = 1
                if ($1 in asked) target[++targets] = $0; next }
    /^[^ |].*:$/ { file = substr($0, 1, length($0) - 1); next }
    $0 ~ /^ *[0-9]+\|/ { split($0, f, "|"); gsub(/ /, "", f[2]); lines[file ":" f[1] + 0] = f[2]; next }
    /Branch \(/ { match($0, /\([0-9]+:[0-9]+\)/); at = substr($0, RSTART + 1, RLENGTH - 2)
                  yes = $0; sub(/.*True: /, "", yes); sub(/,.*/, "", yes)
                  no = $0; sub(/.*False: /, "", no); sub(/\].*/, "", no)
                  if (!((file ":" at ":true") in branch)) { branch[file ":" at ":true"] = yes
                                                             branch[file ":" at ":false"] = no } }
    END {
      for (i = 1; i <= targets; ++i) {
        split(target[i], t, " ")
        if (t[5] == "line") { count = lines[t[2] ":" t[3]]; what = "line " t[2] ":" t[3] }
        else { count = branch[t[2] ":" t[3] ":" t[4] ":" t[5]]
               what = "condition " t[2] ":" t[3] ":" t[4] " " t[5] }
        print (count != "" && count != "0" ? "reaches" : "MISSES ") "  " t[1] ": " what \
              " (" (count == "" ? "no count" : count) ")"
      }
    }' "$targets" "$1"
}

names="$(awk '{ print $1 }' "$targets" | uniq | paste -sd ' ')"

if [ -n "$find_dir" ]; then
  found="$out/found"
  : >"$found"
  for input in "$find_dir"/*; do
    counts "$input" "$out/input.txt" || continue
    judge "$out/input.txt" "$names" |
      awk -v input="$input" -v size="$(stat -c %s "$input")" '
        { name = $2; sub(/:$/, "", name); if ($1 == "MISSES") miss[name] = 1; seen[name] = 1 }
        END { for (name in seen) if (!(name in miss)) print name, size, input }' >>"$found"
  done
  for name in $names; do
    echo "$name:"
    awk -v n="$name" '$1 == n { print "  " $2 " bytes  " $3 }' "$found" | sort -n -k1 | head -5
  done
  exit 0
fi

# Cuts the input by removing ever shorter stretches of it (from half of it
# down to a byte) while the rest still reaches the code and passes the target.
if [ -n "$keep" ]; then
  best="$out/keep.best"
  cp "$keep" "$best"
  reaches() { counts "$1" "$out/keep.txt" 2>/dev/null && ! judge "$out/keep.txt" "$names" | grep -q '^MISSES'; }
  reaches "$best" || { echo "check-seeds.sh: $keep does not reach the code of $names" >&2; exit 1; }
  size="$(stat -c %s "$best")"
  chunk=$(((size + 1) / 2))
  while [ "$chunk" -ge 1 ]; do
    at=0
    while [ "$at" -lt "$(stat -c %s "$best")" ]; do
      { head -c "$at" "$best"; tail -c +"$((at + chunk + 1))" "$best"; } >"$out/keep.try"
      if reaches "$out/keep.try"; then cp "$out/keep.try" "$best"; else at=$((at + chunk)); fi
    done
    chunk=$((chunk / 2))
  done
  cp "$best" "$seeds/$names"
  echo "check-seeds.sh: $seeds/$names, $(stat -c %s "$best") of $size bytes"
  exit 0
fi

missed=0
for name in $names; do
  if [ ! -f "$seeds/$name" ]; then
    echo "MISSES   $name: no such file in $seeds"
    missed=$((missed + 1))
    continue
  fi
  if ! counts "$seeds/$name" "$out/$name.txt"; then
    missed=$((missed + 1))
    continue
  fi
  judge "$out/$name.txt" "$name" | tee "$out/verdict"
  grep -q '^MISSES' "$out/verdict" && missed=$((missed + 1))
done
echo "check-seeds.sh: $(($(echo "$names" | wc -w) - missed)) of $(echo "$names" | wc -w) named seeds reach their code"
[ "$missed" -eq 0 ]
