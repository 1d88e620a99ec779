#!/usr/bin/env bash
# zelkscore's bigWig output: the bigWig of shards' bedGraphs joined
# (--from-bedgraph) is a direct run's byte for byte; bedGraphs it refuses;
# bigWigs that cannot be written. Exit 77 (skipped) in a build without
# libBigWig. Needs ZELKSCORE and FIXTURES.
set -u
"$ZELKSCORE" --version | grep -q '^bigWig output: built in' ||
  { echo "zelkscore built without libBigWig"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

tree=$FIXTURES/scoring/three-species.nwk
maf=$FIXTURES/scoring/adjacent-blocks.maf  # 7 blocks, neighbours touching
# 150 000 columns: three of the FASTA reader's column ranges.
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
run() { score "$@" >"$tmp/out" 2>"$tmp/err"; status=$?; }

# --from-bedgraph: the bigWig of the shards' bedGraphs joined is the one a
# direct run writes, byte for byte.
for aln in "$maf" "$fasta"; do
  for k in 1 2 3; do score --shard "$k/3" --format bedgraph "$tree" "$aln"; done >"$tmp/joined.bg"
  score --format bigwig --output "$tmp/direct.bw" "$tree" "$aln"
  score --format bigwig --from-bedgraph "$tmp/joined.bg" --output "$tmp/merged.bw" "$tree" "$aln"
  check "$(basename "$aln"): the bigWig from the joined bedGraph" \
    "$(same_bytes "$tmp/merged.bw" "$tmp/direct.bw")"
done
# A bigWig without values (an empty bedGraph, a region without positions,
# nothing scored) cannot be written, and a bigWig is not joined from
# shards: refused as bad input, not a signal from libBigWig.
: >"$tmp/empty.bg"
while IFS='|' read -r args why; do
  # shellcheck disable=SC2086
  score --format bigwig --output "$tmp/empty.bw" $args "$tree" "$maf" 2>"$tmp/err"
  status=$?
  check "an empty bigWig ($args) refused" \
    "$(is "$status:$(wc -l <"$tmp/err"):$(grep -c "$why" "$tmp/err"):$([ -e "$tmp/empty.bw" ] && echo file)" "2:1:1:")"
done <<EOF2
--shard 10/10|cannot be joined from shards
--shard 1/2|cannot be joined from shards
--from-bedgraph $tmp/empty.bg|no position has a track value
--region chr1:13-30|no position has a track value
--region chr2:40-50|no position has a track value
EOF2
# Bedgraphs it refuses, with the line, and a run that does not say what
# it merges.
printf 'chr1\t0\t3\t0.5\n' >"$tmp/good.bg"
while IFS='|' read -r text why; do
  printf "$text" >"$tmp/bad.bg"
  score --format bigwig --from-bedgraph "$tmp/bad.bg" --output "$tmp/bad.bw" "$tree" "$maf" 2>"$tmp/err"
  status=$?
  check "--from-bedgraph refuses: $why" \
    "$(is "$status:$(wc -l <"$tmp/err"):$(grep -c "line $why" "$tmp/err"):$([ -e "$tmp/bad.bw" ] && echo file)" "2:1:1:")"
done <<'EOF2'
chr1\t0\t3\t0.5\nchr1\t2\t4\t0.5\n|2: not sorted
chr1\t0\t3\t0.5\nchr2\t0\t1\t1\nchr1\t5\t6\t1\n|3: not sorted
chr1\t0\t3\t0.5\nchr9\t0\t3\t0.5\n|2: chr9 is not a reference chromosome
chr1\t0\t3\t0.5\nchr1\t3\t3\t0.5\n|2: expected chrom, start, end
chr1\t0\t3\t0.5\nchr1\t3\t4\tx\n|2: expected chrom, start, end
chr1\t0\t3\t0.5\nchr1 3 4 1\n|2: expected four tab-separated fields
EOF2
score --format bedgraph --from-bedgraph "$tmp/good.bg" "$tree" "$maf" >/dev/null 2>"$tmp/err"
check "--from-bedgraph needs --format bigwig" "$(is "$?:$(grep -c 'needs --format bigwig' "$tmp/err")" "1:1")"
run -f bigwig "$tree" "$maf"
check "bigwig without --output" "$(is "$status:$(wc -l <"$tmp/err"):$(grep -c 'bigwig needs --output' "$tmp/err")" "1:1:1")"
# The format from the output's name: a bigWig for .bw and .bigWig, in
# any case, the bytes of --format bigwig.
score --format bigwig --output "$tmp/given.bw" "$tree" "$maf"
for name in named.bw named.BW named.bigWig; do
  score --output "$tmp/$name" "$tree" "$maf"
  check "--output $name is a bigWig" "$(same_bytes "$tmp/$name" "$tmp/given.bw")"
done
run -f bigwig -o /dev/null "$tree" "$maf"
check "bigwig to a device" "$(is "$status:$(wc -l <"$tmp/err"):$(grep -c 'regular file' "$tmp/err")" "3:1:1")"

finish
