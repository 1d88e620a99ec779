#!/usr/bin/env bash
# Whole-run wall time of the column engines, one thread, report to
# /dev/null, background 0.3 0.2 0.2 0.3, median of RUNS runs: the 7-leaf
# caterpillar under enumerate and prune, and the 10-leaf balanced tree
# (9 765 625 columns; hours under enumerate) under prune alone. All
# branches 0.1. Prints a Markdown table.
#
#   bench/engine-speed.sh RUNZELK [RUNS]
set -euo pipefail
runzelk=${1:?usage: engine-speed.sh RUNZELK [RUNS]}
runs=${2:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '%s\n' '((((((L1:0.1,L2:0.1):0.1,L3:0.1):0.1,L4:0.1):0.1,L5:0.1):0.1,L6:0.1):0.1,L7:0.1);' >"$tmp/caterpillar7.nwk"
printf '%s\n' '((((L1:0.1,L2:0.1):0.1,L3:0.1):0.1,(L4:0.1,L5:0.1):0.1):0.1,(((L6:0.1,L7:0.1):0.1,L8:0.1):0.1,(L9:0.1,L10:0.1):0.1):0.1);' >"$tmp/balanced10.nwk"

median() {  # median TREE ENGINE: median wall milliseconds
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    RUNZELK_ENGINE=$2 RUNZELK_THREADS=1 "$runzelk" "$1" 0.3 0.2 0.2 0.3 >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}
seconds() { printf '%d.%03d s' $(($1 / 1000)) $(($1 % 1000)); }

echo "| Tree | Engine | Wall time (median of $runs) |"
echo "|---|---|---|"
enumerate=$(median "$tmp/caterpillar7.nwk" enumerate)
prune=$(median "$tmp/caterpillar7.nwk" prune)
echo "| 7-leaf caterpillar | enumerate | $(seconds "$enumerate") |"
echo "| 7-leaf caterpillar | prune | $(seconds "$prune") ($(( enumerate / (prune > 0 ? prune : 1) ))x faster) |"
echo "| 10-leaf balanced | prune | $(seconds "$(median "$tmp/balanced10.nwk" prune)") |"
