#!/usr/bin/env bash
# zelkscore against PHAST's phyloP per column, one thread each, on trees
# of 30 to 600 leaves. Prints a Markdown table: both programs' whole-run
# wall time and time per column, their ratio, and the growth exponent of
# each program's time per column from one tree to the next.
#
#   bench/phylop.sh [RUNS [COLUMNS]]
#
# Builds zelkscore and simulate_alignment (Release) into build-bench/
# first. Trees: the held-out random trees of bench/trees/ (30, 241 and
# 600 leaves; none tuned the engine), the published 100-species vertebrate
# tree and the 241-mammal tree (247 leaves; for phyloP, which refuses a
# node of three children, its one such node resolved with a branch of
# length 0). Each alignment is bench/simulate_alignment's (F81, background
# 0.3 0.2 0.2 0.3, each species but the reference missing from 30% of the
# 200-column stretches, seed 1) as aligned FASTA, COLUMNS columns (default
# 1000). phyloP runs `--method LRT --wig-scores` with the same F81 model
# as a .mod file. The two programs run in turn, RUNS times (default 3):
# the table gives the medians and the median of the paired ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
columns=${2:-1000}
bg=0.3,0.2,0.2,0.3

command -v phyloP >/dev/null || { echo "phylop.sh: phyloP is not installed (Debian: phast)" >&2; exit 1; }
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRUNZELK_TESTS=OFF >/dev/null
cmake --build build-bench -j8 --target zelkscore simulate_alignment >/dev/null
zelkscore=build-bench/app/zelkscore
simulate=build-bench/bench/simulate_alignment
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# seconds CMD...: wall seconds of one run, output to /dev/null.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>"$tmp/err" || { cat "$tmp/err" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN {printf "%.4f\n", ns / 1e9}'
}

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# shellcheck source=f81-model.sh
. bench/f81-model.sh

echo "One thread each, $columns columns, whole process, median of $runs runs in turn:"
echo
echo '| Tree | Leaves | Present per column | Positions | zelkscore | phyloP LRT | zelkscore per column | phyloP per column | zelkscore / phyloP (paired) | Growth: zelkscore | Growth: phyloP |'
echo '|---|---|---|---|---|---|---|---|---|---|---|'
prev_leaves=
for name in random-30.nwk vertebrates-100.nh random-241.nwk mammals-241.nh random-600.nwk; do
  tree=bench/trees/$name
  leaves=$(($(tr -cd ',' <"$tree" | wc -c) + 1))
  aln=$tmp/$name.fa
  "$simulate" --seed 1 --format fasta "$tree" "$columns" >"$aln"
  # phyloP's tree: the three-way node of the mammal tree resolved.
  sed 's/(Canis_lupus_VD:0.00106,CanFam4:0.00403888,/((Canis_lupus_VD:0.00106,CanFam4:0.00403888):0,/' \
    "$tree" >"$tmp/phylop.nh"
  f81_model "$bg" "$tmp/phylop.nh" >"$tmp/model.mod"
  "$zelkscore" --background "$bg" --threads 1 "$tree" "$aln" >"$tmp/tsv"
  n=$(tail -n +2 "$tmp/tsv" | wc -l)
  present=$(awk -F'\t' 'NR > 1 {s += $4} END {printf "%.0f", s / (NR - 1)}' "$tmp/tsv")
  : >"$tmp/z"; : >"$tmp/p"; : >"$tmp/r"
  for _ in $(seq "$runs"); do
    z=$(seconds "$zelkscore" --background "$bg" --threads 1 "$tree" "$aln")
    p=$(seconds phyloP --method LRT --wig-scores --msa-format FASTA "$tmp/model.mod" "$aln")
    echo "$z" >>"$tmp/z"; echo "$p" >>"$tmp/p"
    awk -v z="$z" -v p="$p" 'BEGIN {print z / p}' >>"$tmp/r"
  done
  zw=$(median <"$tmp/z"); pw=$(median <"$tmp/p"); ratio=$(median <"$tmp/r")
  zc=$(awk -v w="$zw" -v n="$n" 'BEGIN {print w / n}')
  pc=$(awk -v w="$pw" -v n="$n" 'BEGIN {print w / n}')
  growth() {  # exponent of per-column time from the previous tree
    if [ -z "$prev_leaves" ]; then echo -; return; fi
    awk -v a="$1" -v b="$2" -v m="$prev_leaves" -v l="$leaves" \
      'BEGIN {if (l == m) print "-"; else printf "%.2f\n", log(b / a) / log(l / m)}'
  }
  gz=$(growth "${prev_zc:-0}" "$zc"); gp=$(growth "${prev_pc:-0}" "$pc")
  # The mammal tree is measured beside the random 241-leaf one, not after.
  [ "$name" != mammals-241.nh ] || { gz=-; gp=-; }
  awk -v name="$name" -v l="$leaves" -v pr="$present" -v n="$n" -v zw="$zw" -v pw="$pw" \
    -v zc="$zc" -v pc="$pc" -v r="$ratio" -v gz="$gz" -v gp="$gp" 'BEGIN {
      printf "| %s | %d | %s | %d | %.3f s | %.3f s | %.3f ms | %.3f ms | %.2f | %s | %s |\n",
        name, l, pr, n, zw, pw, 1000 * zc, 1000 * pc, r, gz, gp}'
  if [ "$name" != mammals-241.nh ]; then
    prev_leaves=$leaves; prev_zc=$zc; prev_pc=$pc
    first_leaves=${first_leaves:-$leaves}; first_zc=${first_zc:-$zc}; first_pc=${first_pc:-$pc}
  fi
done
echo
awk -v a="$first_zc" -v b="$prev_zc" -v c="$first_pc" -v d="$prev_pc" -v m="$first_leaves" -v l="$prev_leaves" 'BEGIN {
  printf "Growth of the time per column from %d to %d leaves (random trees and the vertebrates): zelkscore leaves^%.2f, phyloP leaves^%.2f.\n",
    m, l, log(b / a) / log(l / m), log(d / c) / log(l / m)}'
