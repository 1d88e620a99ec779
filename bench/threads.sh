#!/usr/bin/env bash
# How the wall time falls with threads (1, 2, 4, 8 and every available
# core): runZelk's enumerate engine on the 7- and 8-leaf caterpillars, its
# prune engine on the 10-leaf balanced tree (RUNZELK_THREADS), and
# zelkscore on 20 000 simulated columns of the published 100-species tree
# (BENCH_COLUMNS others: a longer run weighs the start-up less)
# (--threads, TSV); background 0.3 0.2 0.2 0.3, output to /dev/null.
# Each figure is the median of RUNS runs; the speed-up is the one-thread
# median over this one. Every count's output is checked against the
# one-thread output (by checksum, from one more run each) unless
# BENCH_CHECK=0.
#
# The last column is what the machine itself gives a core when that many
# are busy: N independent one-thread runs of the same job, started
# together, against one alone (the one-thread median over the median of
# their walls). Per thread can come near it but not above it: it is the
# ceiling that shared caches, memory, power and the host's other guests
# leave, whatever the program does. It is left out for counts above the
# cores, and everywhere with BENCH_MACHINE=0.
# Prints a Markdown table.
#
#   bench/threads.sh [RUNS [BUILD]]
#
# Without BUILD (a build folder holding app/runZelk, app/zelkscore and
# bench/simulate_alignment) it builds them (Release) into build-bench/.
# BENCH_JOBS picks jobs by name (default: all four), e.g.
# BENCH_JOBS="caterpillar-7 vertebrates-100".
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
build=${2:-}
bg=(0.3 0.2 0.2 0.3)
if [ -z "$build" ]; then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRUNZELK_TESTS=OFF >/dev/null
  cmake --build build-bench -j"$(nproc)" --target runZelk zelkscore simulate_alignment >/dev/null
  build=build-bench
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/simulate_alignment" --seed 1 --background 0.3,0.2,0.2,0.3 \
  bench/trees/vertebrates-100.nh "${BENCH_COLUMNS:-20000}" >"$tmp/vertebrates-100.maf"

# job NAME THREADS OUT: runs job NAME once on THREADS threads, its output
# to OUT.
job() {
  case $1 in
    vertebrates-100)
      "$build/app/zelkscore" -b 0.3,0.2,0.2,0.3 -t "$2" -o "$3" \
        bench/trees/vertebrates-100.nh "$tmp/vertebrates-100.maf" 2>/dev/null ;;
    balanced-10)
      RUNZELK_ENGINE=prune RUNZELK_THREADS=$2 "$build/app/runZelk" \
        bench/trees/$1.nwk "${bg[@]}" >"$3" 2>/dev/null ;;
    *)
      RUNZELK_ENGINE=enumerate RUNZELK_THREADS=$2 "$build/app/runZelk" \
        bench/trees/$1.nwk "${bg[@]}" >"$3" 2>/dev/null ;;
  esac
}

engine() {
  case $1 in
    vertebrates-100) echo "zelkscore prune" ;;
    balanced-10) echo prune ;;
    *) echo enumerate ;;
  esac
}

# seconds NAME THREADS [OUT]: one run's wall time, to the microsecond.
seconds() {
  local start end
  start=$(date +%s%N)
  job "$1" "$2" "${3:-/dev/null}"
  end=$(date +%s%N)
  awk -v n=$(( (end - start) / 1000 )) 'BEGIN {printf "%.6f\n", n / 1e6}'
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# wall NAME THREADS: the median of RUNS runs.
wall() {
  for _ in $(seq "$runs"); do seconds "$1" "$2"; done | median
}

# together NAME N: N one-thread runs started at once; the median of their
# walls, over RUNS such rounds (the median of the rounds' medians).
together() {
  for _ in $(seq "$runs"); do
    for k in $(seq "$2"); do seconds "$1" 1 >"$tmp/wall.$k" & done
    wait
    cat "$tmp"/wall.* | median
    rm -f "$tmp"/wall.*
  done | median
}

checksum() { job "$1" "$2" "$tmp/check"; cksum <"$tmp/check"; }

cores=$(nproc)
echo "$(date -u +%Y-%m-%d), $cores cores, $runs runs per figure: bench/threads.sh $runs"
echo
echo "| Job | Engine | Threads | Wall | Speed-up | Per thread | Same bytes | Machine's share a core |"
echo "|---|---|---|---|---|---|---|---|"
for name in ${BENCH_JOBS:-caterpillar-7 caterpillar-8 balanced-10 vertebrates-100}; do
  single=
  reference=
  for threads in $(printf '%s\n' 1 2 4 8 "$cores" | sort -n -u); do
    time=$(wall "$name" "$threads")
    [ -z "$single" ] && single=$time
    same=-
    if [ "${BENCH_CHECK:-1}" != 0 ]; then
      sum=$(checksum "$name" "$threads")
      [ -z "$reference" ] && reference=$sum
      same=no
      [ "$sum" = "$reference" ] && same=yes
    fi
    share=-
    if [ "${BENCH_MACHINE:-1}" != 0 ] && [ "$threads" -gt 1 ] && [ "$threads" -le "$cores" ]; then
      share=$(awk -v s="$single" -v t="$(together "$name" "$threads")" 'BEGIN {printf "%.2f", s / t}')
    fi
    awk -v n="$name" -v e="$(engine "$name")" -v t="$threads" -v s="$single" -v w="$time" \
      -v same="$same" -v share="$share" \
      'BEGIN {printf "| %s | %s | %d | %.3f s | %.2fx | %.2f | %s | %s |\n", n, e, t, w, s / w, s / w / t, same, share}'
  done
done
