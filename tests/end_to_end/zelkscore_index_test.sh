#!/usr/bin/env bash
# zelkscore --index and seeking: with the index of bgzip-compressed MAFs,
# the shards of --shard (for several counts, formats, a region, threads,
# two files) joined are the whole unindexed output byte for byte, and so
# is --region; the shards seek (a shard after a bad block does not read
# it); an index older than its file, a malformed index, a file that is not
# bgzip and unsorted blocks are refused; a build without htslib refuses
# --index with one line. Needs ZELKSCORE, BUILD, SOURCE and HTSLIB.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

tree=$SOURCE/bench/trees/random-10.nwk
simulate=$BUILD/bench/simulate_alignment
score() { "$ZELKSCORE" --background 0.3,0.2,0.2,0.3 "$@"; }
"$simulate" --seed 11 "$tree" 30000 >"$tmp/a.maf"

# bgzip FILE OUT: FILE in BGZF blocks of 3000 bytes of text (lines cross
# the blocks' seams), ended by the empty block.
bgzip_to() {
  python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
def block(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    body = c.compress(data) + c.flush()
    head = struct.pack("<BBBBIBBHBBHH", 31, 139, 8, 4, 0, 0, 255, 6, 66, 67, 2, len(body) + 25)
    return head + body + struct.pack("<II", zlib.crc32(data) & 0xFFFFFFFF, len(data))
data = open(sys.argv[1], "rb").read()
with open(sys.argv[2], "wb") as out:
    for k in range(0, len(data), 3000):
        out.write(block(data[k:k + 3000]))
    out.write(block(b""))
PY
}
bgzip_to "$tmp/a.maf" "$tmp/a.maf.gz"

if [ "$HTSLIB" != 1 ]; then
  score --index "$tmp/a.maf.gz" >"$tmp/out" 2>"$tmp/err"
  status=$?
  check "without htslib: --index refused" "$(is "$status" 2)"
  check "without htslib: one line naming libhts-dev" \
    "$( [ "$(wc -l <"$tmp/err")" = 1 ] && grep -q 'libhts-dev' "$tmp/err" && echo ok || echo "$(cat "$tmp/err")")"
  score --shard 2/3 "$tree" "$tmp/a.maf.gz" >"$tmp/out" 2>"$tmp/err"
  check "without htslib: shards read from the start" "$(is "$?" 0)"
  finish
  exit
fi

"$ZELKSCORE" --index "$tmp/a.maf.gz" >"$tmp/out" 2>"$tmp/err"
status=$?
check "--index: runs" "$(is "$status:$(cat "$tmp/out" "$tmp/err")" "0:")"
check "--index: writes FILE.zi" "$(present "$tmp/a.maf.gz.zi")"
check "--index: a line per block" \
  "$(is "$(grep -vc '^##' "$tmp/a.maf.gz.zi")" "$(grep -c '^a' "$tmp/a.maf")")"

# shards N ARGS...: shards 1..N of the indexed file joined against the
# plain file's whole output.
shards() {
  local n=$1 k
  shift
  score "$@" "$tree" "$tmp/a.maf" >"$tmp/whole"
  : >"$tmp/joined"
  for ((k = 1; k <= n; ++k)); do
    score --shard "$k/$n" "$@" "$tree" "$tmp/a.maf.gz" >>"$tmp/joined" 2>"$tmp/err" ||
      echo "shard $k/$n failed: $(cat "$tmp/err")" >>"$tmp/joined"
  done
  check "indexed shards $n $*: joined are the whole" \
    "$(same_bytes "$tmp/joined" "$tmp/whole")"
}
for format in tsv bedgraph wig; do
  for n in 1 2 3 7 20; do shards "$n" --format "$format"; done
done
shards 5 --threads 3
shards 4 --region chr1:3000-12000
shards 3 --region chr2:1-2000 --format wig
shards 300  # more shards than blocks
# Pieces: blocks longer than the readers' 65536 positions count as
# several, in the index's count too.
python3 - "$tmp/a.maf" "$tmp/long.maf" <<'PY'
import sys
rows = ["ref.chr1", "b.chr1", "c.chr1"]
with open(sys.argv[2], "w") as out:
    out.write("##maf version=1\n")
    start = 0
    for size in (70000, 140000, 10, 65536, 65537):
        out.write("a score=0\n")
        for name in rows:
            out.write("s %s %d %d + 1000000 %s\n" % (name, start, size, ("ACGT" * size)[:size]))
        out.write("\n")
        start += size + 5
PY
printf '(ref:0.1,b:0.2,c:0.3);\n' >"$tmp/three.nwk"
bgzip_to "$tmp/long.maf" "$tmp/long.maf.gz"
"$ZELKSCORE" --index "$tmp/long.maf.gz"
score --format bedgraph "$tmp/three.nwk" "$tmp/long.maf" >"$tmp/whole"
for k in 1 2 3 4 5 6 7 8 9; do
  score --format bedgraph --shard "$k/9" "$tmp/three.nwk" "$tmp/long.maf.gz"
done >"$tmp/joined"
check "indexed shards of long blocks" "$(same_bytes "$tmp/joined" "$tmp/whole")"
for k in 1 2 3 4 5 6 7 8 9; do
  score --format bedgraph --shard "$k/9" "$tmp/three.nwk" "$tmp/long.maf"
done >"$tmp/unindexed"
check "indexed shards are the unindexed shards" "$(same_bytes "$tmp/joined" "$tmp/unindexed")"

# --region alone seeks too.
for region in chr1:1-100 chr1:7000-7100 chr2:5000-9000 chr9:1-10; do
  score --region "$region" "$tree" "$tmp/a.maf" >"$tmp/whole"
  score --region "$region" "$tree" "$tmp/a.maf.gz" >"$tmp/out"
  check "indexed --region $region" "$(same_bytes "$tmp/out" "$tmp/whole")"
done

# Two files, both indexed, and one indexed beside one not: the blocks of
# both are shared out as one input's.
awk '/^a/ {n++} n <= 40' "$tmp/a.maf" >"$tmp/p1.maf"
{ echo '##maf version=1'; awk '/^a/ {n++} n > 40' "$tmp/a.maf"; } >"$tmp/p2.maf"
bgzip_to "$tmp/p1.maf" "$tmp/p1.maf.gz"
bgzip_to "$tmp/p2.maf" "$tmp/p2.maf.gz"
"$ZELKSCORE" --index "$tmp/p1.maf.gz" "$tmp/p2.maf.gz"
score --format wig "$tree" "$tmp/a.maf" >"$tmp/whole"
for pair in "p1.maf.gz p2.maf.gz" "p1.maf.gz p2.maf"; do
  : >"$tmp/joined"
  for k in 1 2 3 4 5 6; do
    # shellcheck disable=SC2086
    score --format wig --shard "$k/6" "$tree" $(printf "$tmp/%s " $pair) >>"$tmp/joined"
  done
  check "shards of two files ($pair)" "$(same_bytes "$tmp/joined" "$tmp/whole")"
done

# --reference: an index of the first rows serves the first rows' species;
# for another species the files are read from the start, as without one.
first=$(awk '$1 == "s" {split($2, p, "."); print p[1]; exit}' "$tmp/a.maf")
for ref in "$first" sp003; do
  score --reference "$ref" --shard 2/3 "$tree" "$tmp/a.maf" >"$tmp/whole" 2>&1
  score --reference "$ref" --shard 2/3 "$tree" "$tmp/a.maf.gz" 2>&1 |
    sed 's/a\.maf\.gz/a.maf/' >"$tmp/out"
  check "--reference $ref with the index" "$(same_bytes "$tmp/out" "$tmp/whole")"
done

# Seeking: a bad row in the first block stops an unindexed run and the
# first shard, but not the shards after it, which never read it.
awk 'NR == 5 {$7 = "X" substr($7, 2)} {print}' "$tmp/a.maf" >"$tmp/bad.maf"
bgzip_to "$tmp/bad.maf" "$tmp/bad.maf.gz"
"$ZELKSCORE" --index "$tmp/bad.maf.gz"
score --shard 2/2 "$tree" "$tmp/bad.maf" >"$tmp/out" 2>"$tmp/err"
check "unindexed: a shard reads the bad block" "$(is "$?" 2)"
score --shard 2/2 "$tree" "$tmp/bad.maf.gz" >"$tmp/out" 2>"$tmp/err"
status=$?
score --shard 2/2 "$tree" "$tmp/a.maf" >"$tmp/want"
check "indexed: the second shard seeks past it" "$(is "$status:$(cmp -s "$tmp/out" "$tmp/want" && echo same)" "0:same")"

# An index older than its file is refused, naming both and the remedy.
cp "$tmp/a.maf.gz" "$tmp/old.maf.gz"
"$ZELKSCORE" --index "$tmp/old.maf.gz"
touch -d '2001-01-01' "$tmp/old.maf.gz"
score --shard 1/2 "$tree" "$tmp/old.maf.gz" >"$tmp/out" 2>"$tmp/err"
status=$?
check "an outdated index: refused" "$(is "$status:$(wc -l <"$tmp/err")" "2:1")"
check "an outdated index: message" \
  "$(grep -q "^zelkscore: index $tmp/old.maf.gz.zi is not the index of $tmp/old.maf.gz as it is now.*zelkscore --index $tmp/old.maf.gz$" "$tmp/err" && echo ok || cat "$tmp/err")"
# A malformed index line, with its number.
"$ZELKSCORE" --index "$tmp/old.maf.gz"
sed -i '6s/\t[0-9]*$/\tx/' "$tmp/old.maf.gz.zi"
score --shard 1/2 "$tree" "$tmp/old.maf.gz" >"$tmp/out" 2>"$tmp/err"
check "a malformed index" "$(is "$?:$(cut -d: -f1-2 "$tmp/err")" "2:zelkscore: index $tmp/old.maf.gz.zi, line 6")"
# An index whose offsets are not the file's blocks.
"$ZELKSCORE" --index "$tmp/old.maf.gz"
awk -F'\t' 'BEGIN {OFS = "\t"} /^##/ {print; next} {$4 = $4 + 1; print}' "$tmp/old.maf.gz.zi" >"$tmp/shifted"
cat "$tmp/shifted" >"$tmp/old.maf.gz.zi"
score --shard 2/2 "$tree" "$tmp/old.maf.gz" >"$tmp/out" 2>"$tmp/err"
check "an index that does not fit: refused" "$(is "$?:$(wc -l <"$tmp/err")" "2:1")"

# What cannot be indexed: gzip that is not bgzip, plain text, blocks out
# of order (with the line); nothing is written for them.
gzip -c "$tmp/a.maf" >"$tmp/plain.maf.gz"
score_index() { "$ZELKSCORE" --index "$1" >"$tmp/out" 2>"$tmp/err"; status=$?; }
score_index "$tmp/plain.maf.gz"
check "--index on gzip: refused" "$(is "$status:$(cat "$tmp/err")" "2:zelkscore: $tmp/plain.maf.gz: not bgzip-compressed; only a bgzip file (bgzip from Debian tabix) can be indexed")"
check "--index on gzip: no index" "$( [ ! -e "$tmp/plain.maf.gz.zi" ] && echo ok || echo written)"
score_index "$tmp/a.maf"
check "--index on plain text: refused" "$(is "$status" 2)"
awk '/^a/ {n++} n == 3 {next} {print} n == 5 && /^$/ && !done {done = 1}' "$tmp/a.maf" >"$tmp/gone.maf"
{ awk '/^a/ {n++} n <= 4' "$tmp/a.maf"; awk '/^a/ {n++} n == 2' "$tmp/a.maf"; } >"$tmp/back.maf"
bgzip_to "$tmp/back.maf" "$tmp/back.maf.gz"
score_index "$tmp/back.maf.gz"
line=$(awk '/^a/ {n++; if (n == 5) {print NR; exit}}' "$tmp/back.maf")
check "--index on unsorted blocks" "$(is "$status:$(cut -d: -f1-3 "$tmp/err")" "2:zelkscore: $tmp/back.maf.gz, line $line: block overlaps the one before it on $first.chr1 (blocks must be sorted)")"
score_index "$tmp/missing.maf.gz"
check "--index on a missing file" "$(is "$status" 2)"
finish
