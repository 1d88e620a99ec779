#!/usr/bin/env bash
# The reference scorer against the enumerate engine: whole-process wall
# time and peak memory, background 0.3 0.2 0.2 0.3 (reports to files where
# they are compared, to /dev/null elsewhere), on the trees in
# bench/trees/ (bench/threads.sh has the threads table).
# Prints Markdown tables. On the 6-leaf trees the two engines run in turn,
# RUNS times each, and the speed-up is the median of the RUNS ratios;
# elsewhere figures are medians of RUNS runs.
#
#   bench/run.sh [RUNS]
#
# Builds runZelk (Release) into build-bench/ first. The reference takes
# minutes on the 7-leaf and 10-leaf trees; it runs on them once, and only
# with BENCH_SLOW=1. Each fast report is compared byte for byte with the
# reference's where both ran.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
bg=(0.3 0.2 0.2 0.3)

if [ ! -x /usr/bin/time ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y time
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRUNZELK_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null
runzelk=build-bench/app/runZelk
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# once OUT ENV...: runs runZelk once with the given environment on $tree,
# the report to OUT; appends "wall-seconds peak-KB" to $tmp/times. Wall
# time is taken to the microsecond around the process (/usr/bin/time's
# own figure has 10 ms steps), peak memory from /usr/bin/time.
once() {
  local out=$1
  shift
  local start end
  start=$(date +%s%N)
  env "$@" /usr/bin/time -f '%M' -o "$tmp/one" \
    "$runzelk" "$tree" "${bg[@]}" >"$out" 2>/dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$tmp/one")" |
    awk '{printf "%.6f %s\n", $1 / 1e6, $2}' >>"$tmp/times"
}

# median FILE COLUMN: the median of a column of numbers.
median() {
  sort -n -k"$2,$2" "$1" | awk -v c="$2" '{v[NR]=$c} END {print v[int((NR+1)/2)]}'
}

# measure N OUT ENV...: runs runZelk N times with the given environment on
# $tree, keeping the last report in OUT; sets $wall (median seconds) and
# $peak (median peak resident set, MB).
measure() {
  local n=$1 out=$2
  shift 2
  : >"$tmp/times"
  for _ in $(seq "$n"); do once "$out" "$@"; done
  wall=$(median "$tmp/times" 1 | awk '{printf "%.3f", $1}')
  peak=$(median "$tmp/times" 2 | awk '{printf "%.1f", $1 / 1024}')
}

# pair N: the enumerate engine and the reference on $tree in turn, N times
# each (so that the machine's load falls on both alike); sets fast_wall,
# fast_peak, ref_wall, ref_peak and ratio (the median of the N ratios of
# reference to enumerate wall time), reports in $tmp/*.report.
pair() {
  local n=$1
  : >"$tmp/pairs"
  for _ in $(seq "$n"); do
    : >"$tmp/times"
    once "$tmp/fast.report" RUNZELK_THREADS=1
    once "$tmp/reference.report" RUNZELK_ENGINE=reference
    paste -d' ' - - <"$tmp/times" >>"$tmp/pairs"
  done
  fast_wall=$(median "$tmp/pairs" 1 | awk '{printf "%.3f", $1}')
  fast_peak=$(median "$tmp/pairs" 2 | awk '{printf "%.1f", $1 / 1024}')
  ref_wall=$(median "$tmp/pairs" 3 | awk '{printf "%.3f", $1}')
  ref_peak=$(median "$tmp/pairs" 4 | awk '{printf "%.1f", $1 / 1024}')
  awk '{print $3 / $1}' "$tmp/pairs" >"$tmp/ratios"
  ratio=$(median "$tmp/ratios" 1 | awk '{printf "%.0fx", $1}')
}

cores=$(nproc)
echo "Machine: $cores cores; $(uname -m); runs per figure: $runs (reference on 7 and 10 leaves: 1)"
echo
echo "| Tree | Columns | Reference wall | Reference peak | Enumerate wall | Enumerate peak | Speed-up | Same bytes |"
echo "|---|---|---|---|---|---|---|---|"
for name in balanced-6 caterpillar-6 caterpillar-7 star-10; do
  tree=bench/trees/$name.nwk
  leaves=$(grep -o '[A-Za-z]' "$tree" | wc -l)
  ref_wall=- ref_peak=- ratio=- same=-
  slow=no
  case $name in caterpillar-7|star-10) slow=yes ;; esac
  if [ "$slow" = no ]; then
    pair "$runs"
  else
    # Ten million lines would go to a file only to be thrown away: unless
    # the reference runs too, the report goes to /dev/null.
    out=/dev/null
    [ "${BENCH_SLOW:-0}" = 1 ] && out=$tmp/fast.report
    measure "$runs" "$out" RUNZELK_THREADS=1
    fast_wall=$wall fast_peak=$peak
    if [ "${BENCH_SLOW:-0}" = 1 ]; then
      measure 1 "$tmp/reference.report" RUNZELK_ENGINE=reference
      ref_wall=$wall ref_peak=$peak
      ratio=$(awk -v r="$ref_wall" -v f="$fast_wall" 'BEGIN {if (f > 0) printf "%.0fx", r / f; else print "-"}')
    fi
  fi
  if [ "$ref_wall" != - ]; then
    same=no
    cmp -s "$tmp/fast.report" "$tmp/reference.report" && same=yes
  fi
  columns=$(awk -v l="$leaves" 'BEGIN {printf "%d", 5 ^ l}')
  echo "| $name | $columns | ${ref_wall} s | ${ref_peak} MB | ${fast_wall} s | ${fast_peak} MB | $ratio | $same |"
done

