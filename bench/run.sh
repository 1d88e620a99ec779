#!/usr/bin/env bash
# The reference scorer against the enumerate engine: whole-process wall
# time (median of RUNS runs) and peak memory, background 0.3 0.2 0.2 0.3,
# report to /dev/null, on the trees in bench/trees/; then the 7-leaf tree
# on 1 and on every available core. Prints a Markdown table.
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

# measure N OUT ENV...: runs runZelk N times with the given environment on
# $tree, keeping the last report in OUT; sets $wall (median seconds) and
# $peak (median peak resident set, MB).
measure() {
  local n=$1 out=$2
  shift 2
  : >"$tmp/times"
  for _ in $(seq "$n"); do
    env "$@" /usr/bin/time -f '%e %M' -o "$tmp/one" \
      "$runzelk" "$tree" "${bg[@]}" >"$out" 2>/dev/null
    cat "$tmp/one" >>"$tmp/times"
  done
  wall=$(sort -n -k1,1 "$tmp/times" | awk '{w[NR]=$1} END {print w[int((NR+1)/2)]}')
  peak=$(sort -n -k2,2 "$tmp/times" | awk '{m[NR]=$2} END {printf "%.1f", m[int((NR+1)/2)]/1024}')
}

cores=$(nproc)
echo "Machine: $cores cores; $(uname -m); runs per figure: $runs (reference on 7 and 10 leaves: 1)"
echo
echo "| Tree | Columns | Reference wall | Reference peak | Enumerate wall | Enumerate peak | Speed-up | Same bytes |"
echo "|---|---|---|---|---|---|---|---|"
for name in balanced-6 caterpillar-6 caterpillar-7 star-10; do
  tree=bench/trees/$name.nwk
  leaves=$(grep -o '[A-Za-z]' "$tree" | wc -l)
  measure "$runs" "$tmp/fast.report" RUNZELK_THREADS=1
  fastwall=$wall fastpeak=$peak
  refwall=- refpeak=- ratio=- same=-
  slow=no
  case $name in caterpillar-7|star-10) slow=yes ;; esac
  if [ "$slow" = no ] || [ "${BENCH_SLOW:-0}" = 1 ]; then
    refruns=$runs
    [ "$slow" = yes ] && refruns=1
    measure "$refruns" "$tmp/reference.report" RUNZELK_ENGINE=reference
    refwall=$wall refpeak=$peak
    ratio=$(awk -v r="$refwall" -v f="$fastwall" 'BEGIN {if (f > 0) printf "%.0fx", r / f; else print "-"}')
    same=no
    cmp -s "$tmp/fast.report" "$tmp/reference.report" && same=yes
  fi
  columns=$(awk -v l="$leaves" 'BEGIN {printf "%d", 5 ^ l}')
  echo "| $name | $columns | ${refwall} s | ${refpeak} MB | ${fastwall} s | ${fastpeak} MB | $ratio | $same |"
done

echo
echo "| caterpillar-7, threads | Wall | Speed-up | Per thread |"
echo "|---|---|---|---|"
tree=bench/trees/caterpillar-7.nwk
measure "$runs" "$tmp/one-thread.report" RUNZELK_THREADS=1
single=$wall
for threads in 1 2 "$cores"; do
  measure "$runs" "$tmp/threads.report" RUNZELK_THREADS="$threads"
  cmp -s "$tmp/threads.report" "$tmp/one-thread.report" || echo "report differs with $threads threads" >&2
  awk -v t="$threads" -v s="$single" -v w="$wall" \
    'BEGIN {printf "| %d | %s s | %.2fx | %.2f |\n", t, w, s / w, s / w / t}'
done
