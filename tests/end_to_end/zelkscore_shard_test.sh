#!/usr/bin/env bash
# zelkscore --shard K/N: for MAF (shards of blocks) and FASTA (shards of
# column ranges), every text format, both engines and two thread counts,
# the outputs of shards 1..N one after the other are the unsharded output
# byte for byte; values that are not K/N with 1 <= K <= N, and standard
# input, are refused. Needs ZELKSCORE and FIXTURES.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

tree=$FIXTURES/scoring/three-species.nwk
maf=$FIXTURES/scoring/adjacent-blocks.maf  # 7 blocks, neighbours touching
# 150 000 columns of one conserved column but for a few: three of the
# FASTA reader's column ranges, one run of equal values across the seams.
python3 - "$tmp/long.fa" <<'PY'
import sys
rows = {"ref": "A" * 150000, "b": "A" * 150000, "c": "A" * 70000 + "C" + "A" * 79999}
with open(sys.argv[1], "w") as out:
    for name, row in rows.items():
        out.write(">" + name + "\n")
        for k in range(0, len(row), 80):
            out.write(row[k:k + 80] + "\n")
PY
fasta=$tmp/long.fa
score() { "$ZELKSCORE" --background 0.3,0.2,0.2,0.3 "$@"; }

# shards ALIGNMENT N ARGS...: every shard of N in order against the whole.
shards() {
  local aln=$1 n=$2 k errs=ok
  shift 2
  local name="$(basename "$aln") $*, N=$n"
  score "$@" "$tree" "$aln" >"$tmp/whole" 2>"$tmp/whole.err"
  : >"$tmp/joined"
  for ((k = 1; k <= n; ++k)); do
    score --shard "$k/$n" "$@" "$tree" "$aln" >"$tmp/out" 2>"$tmp/err"
    status=$?
    [ "$status" = 0 ] && cmp -s "$tmp/err" "$tmp/whole.err" ||
      errs="shard $k/$n: status $status, $(head -c 200 "$tmp/err")"
    cat "$tmp/out" >>"$tmp/joined"
  done
  check "$name: every shard runs" "$errs"
  check "$name: shards joined are the whole" \
    "$(same_bytes "$tmp/joined" "$tmp/whole")"
}

for format in tsv bedgraph wig; do
  for n in 1 2 3 7 10; do  # 10: more shards than blocks
    shards "$maf" "$n" --format "$format"
  done
  shards "$maf" 7 --format "$format" --threads 3
  shards "$maf" 3 --format "$format" --min-present 3
  shards "$maf" 2 --format "$format" --region chr1:5-31
  shards "$fasta" 3 --format "$format" --threads 2
done
for n in 3 7; do shards "$maf" "$n" --engine enumerate --threads 2; done

# The blocks of several files are shared out as one input's: the fixture
# in two files, shards that cross from one to the other.
awk '/score=6/ {exit} {print}' "$maf" >"$tmp/part1.maf"
{ echo '##maf version=1'; awk '/score=6/ {p = 1} p' "$maf"; } >"$tmp/part2.maf"
score --format wig "$tree" "$maf" >"$tmp/whole"
for k in 1 2 3 4; do
  score --shard "$k/4" --format wig "$tree" "$tmp/part1.maf" "$tmp/part2.maf"
done >"$tmp/joined"
check "shards across two files" "$(same_bytes "$tmp/joined" "$tmp/whole")"

# Where the shards of 7 blocks split: the second holds the second block,
# its wig its own declaration, its TSV no header.
score --shard 2/7 --format wig "$tree" "$maf" >"$tmp/out"
check "shard 2/7 as wig" "$(is "$(head -n 1 "$tmp/out")" "fixedStep chrom=chr1 start=4 step=1")"
score --shard 2/7 "$tree" "$maf" >"$tmp/out"
check "shard 2/7 as TSV" "$(is "$(cut -f 1,2 "$tmp/out" | tr '\t\n' ': ')" "chr1:4 chr1:5 chr1:6 ")"
score --shard 10/10 "$tree" "$maf" >"$tmp/out"
check "a shard past the last block is empty" "$(is "$(wc -c <"$tmp/out")" 0)"
# A shard written to a file.
score --shard 1/2 --output "$tmp/one.tsv" "$tree" "$maf"
score --shard 1/2 "$tree" "$maf" >"$tmp/out"
check "a shard to --output" "$(same_bytes "$tmp/one.tsv" "$tmp/out")"


for value in "" 0/3 4/3 1/0 3 1/ /3 a/b "1/3 " +1/3 1/2/3 1.0/3 \
  2/99999999999999999999; do
  score --shard "$value" "$tree" "$maf" >"$tmp/out" 2>"$tmp/err"
  status=$?
  line=$(cat "$tmp/err")
  prefix="zelkscore: --shard is '$value': expected K/N"
  check "--shard '$value' refused" \
    "$(is "$status:$(wc -c <"$tmp/out"):$(wc -l <"$tmp/err"):${line:0:${#prefix}}" "2:0:1:$prefix")"
done
score --shard 2/3 "$tree" - <"$maf" >"$tmp/out" 2>"$tmp/err"
status=$?
check "standard input refused with --shard" \
  "$(is "$status:$(wc -c <"$tmp/out"):$(wc -l <"$tmp/err"):$(grep -c 'standard input' "$tmp/err")" "2:0:1:1")"
score --shard 1/1 "$tree" - <"$maf" >"$tmp/out" 2>"$tmp/err"
status=$?
check "standard input with --shard 1/1" "$(is "$status:$(wc -l <"$tmp/out")" "0:22")"
finish
