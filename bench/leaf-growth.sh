#!/usr/bin/env bash
# How runZelk's run time grows with the number of leaves: whole-process
# wall time, median of RUNS runs, on primate trees of 4 to 8 leaves cut
# from the published 100-vertebrate tree, background 0.3 0.2 0.2 0.3,
# report to /dev/null. Prints a Markdown table.
#
#   bench/leaf-growth.sh RUNZELK [MAXLEAVES [RUNS]]
#
# MAXLEAVES (default 8) stops early: with the reference scorer 7 leaves
# take minutes and 8 leaves hours. Environment variables such as the
# engine and thread settings are passed through to runZelk.
set -euo pipefail
runzelk=${1:?usage: leaf-growth.sh RUNZELK [MAXLEAVES [RUNS]]}
max_leaves=${2:-8}
runs=${3:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

trees=(
  [4]='(((hg38:0.00655,panTro4:0.00684):0.00422,gorGor3:0.008964):0.009693,ponAbe2:0.01894);'
  [5]='((((hg38:0.00655,panTro4:0.00684):0.00422,gorGor3:0.008964):0.009693,ponAbe2:0.01894):0.003471,nomLeu3:0.02227);'
  [6]='(((((hg38:0.00655,panTro4:0.00684):0.00422,gorGor3:0.008964):0.009693,ponAbe2:0.01894):0.003471,nomLeu3:0.02227):0.01204,rheMac3:0.043601);'
  [7]='((((((hg38:0.00655,panTro4:0.00684):0.00422,gorGor3:0.008964):0.009693,ponAbe2:0.01894):0.003471,nomLeu3:0.02227):0.01204,rheMac3:0.043601):0.02183,calJac3:0.04965);'
  [8]='((((((hg38:0.00655,panTro4:0.00684):0.00422,gorGor3:0.008964):0.009693,ponAbe2:0.01894):0.003471,nomLeu3:0.02227):0.01204,rheMac3:0.043601):0.02183,(calJac3:0.03,saiBol1:0.01035):0.01965);'
)

echo "| Leaves | Columns | Wall time (median of $runs) |"
echo "|---|---|---|"
for leaves in $(seq 4 "$max_leaves"); do
  printf '%s\n' "${trees[$leaves]}" >"$tmp/tree.nwk"
  times=()
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$runzelk" "$tmp/tree.nwk" 0.3 0.2 0.2 0.3 >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000000 )))
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  printf '| %d | %d | %d.%03d s |\n' "$leaves" $((5 ** leaves)) $((median / 1000)) $((median % 1000))
done
