#!/usr/bin/env bash
# zelkscore's command line: options, usage errors, --help and --version of
# both programs, standard input, --check, outputs that cannot be written
# and values that are refused. Needs ZELKSCORE, RUNZELK, FIXTURES and
# EXAMPLES.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
tree="$FIXTURES/scoring/three-species.nwk"
maf="$FIXTURES/scoring/two-chromosomes.maf"
bg=0.3,0.2,0.2,0.3

run() { "$ZELKSCORE" "$@" >"$tmp/out" 2>"$tmp/err"; status=$?; }

# refused STATUS TEXT: the run ended with STATUS, nothing on standard
# output, and one line on standard error that starts with the program's
# name and holds TEXT.
refused() {
  if [ "$status" != "$1" ]; then echo "status $status, expected $1"
  elif [ -s "$tmp/out" ]; then echo "standard output not empty"
  elif [ "$(wc -l <"$tmp/err")" != 1 ]; then echo "not one error line"
  elif ! grep -q "^zelkscore: .*$2" "$tmp/err"; then echo "does not say '$2'"
  else echo ok
  fi
}

# --help and --version: exit 0, text on standard output, nothing else.
for program in "$ZELKSCORE" "$RUNZELK"; do
  name=$(basename "$program")
  "$program" --help >"$tmp/out" 2>"$tmp/err"; status=$?
  check "$name --help" "$([ "$status" = 0 ] && [ ! -s "$tmp/err" ] && grep -qi usage "$tmp/out" && echo ok || echo "status $status")"
  "$program" --version >"$tmp/out" 2>"$tmp/err"; status=$?
  check "$name --version" "$([ "$status" = 0 ] && [ ! -s "$tmp/err" ] && grep -q "^$name.* [0-9][0-9.]*$" "$tmp/out" && echo ok || echo "status $status")"
done
"$RUNZELK" --help extra >"$tmp/out" 2>"$tmp/err"; status=$?
check "runZelk --help with another word is a wrong count" "$(is "$status" 1)"

# A run on a file, standard input and gzip give the same bytes.
run -b $bg "$tree" "$maf"
check "tsv run" "$(is "$status" 0)"
cp "$tmp/out" "$tmp/plain.tsv"
check "tsv header and lines" "$(is "$(sed -n 2p "$tmp/plain.tsv" | cut -f1,2)$(wc -l <"$tmp/plain.tsv")" "#chrom	position14")"
check "tsv names the leaves in column order" "$(is "$(head -1 "$tmp/plain.tsv")" "##leaves	ref	b	c")"
"$ZELKSCORE" --background=$bg "$tree" - <"$maf" >"$tmp/out" 2>"$tmp/err"; status=$?
check "standard input" "$(cmp -s "$tmp/out" "$tmp/plain.tsv" && is "$status" 0 || echo differs)"
gzip -c "$maf" >"$tmp/a.maf.gz"
run -b $bg -t 3 "$tree" "$tmp/a.maf.gz"
check "gzip and three threads" "$(cmp -s "$tmp/out" "$tmp/plain.tsv" && is "$status" 0 || echo differs)"
RUNZELK_THREADS=2 "$ZELKSCORE" -b $bg "$tree" "$maf" >"$tmp/out" 2>&1; status=$?
check "RUNZELK_THREADS" "$(cmp -s "$tmp/out" "$tmp/plain.tsv" && is "$status" 0 || echo differs)"
run -b $bg -o - "$tree" "$maf"
check "--output - is standard output" "$(cmp -s "$tmp/out" "$tmp/plain.tsv" && is "$status" 0 || echo differs)"
run -b $bg -e enumerate -o "$tmp/enumerate.tsv" "$tree" "$maf"
check "--output writes the file alone" "$([ "$status" = 0 ] && [ ! -s "$tmp/out" ] && [ -s "$tmp/enumerate.tsv" ] && echo ok || echo "status $status")"
check "enumerate and prune agree in the letters" "$(is "$(cut -f1-4 "$tmp/enumerate.tsv" | md5sum)" "$(cut -f1-4 "$tmp/plain.tsv" | md5sum)")"
run -b $bg --region chr1:12-21 -f bedgraph "$tree" "$maf"
check "--region" "$(is "$(cut -f1-3 "$tmp/out" | tr '\t\n' ' ')" "chr1 11 14 chr1 14 15 chr1 20 21 ")"
run -b $bg --min-present 3 "$tree" "$maf"
check "--min-present" "$(is "$(grep -v '^#' "$tmp/out" | cut -f4 | sort -u | tr -d '\n')" 3)"
printf 'ref\tref\nb.chr5\tb\n' >"$tmp/names.map"
run -b $bg -m "$tmp/names.map" -r ref "$tree" "$maf"
check "--map and --reference" "$(cmp -s "$tmp/out" "$tmp/plain.tsv" && is "$status" 0 || echo differs)"

# The format from --output's extension (any case), --format in any case;
# a --format that contradicts the name is refused.
run -b $bg -f bedgraph "$tree" "$maf"; cp "$tmp/out" "$tmp/plain.bedGraph"
run -b $bg -f wig "$tree" "$maf"; cp "$tmp/out" "$tmp/plain.wig"
while IFS='|' read -r args want; do
  rm -f "$tmp"/named.*
  # shellcheck disable=SC2086
  run -b $bg $args "$tree" "$maf"
  file=$(ls "$tmp"/named.* 2>/dev/null | head -1)
  check "format of: $args" "$([ "$status" = 0 ] && [ -n "$file" ] && cmp -s "$file" "$tmp/plain.$want" && echo ok || echo "status $status, $file differs from plain.$want")"
done <<EOF2
-o $tmp/named.tsv|tsv
-o $tmp/named.TSV|tsv
-o $tmp/named.txt|tsv
-o $tmp/named.bedGraph|bedGraph
-o $tmp/named.bg|bedGraph
-o $tmp/named.BEDGRAPH|bedGraph
-o $tmp/named.wig|wig
-o $tmp/named.Wig|wig
-f BEDGRAPH -o $tmp/named.out|bedGraph
-f bedGraph -o $tmp/named.bg|bedGraph
-f Wig -o $tmp/named.wig|wig
-f TSV -o $tmp/named.tsv|tsv
EOF2
for args in "-f tsv -o $tmp/x.bw" "-f bigwig -o $tmp/x.tsv" "-f wig -o $tmp/x.bedGraph" "-f bedgraph -o $tmp/x.WIG"; do
  # shellcheck disable=SC2086
  run -b $bg $args "$tree" "$maf"
  check "contradicting format refused: $args" "$(refused 1 'contradicts the output')"
done
check "nothing written by a refused format" "$(is "$(ls "$tmp" | grep -c '^x\.')" 0)"

# One present leaf carries no evidence: the tracks leave such positions
# out unless --min-present 1 keeps them, the TSV keeps every one.
check "tsv keeps the one-leaf position" "$(is "$(grep -c $'^chr2\t3\t--G\t1\t' "$tmp/plain.tsv")" 1)"
check "bedGraph leaves it out" "$(is "$(grep -c $'^chr2\t2\t3\t' "$tmp/plain.bedGraph")" 0)"
check "wig leaves it out" "$(is "$(grep -c '^fixedStep chrom=chr2 start=4 ' "$tmp/plain.wig")" 1)"
run -b $bg -f bedgraph --min-present 1 "$tree" "$maf"
check "--min-present 1 keeps it" "$(is "$(grep -c $'^chr2\t2\t3\t' "$tmp/out")" 1)"
check "and nothing else changes" "$(is "$(grep -v $'^chr2\t2\t3\t' "$tmp/out" | md5sum)" "$(md5sum <"$tmp/plain.bedGraph")")"

# The background is a composition; the prior's strength its own option.
for good in 0.3,0.2,0.2,0.3 0.3005,0.2,0.2,0.3 0.25,0.25,0.25,0.2491; do
  run -b $good "$tree" "$maf"; check "background $good accepted" "$(is "$status" 0)"
done
run -b 0.3005,0.2,0.2,0.3 "$tree" "$maf"
check "a background within 1e-3 is used as given" "$(is "$(cut -f3,5 "$tmp/out" | grep -c $'^AAA\t')" "$(cut -f3 "$tmp/plain.tsv" | grep -c '^AAA$')")"
check "and changes the numbers" "$(cmp -s "$tmp/out" "$tmp/plain.tsv" && echo same || echo ok)"
run -b $bg --concentration 1 "$tree" "$maf"
check "--concentration 1 is the default" "$(cmp -s "$tmp/out" "$tmp/plain.tsv" && is "$status" 0 || echo differs)"
run -b $bg --concentration 2.5 "$tree" "$maf"
check "--concentration 2.5 keeps back, changes fore" "$([ "$status" = 0 ] && [ "$(cut -f1-5 "$tmp/out" | md5sum)" = "$(cut -f1-5 "$tmp/plain.tsv" | md5sum)" ] && [ "$(cut -f6 "$tmp/out" | md5sum)" != "$(cut -f6 "$tmp/plain.tsv" | md5sum)" ] && echo ok || echo "status $status")"
for bad in 0 -1 x "" inf nan 1e999; do
  run -b $bg --concentration "$bad" "$tree" "$maf"; check "--concentration '$bad'" "$(refused 2 "concentration '$bad': expected a positive number")"
done

# The README's example: the UCSC example MAF, its names mapped to the
# pruned tree's; every position of its three blocks scored, no name left.
run -b $bg -m "$EXAMPLES/ucsc-example.map" "$EXAMPLES/five-species.nwk" "$EXAMPLES/ucsc-example.maf"
check "bundled example" "$([ "$status" = 0 ] && [ ! -s "$tmp/err" ] && [ "$(grep -vc '^#' "$tmp/out")" = 57 ] && echo ok || echo "status $status, $(wc -l <"$tmp/out") lines")"

# Species without a leaf: listed once on standard error, the run goes on.
sed 's/^s c\.x /s zz.x /' "$maf" >"$tmp/unmatched.maf"
run -b $bg "$tree" "$tmp/unmatched.maf"
check "unmatched species listed" "$([ "$status" = 0 ] && [ "$(grep -c 'zz' "$tmp/err")" = 1 ] && echo ok || echo "status $status")"

# --check: a report on standard output, status 0; a problem gives 2 and
# one error line.
run --check -b $bg "$tree" "$maf"
check "--check" "$([ "$status" = 0 ] && grep -q '^columns to score: 12 of 12' "$tmp/out" && grep -q '^summary: no problem; a run would score 12 columns$' "$tmp/out" && [ "$(grep -c 'problem' "$tmp/out")" = 1 ] && grep -q 'at least 1 leaf present' "$tmp/out" && echo ok || echo "status $status")"
printf 'a\ns ref.chr1 10 3 + 100 ACG\ns b.c 1 3 + 100 ACG\n\na\ns ref.chr1 11 3 + 100 ACG\ns b.c 5 3 + 100 ACG\n' >"$tmp/overlap.maf"
"$ZELKSCORE" --check -b $bg "$tree" "$tmp/overlap.maf" >"$tmp/report" 2>"$tmp/err"; status=$?
check "--check names the overlap" "$([ "$status" = 2 ] && grep -q '^summary: a run would stop at the first problem: .*line 5' "$tmp/report" && [ "$(wc -l <"$tmp/err")" = 1 ] && echo ok || echo "status $status")"
run -b $bg "$tree" "$tmp/overlap.maf"
check "a run refuses the overlap" "$(refused 2 'line 5')"

# A build without libBigWig refuses every way to a bigWig, saying how to
# get one (zelkscore_bigwig_test checks them in a build with it).
if "$ZELKSCORE" --version | grep -q '^bigWig output: not built in'; then
  run -b $bg -f bigwig -o "$tmp/x.bw" "$tree" "$maf"
  check "no bigWig built in: --format bigwig" "$(refused 2 'format bigwig .*libbigwig-dev')"
  run -b $bg -f bigwig --from-bedgraph "$tmp/x.bg" -o "$tmp/x.bw" "$tree" "$maf"
  check "no bigWig built in: --from-bedgraph" "$(refused 2 'from-bedgraph .*libbigwig-dev')"
else
  check "--version: bigWig built in" "$(is "$(grep -c '^bigWig output: built in' <("$ZELKSCORE" --version))" 1)"
fi

# A reference that is neither a leaf nor a species of the alignment.
run -b $bg -r hg19 "$tree" "$maf"; check "-r hg19" "$(refused 2 "line 7: reference 'hg19' is neither a leaf of the tree nor a species of the alignment")"
run -b $bg -r c "$tree" "$maf"; check "-r c, a leaf missing from a block" "$(refused 2 "line 12: block has no row of the reference 'c'")"
# Blocks out of order: one wording, within a file and across files.
printf 'a\ns ref.chr1 10 3 + 100 ACG\ns b.c 1 3 + 100 ACG\n\na\ns ref.chr1 1 3 + 100 ACG\ns b.c 5 3 + 100 ACG\n' >"$tmp/before.maf"
run -b $bg "$tree" "$tmp/before.maf"; check "a block wholly before the one before it" "$(refused 2 'line 5: block chr1:2-4 lies before the block before it, chr1:11-13: the MAF must be sorted by reference position')"
run -b $bg "$tree" "$maf" "$maf"; check "a file going back" "$(refused 2 "line 7: block of chr1 after blocks of other chromosomes that followed chr1's: the MAF must be sorted by reference position")"
printf 'a\ns ref.chr2 0 2 + 300 GG\ns b.c 1 2 + 100 GG\n' >"$tmp/chr2.maf"
run -b $bg "$tree" "$maf" "$tmp/chr2.maf"; check "a file overlapping the one before" "$(refused 2 'block chr2:1-2 overlaps the block before it, chr2:1-4: the MAF must be sorted')"

# A region on a chromosome the alignment does not hold: refused, naming
# the alignment's chromosomes, by a run and by --check.
for region in chrUn:1-100 ref.chr1:1-100; do
  run -b $bg --region $region "$tree" "$maf"; check "--region $region" "$(refused 2 "'${region%%:*}' is not a reference chromosome of the alignment.*; it holds chr1, chr2$")"
  run --check -b $bg --region $region "$tree" "$maf"
  check "--check --region $region" "$([ "$status" = 2 ] && grep -q "^summary: .*'${region%%:*}' is not a reference chromosome.* chr1, chr2$" "$tmp/out" && echo ok || echo "status $status")"
done
run -b $bg --region ref.chr1:1-100 "$tree" "$maf"; check "the species prefix explained" "$(refused 2 'named without their species: chr1)')"
run -b $bg --region chr2:10-20 "$tree" "$maf"; check "an empty region on a known chromosome" "$(is "$status:$(grep -vc '^#' "$tmp/out")" "0:0")"
printf '##maf version=1\n' >"$tmp/empty.maf"
run --check -b $bg "$tree" "$tmp/empty.maf"
check "--check: an empty MAF" "$([ "$status" = 2 ] && grep -q "^summary: .*empty.maf': no alignment blocks$" "$tmp/out" && echo ok || echo "status $status")"
# Names with control bytes or NUL: escaped, the whole message kept.
printf 'ref\tr\0ef2\n' >"$tmp/nul.map"
run -b $bg -m "$tmp/nul.map" "$tree" "$maf"; check "a NUL in a map name" "$(refused 2 "'r\\\\x00ef2', which the tree does not have")"
sed 's/^s c\.x /s z\x1b[31mz.x /' "$maf" >"$tmp/escape.maf"
run -b $bg "$tree" "$tmp/escape.maf"
check "species without a leaf escaped" "$([ "$status" = 0 ] && grep -q 'left out: z\\x1b\[31mz$' "$tmp/err" && ! grep -q $'\x1b' "$tmp/err" && echo ok || echo "status $status")"
# The enumerate engine on a tree it would take minutes a column on.
seven="(((((((((A:0.1,B:0.1):0.1,C:0.1):0.1,D:0.1):0.1,E:0.1):0.1,F:0.1):0.1,G:0.1):0.1,H:0.1):0.1,I:0.1):0.1,J:0.1);"
printf '%s\n' "$seven" >"$tmp/ten.nwk"
printf '>A\nACGT\n>B\nACGA\n' >"$tmp/ten.fa"
run -b $bg -e enumerate "$tmp/ten.nwk" "$tmp/ten.fa"; check "enumerate refuses 9 ancestors" "$(refused 2 'this tree has 9 ancestors (4^9 = 262144 assignments per column).*--engine prune')"
run --check -b $bg -e enumerate "$tmp/ten.nwk" "$tmp/ten.fa"; check "--check names it" "$(is "$status:$(grep -c '9 ancestors' "$tmp/err")" 2:1)"
run -b $bg "$tmp/ten.nwk" "$tmp/ten.fa"; check "prune scores it" "$(is "$status" 0)"

# Usage errors: status 1.
run "$tree" "$maf";                         check "no --background" "$(refused 1 'background')"
run -b $bg "$tree";                         check "no alignment" "$(refused 1 'alignment')"
run -b $bg --frobnicate "$tree" "$maf";     check "unknown long option" "$(refused 1 "unknown option '--frobnicate'")"
run -b $bg -q "$tree" "$maf";               check "unknown short option" "$(refused 1 "unknown option '-q'")"
run "$tree" "$maf" -b;                      check "option without its value" "$(refused 1 "needs a value")"

# Bad values: status 2.
for bad in 1,1,1,1 30,20,20,30 0.3,0.2,0.2,0.31 0.3,0.2,0.2,0.298; do
  run -b "$bad" "$tree" "$maf"; check "background $bad" "$(refused 2 "background $bad sums to .*must sum to 1 (within 0.001)")"
done
for bad in 0.3,0.2,0.2 0.3,0.2,0.2,0.3,0.1 0.3,0.2,x,0.3 0.3,0,0.2,0.3 -0.3,0.2,0.2,0.3 0.3,,0.2,0.3 inf,1,1,1; do
  run -b "$bad" "$tree" "$maf"; check "background $bad" "$(refused 2 'background')"
done
run -b $bg -f bed "$tree" "$maf";           check "format" "$(refused 2 "format 'bed'")"
run -b $bg -f $'tsv\nwig' "$tree" "$maf";   check "format with a line break, one line" "$(is "$status:$(wc -l <"$tmp/err")" "2:1")"
run -b $bg -t x "$tree" "$maf";             check "threads" "$(refused 2 "threads 'x'")"
run -b $bg -t 5000 "$tree" "$maf";          check "too many threads" "$(refused 2 "threads '5000'")"
RUNZELK_THREADS=many "$ZELKSCORE" -b $bg "$tree" "$maf" >"$tmp/out" 2>"$tmp/err"; status=$?
check "RUNZELK_THREADS refused" "$(refused 2 RUNZELK_THREADS)"
run -b $bg -e reference "$tree" "$maf";     check "engine" "$(refused 2 "engine 'reference'")"
run -b $bg --min-present -1 "$tree" "$maf"; check "min-present" "$(refused 2 'min-present')"
run -b $bg --min-present 4 "$tree" "$maf"; check "min-present above the leaves" "$(refused 2 "min-present 4 is above the tree's 3 leaves")"
run -b $bg --min-present 3 "$tree" "$maf"; check "min-present at the leaf count" "$(is "$status" 0)"
run -b $bg --duplicates some "$tree" "$maf"; check "duplicates" "$(refused 2 'duplicates')"
run -b $bg --region chr1:5-2 "$tree" "$maf"; check "region" "$(refused 2 'region')"
run -b $bg "$tmp/none.nwk" "$maf";          check "missing tree" "$(refused 2 'none.nwk')"
printf '(ref:1,b:1' >"$tmp/broken.nwk"
run -b $bg "$tmp/broken.nwk" "$maf";        check "broken tree" "$(refused 2 'broken.nwk.*character')"
run -b $bg "$tree" "$tmp/none.maf";         check "missing alignment" "$(refused 2 'none.maf')"
# 28 leaves: more columns than the enumerate engine can count.
big="($(for i in $(seq 1 28); do printf 'L%d:0.1,' "$i"; done | sed 's/,$//'));"
printf '%s\n' "$big" >"$tmp/big.nwk"
printf '>L1\nACGT\n>L2\nACGA\n' >"$tmp/big.fa"
run -b $bg -e enumerate "$tmp/big.nwk" "$tmp/big.fa"; check "enumerate refuses an uncountable tree" "$(refused 2 'enumerate engine')"
run -b $bg "$tmp/big.nwk" "$tmp/big.fa"
check "prune scores it" "$(is "$status:$(grep -vc '^#' "$tmp/out")" 0:4)"

# Outputs that cannot be written: status 3, and no file under the name.
if [ -w /dev/full ]; then
  "$ZELKSCORE" -b $bg "$tree" "$maf" >/dev/full 2>"$tmp/err"; status=$?
  : >"$tmp/out"; check "full standard output" "$(refused 3 'No space left')"
  run -b $bg -o /dev/full "$tree" "$maf"; check "--output /dev/full" "$(refused 3 'No space left')"
fi
run -b $bg -o "$tmp/no/such/dir/out.tsv" "$tree" "$maf"; check "output folder missing" "$(refused 3 "temporary file in the folder '$tmp/no/such/dir' .*out.tsv")"
# --output naming an input file: refused before anything is read, the
# file unchanged (also through another name).
cp "$tree" "$tmp/t.nwk"; cp "$maf" "$tmp/a.maf"; ln -s a.maf "$tmp/link.maf"
printf 'ref\tref\n' >"$tmp/m.map"
for out in t.nwk a.maf link.maf m.map; do
  run -b $bg -m "$tmp/m.map" -o "$tmp/$out" "$tmp/t.nwk" "$tmp/a.maf"
  check "--output $out, an input, refused" "$(refused 2 "output '$tmp/$out' is the input file")"
done
check "the inputs unchanged" "$(cmp -s "$tmp/t.nwk" "$tree" && cmp -s "$tmp/a.maf" "$maf" && echo ok || echo changed)"
# Ctrl-C or SIGTERM mid-run (the alignment's standard input still open):
# the temporary file is removed and the run exits 128 + the signal.
python3 - "$ZELKSCORE" "$tree" "$maf" "$tmp/signalled.tsv" >"$tmp/signals" <<'PY'
import glob, signal, subprocess, sys, time
zelkscore, tree, maf, out = sys.argv[1:]
for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    run = subprocess.Popen([zelkscore, "-b", "0.3,0.2,0.2,0.3", "-o", out, tree, "-"],
                           stdin=subprocess.PIPE, stderr=subprocess.DEVNULL)
    run.stdin.write(open(maf, "rb").read())
    run.stdin.flush()
    for _ in range(500):
        if glob.glob(out + ".partial-*"):
            break
        time.sleep(0.01)
    started = len(glob.glob(out + ".partial-*"))
    run.send_signal(sig)
    status = run.wait()
    print(int(sig), started, status, len(glob.glob(out + "*")))
PY
check "signals remove the temporary file" "$(is "$(tr '\n' ' ' <"$tmp/signals")" "2 1 130 0 15 1 143 0 1 1 129 0 ")"
echo older >"$tmp/kept.tsv"
run -b $bg -o "$tmp/kept.tsv" "$tree" "$maf" "$tmp/overlap.maf"
check "failed run keeps the older file" "$([ "$status" = 2 ] && [ "$(cat "$tmp/kept.tsv")" = older ] && [ -z "$(ls "$tmp" | grep partial)" ] && echo ok || echo "status $status")"

finish
