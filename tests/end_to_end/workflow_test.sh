#!/usr/bin/env bash
# workflow/Snakefile end to end, 3 shards: runZelk's table and an
# alignment's bedGraph and bigWig, gathered from the shards' jobs, are byte
# for byte the single-process outputs. Exit 77 (skipped) without
# snakemake or in a build without libBigWig. Needs RUNZELK, ZELKSCORE, FIXTURES and SOURCE.
set -u
command -v snakemake >/dev/null || { echo "snakemake not installed"; exit 77; }
"$ZELKSCORE" --version | grep -q '^bigWig output: built in' ||
  { echo "zelkscore built without libBigWig"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

tree=$FIXTURES/scoring/three-species.nwk
maf=$FIXTURES/scoring/adjacent-blocks.maf
cat >"$tmp/config.yaml" <<YAML
tree: $tree
background: "0.3,0.2,0.2,0.3"
shards: 3
threads: 2
table: true
alignments:
  blocks:
    - $maf
outdir: $tmp/results
runzelk: $RUNZELK
zelkscore: $ZELKSCORE
YAML
snakemake -s "$SOURCE/workflow/Snakefile" --configfile "$tmp/config.yaml" \
  --directory "$tmp" --cores 3 --quiet >"$tmp/log" 2>&1
status=$?
check "snakemake runs the workflow" "$(is "$status" 0)"
[ "$status" = 0 ] || tail -n 20 "$tmp/log"
check "three shard jobs per output" \
  "$(is "$(ls "$tmp/results/logs" | grep -c 'of-3')" 6)"

"$RUNZELK" "$tree" 0.3 0.2 0.2 0.3 >"$tmp/table.tsv" 2>/dev/null
check "the gathered table is runZelk's" "$(same_bytes "$tmp/results/table.tsv" "$tmp/table.tsv")"
score() { "$ZELKSCORE" --background 0.3,0.2,0.2,0.3 "$@" "$tree" "$maf"; }
score --format bedgraph >"$tmp/blocks.bedGraph"
check "the gathered bedGraph is a single run's" \
  "$(same_bytes "$tmp/results/blocks.bedGraph" "$tmp/blocks.bedGraph")"
score --format bigwig --output "$tmp/blocks.bw"
check "the bigWig is a single run's" "$(same_bytes "$tmp/results/blocks.bw" "$tmp/blocks.bw")"
check "no shard left behind" "$(is "$(ls "$tmp/results/shards" 2>/dev/null | wc -l)" 0)"
finish
