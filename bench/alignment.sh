#!/usr/bin/env bash
# zelkscore on simulated alignments: columns per second for each engine and
# thread count, peak memory at two alignment lengths, and PHAST's phyloP
# on the same alignment where it is installed. Prints Markdown tables.
#
#   bench/alignment.sh [RUNS [COLUMNS]]
#
# Builds zelkscore and simulate_alignment (Release) into build-bench/
# first. The alignments (bench/simulate_alignment, seed 1, background
# 0.3 0.2 0.2 0.3) are MAFs on the trees of bench/trees/: the published
# 100-species vertebrate tree and a random 241-leaf tree with COLUMNS
# columns (default 2000), random trees of 10 and 30 leaves and the 6-leaf
# caterpillar with ten times as many (a small tree's run is otherwise
# mostly the process's start); the enumerate engine runs on the 6-leaf
# caterpillar only (every distinct column costs it a block of 5^6). Wall
# times are medians of RUNS runs (default 3), whole process, the TSV to
# /dev/null; peak memory from /usr/bin/time.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=f81-model.sh
. bench/f81-model.sh
runs=${1:-3}
columns=${2:-2000}
bg=0.3,0.2,0.2,0.3
cores=$(nproc)

if [ ! -x /usr/bin/time ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y time
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRUNZELK_TESTS=OFF >/dev/null
cmake --build build-bench -j"$cores" --target zelkscore simulate_alignment >/dev/null
zelkscore=build-bench/app/zelkscore
simulate=build-bench/bench/simulate_alignment
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# timed CMD...: runs CMD once, output to /dev/null; appends "seconds
# peak-KB" to $tmp/times.
timed() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$tmp/one" "$@" >/dev/null 2>"$tmp/err" ||
    { cat "$tmp/err" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(tail -n 1 "$tmp/one")" |
    awk '{printf "%.6f %s\n", $1 / 1e6, $2}' >>"$tmp/times"
}

# measure CMD...: RUNS runs; sets $wall (median s) and $peak (median MB).
measure() {
  : >"$tmp/times"
  for _ in $(seq "$runs"); do timed "$@"; done
  wall=$(sort -n -k1,1 "$tmp/times" | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
  peak=$(sort -n -k2,2 "$tmp/times" | awk '{v[NR]=$2} END {printf "%.1f", v[int((NR+1)/2)] / 1024}')
}

# scored ALIGNMENT TREE: sets $n, the columns a run scores (the TSV's
# lines), and $present, the mean number of leaves present in them.
scored() {
  "$zelkscore" --background "$bg" "$2" "$1" >"$tmp/tsv"
  n=$(grep -vc '^#' "$tmp/tsv")
  present=$(awk -F'\t' '!/^#/ {s += $4; n++} END {printf "%.0f", s / n}' "$tmp/tsv")
}

thread_counts=(1 2 4 8 "$cores")
echo "Columns per second (whole process, median of $runs runs):"
echo
printf '| Tree | Leaves | Columns | Present per column | Engine |'
for t in "${thread_counts[@]}"; do printf ' %s threads |' "$t"; done
printf ' Speed-up on %s |\n|---|---|---|---|---|' "$cores"
for _ in "${thread_counts[@]}"; do printf -- '---|'; done
echo '---|'
long=$((columns * 10))
for row in caterpillar-6.nwk:enumerate:$long caterpillar-6.nwk:prune:$long \
  random-10.nwk:prune:$long random-30.nwk:prune:$long \
  vertebrates-100.nh:prune:$columns random-241.nwk:prune:$columns; do
  IFS=: read -r name engine length <<<"$row"
  tree=bench/trees/$name
  aln=$tmp/$name-$length.maf
  [ -f "$aln" ] || "$simulate" --seed 1 "$tree" "$length" >"$aln"
  scored "$aln" "$tree"
  leaves=$(tr -cd ',' <"$tree" | wc -c)
  printf '| %s | %s | %s | %s | %s |' "$name" "$((leaves + 1))" "$length" "$present" "$engine"
  first=
  for t in "${thread_counts[@]}"; do
    measure "$zelkscore" --background "$bg" --engine "$engine" --threads "$t" "$tree" "$aln"
    [ -n "$first" ] || first=$wall
    last=$wall
    printf ' %s |' "$(awk -v n="$n" -v w="$wall" 'BEGIN {printf "%.0f", n / w}')"
  done
  awk -v a="$first" -v b="$last" -v c="$cores" 'BEGIN {printf " %.2fx (%.2f per thread) |\n", a / b, a / b / c}'
done

echo
echo "Peak memory, 100-species MAF, prune engine:"
echo
echo '| Columns | 1 thread | '"$cores"' threads |'
echo '|---|---|---|'
tree=bench/trees/vertebrates-100.nh
for len in "$columns" $((columns * 10)); do
  aln=$tmp/memory-$len.maf
  "$simulate" --seed 2 "$tree" "$len" >"$aln"
  measure "$zelkscore" --background "$bg" --threads 1 "$tree" "$aln"
  one=$peak
  measure "$zelkscore" --background "$bg" --threads "$cores" "$tree" "$aln"
  echo "| $len | $one MB | $peak MB |"
done

echo
# The same alignment as aligned FASTA (one record per species; phyloP
# reads a MAF of one reference sequence only), one thread.
aln=$tmp/vertebrates-100.fa
"$simulate" --seed 1 --format fasta "$tree" "$columns" >"$aln"
scored "$aln" "$tree"
measure "$zelkscore" --background "$bg" --threads 1 "$tree" "$aln"
echo "Against PHAST's phyloP, the $columns-column 100-species alignment as FASTA ($n reference positions), one thread:"
echo
echo '| Program | Wall | Per column |'
echo '|---|---|---|'
per_row() {
  awk -v n="$n" -v w="$wall" -v name="$1" \
    'BEGIN {printf "| %s | %.3f s | %.3f ms |\n", name, w, 1000 * w / n}'
}
per_row "zelkscore (prune)"
if command -v phyloP >/dev/null; then
  # The same F81 model as zelkscore's.
  model=$tmp/vertebrates-100.mod
  f81_model "$bg" "$tree" >"$model"
  measure phyloP --method LRT --wig-scores --msa-format FASTA "$model" "$aln"
  per_row "phyloP --method LRT"
  measure phyloP --wig-scores --msa-format FASTA "$model" "$aln"
  per_row "phyloP (default, SPH)"
else
  echo "| phyloP | not installed (Debian: phast) | |"
fi
