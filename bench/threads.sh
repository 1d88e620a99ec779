#!/usr/bin/env bash
# How the report's wall time falls with threads (RUNZELK_THREADS 1, 2, 4, 8
# and every available core): the enumerate engine on the 7- and 8-leaf
# caterpillars, the prune engine on the 10-leaf balanced tree, background
# 0.3 0.2 0.2 0.3, report to /dev/null. Each figure is the median of RUNS
# runs; the speed-up is the one-thread median over this one. Every count's
# report is checked against the one-thread report (by checksum, from one
# more run each, piped) unless BENCH_CHECK=0. Prints a Markdown table.
#
#   bench/threads.sh [RUNS [RUNZELK]]
#
# Without RUNZELK it builds runZelk (Release) into build-bench/ first.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
runzelk=${2:-}
bg=(0.3 0.2 0.2 0.3)
if [ -z "$runzelk" ]; then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRUNZELK_TESTS=OFF >/dev/null
  cmake --build build-bench -j"$(nproc)" >/dev/null
  runzelk=build-bench/app/runZelk
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# seconds ENGINE THREADS TREE: one run's wall time, to the microsecond.
seconds() {
  local start end
  start=$(date +%s%N)
  RUNZELK_ENGINE=$1 RUNZELK_THREADS=$2 "$runzelk" "$3" "${bg[@]}" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v n=$(( (end - start) / 1000 )) 'BEGIN {printf "%.6f\n", n / 1e6}'
}

# median ENGINE THREADS TREE: the median of RUNS runs.
median() {
  for _ in $(seq "$runs"); do seconds "$@"; done |
    sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

# checksum ENGINE THREADS TREE: the report's checksum.
checksum() {
  RUNZELK_ENGINE=$1 RUNZELK_THREADS=$2 "$runzelk" "$3" "${bg[@]}" 2>/dev/null | cksum
}

cores=$(nproc)
echo "$(date -u +%Y-%m-%d), $cores cores, $runs runs per figure: bench/threads.sh $runs"
echo
echo "| Tree | Engine | Threads | Wall | Speed-up | Per thread | Same bytes |"
echo "|---|---|---|---|---|---|---|"
for job in enumerate:caterpillar-7 enumerate:caterpillar-8 prune:balanced-10; do
  engine=${job%%:*}
  name=${job#*:}
  tree=bench/trees/$name.nwk
  single=
  reference=
  for threads in 1 2 4 8 "$cores"; do
    wall=$(median "$engine" "$threads" "$tree")
    [ -z "$single" ] && single=$wall
    same=-
    if [ "${BENCH_CHECK:-1}" != 0 ]; then
      sum=$(checksum "$engine" "$threads" "$tree")
      [ -z "$reference" ] && reference=$sum
      same=no
      [ "$sum" = "$reference" ] && same=yes
    fi
    awk -v n="$name" -v e="$engine" -v t="$threads" -v s="$single" -v w="$wall" -v same="$same" \
      'BEGIN {printf "| %s | %s | %d | %.3f s | %.2fx | %.2f | %s |\n", n, e, t, w, s / w, s / w / t, same}'
  done
done
