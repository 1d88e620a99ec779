#!/usr/bin/env bash
# zelkscore --elements: each element's line against the sums of the
# per-position TSV over the element's positions (overlapping, unsorted,
# across blocks and chromosomes, out of the alignment's reach, empty),
# under several settings; BED header lines passed over; bad BED lines
# refused with their line number, leaving no output file; the options it
# does not go with refused. Needs ZELKSCORE, BUILD and FIXTURES.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

simulate=$BUILD/bench/simulate_alignment
[ -x "$simulate" ] || { echo "no $simulate"; exit 77; }
tree=$SOURCE/bench/trees/random-10.nwk
"$simulate" --seed 7 "$tree" 6000 >"$tmp/sim.maf"
score() { "$ZELKSCORE" --background 0.3,0.2,0.2,0.3 "$@"; }

# Elements from the TSV's reach: random ones on both chromosomes (many
# overlapping, in no order, some reaching past the alignment's ends), a
# chromosome the alignment does not hold, an empty element, header lines,
# a line of blanks rather than tabs, a line without a name.
score "$tree" "$tmp/sim.maf" >"$tmp/all.tsv"
python3 - "$tmp/all.tsv" "$tmp/elements.bed" <<'PY'
import random, sys
random.seed(20)
reach = {}
for line in open(sys.argv[1]):
    if line.startswith("#"):
        continue
    chrom, pos = line.split("\t")[:2]
    lo, hi = reach.get(chrom, (10**12, 0))
    reach[chrom] = (min(lo, int(pos) - 1), max(hi, int(pos)))
with open(sys.argv[2], "w") as out:
    out.write("browser position chr1:1-1000\ntrack name=elements\n# a comment\n\n")
    for k in range(60):
        chrom = random.choice(sorted(reach))
        lo, hi = reach[chrom]
        start = random.randint(lo - 50, hi)
        end = start + random.choice([1, 7, 64, 65, 300, 2000])
        out.write("%s\t%d\t%d\te%d\t0\t+\n" % (chrom, max(start, 0), end, k))
    out.write("chrUn\t0\t500\tunreached\n")
    out.write("%s\t%d\t%d\tempty\n" % ("chr1", reach["chr1"][0] + 5, reach["chr1"][0] + 5))
    out.write("chr1 %d %d blanks\n" % (reach["chr1"][0], reach["chr1"][0] + 90))
    out.write("chr2\t%d\t%d\n" % (reach["chr2"][0] + 10, reach["chr2"][0] + 400))
PY

# compare TSV ELEMENTS TABLE: "ok" when TABLE holds, for each element in
# order, the sums over the TSV's positions inside it.
compare() {
  python3 - "$@" <<'PY'
import math, sys
tsv, bed, table = sys.argv[1:4]
columns = {}
for line in open(tsv):
    if line.startswith("#"):
        continue
    f = line.rstrip("\n").split("\t")
    columns.setdefault(f[0], []).append((int(f[1]) - 1, int(f[3]), math.log10(float(f[6]))))
elements = []
for line in open(bed):
    s = line.strip()
    if not s or s.startswith(("#", "track", "browser")):
        continue
    f = s.split("\t") if "\t" in s else s.split()
    elements.append((f[0], int(f[1]), int(f[2]), f[3] if len(f) > 3 else "."))
lines = open(table).read().split("\n")
want_header = "#chrom\tstart\tend\tname\tpositions\tlog10_bf\tmean_present\tbest\tbest_log10\tworst\tworst_log10"
if lines[0] != want_header:
    sys.exit("header " + repr(lines[0]))
if lines[-1] != "" or len(lines) != len(elements) + 2:
    sys.exit("%d lines for %d elements" % (len(lines) - 2, len(elements)))
def near(got, want, scale):
    return abs(float(got) - want) <= 1e-9 * max(scale, 1.0)
for (chrom, start, end, name), line in zip(elements, lines[1:]):
    f = line.split("\t")
    inside = [c for c in columns.get(chrom, []) if start <= c[0] < end]
    where = "element %s: %s" % (name, line)
    if f[:5] != [chrom, str(start), str(end), name, str(len(inside))]:
        sys.exit(where + ": expected %d positions" % len(inside))
    total = sum(c[2] for c in inside)
    if not near(f[5], total, sum(abs(c[2]) for c in inside)):
        sys.exit(where + ": expected log10_bf %r" % total)
    if not inside:
        if f[5:] != ["0", ".", ".", ".", ".", "."]:
            sys.exit(where + ": expected 0 and dots")
        continue
    mean = sum(c[1] for c in inside) / len(inside)
    best = max(inside, key=lambda c: c[2])
    worst = min(inside, key=lambda c: c[2])
    if not near(f[6], mean, 1e3) or not near(f[8], best[2], 1) or not near(f[10], worst[2], 1):
        sys.exit(where + ": expected mean %r best %r worst %r" % (mean, best[2], worst[2]))
    # Ties: any position of the best (worst) value.
    best_at = {c[0] + 1 for c in inside if abs(c[2] - best[2]) <= 1e-9}
    worst_at = {c[0] + 1 for c in inside if abs(c[2] - worst[2]) <= 1e-9}
    if int(f[7]) not in best_at or int(f[9]) not in worst_at:
        sys.exit(where + ": best or worst position")
print("ok")
PY
}

# elements_case NAME ARGS...: the table against the TSV of the same run.
elements_case() {
  local name=$1
  shift
  score "$@" "$tree" "$tmp/sim.maf" >"$tmp/case.tsv"
  score --elements "$tmp/elements.bed" "$@" "$tree" "$tmp/sim.maf" \
    >"$tmp/out" 2>"$tmp/err"
  status=$?
  check "$name: runs" "$(is "$status" 0)"
  check "$name: sums of the positions" \
    "$(compare "$tmp/case.tsv" "$tmp/elements.bed" "$tmp/out" 2>&1)"
}
elements_case "elements"
elements_case "elements, 4 threads" --threads 4
elements_case "elements, --min-present 6" --min-present 6
elements_case "elements, a region" --region chr1:1500-2600

# --output: the same table, written to a file.
score --elements "$tmp/elements.bed" "$tree" "$tmp/sim.maf" >"$tmp/stdout.txt"
score --elements "$tmp/elements.bed" --output "$tmp/table.txt" "$tree" "$tmp/sim.maf"
check "elements to --output" "$(same_bytes "$tmp/table.txt" "$tmp/stdout.txt")"
# A gzip-compressed BED file.
gzip -c "$tmp/elements.bed" >"$tmp/elements.bed.gz"
score --elements "$tmp/elements.bed.gz" "$tree" "$tmp/sim.maf" >"$tmp/out"
check "a gzip BED file" "$(same_bytes "$tmp/out" "$tmp/stdout.txt")"

# Bad lines: each refused with the file, its line number and what is
# wrong; no output file is left.
bad_line() {
  local name=$1 text=$2 want=$3
  printf 'track name=x\nchr1\t0\t10\tgood\n%b\n' "$text" >"$tmp/bad.bed"
  rm -f "$tmp/bad.out"
  score --elements "$tmp/bad.bed" --output "$tmp/bad.out" "$tree" "$tmp/sim.maf" \
    >"$tmp/out" 2>"$tmp/err"
  status=$?
  check "bad BED ($name): status" "$(is "$status" 2)"
  check "bad BED ($name): message" \
    "$(is "$(cat "$tmp/err")" "zelkscore: elements $tmp/bad.bed, line 3: $want")"
  check "bad BED ($name): no output" "$( [ ! -e "$tmp/bad.out" ] && echo ok || echo "left")"
}
bad_line "two fields" 'chr1\t5' "a BED line needs chrom, start and end, the line has 2 fields"
bad_line "one field" 'chr1' "a BED line needs chrom, start and end, the line has 1 field"
bad_line "start not a count" 'chr1\t-5\t10' "start '-5' is not a count"
bad_line "end not a count" 'chr1\t5\t1e3' "end '1e3' is not a count"
bad_line "end before start" 'chr1\t50\t10\tx' "end 10 is before start 50"
bad_line "empty chrom" '\t\t5\t10' "a BED line needs chrom, start and end, the chrom is empty"

# What --elements does not go with.
for extra in "--format tsv" "--shard 1/2" "--check"; do
  # shellcheck disable=SC2086
  score --elements "$tmp/elements.bed" $extra "$tree" "$tmp/sim.maf" >"$tmp/out" 2>"$tmp/err"
  status=$?
  check "--elements with $extra: refused" "$(is "$status" 1)"
done
score --elements "$tmp/missing.bed" "$tree" "$tmp/sim.maf" >"$tmp/out" 2>"$tmp/err"
status=$?
check "a missing BED file" "$(is "$status:$(cat "$tmp/err")" "2:zelkscore: elements $tmp/missing.bed: cannot open: No such file or directory")"
finish
