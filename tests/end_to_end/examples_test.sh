#!/usr/bin/env bash
# The example trees are sound trees with the leaves their README names,
# and the pruning script that made them adds lengths up exactly; the
# commands the READMEs give for the example files make them again, and
# the figures the README shows are what the programs print. Needs
# RUNZELK, ZELKSCORE, EXAMPLES, SOURCE and BUILD.
set -u
. "$(dirname "$0")/../support/checks.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# headers TREEFILE: the report's header lines, joined by spaces. The
# prune engine writes its first column at once, where the default engine
# first scores a whole block of them.
headers() {
  RUNZELK_ENGINE=prune "$RUNZELK" "$1" 0.3 0.2 0.2 0.3 2>/dev/null |
    sed -n '/^>/!q;s/^>//p' | tr '\n' ' '
}

check "great apes" "$(is "$(headers "$EXAMPLES/great-apes.nwk")" "hg38 panTro4 gorGor3 ponAbe2 ")"
check "five mammals" "$(is "$(headers "$EXAMPLES/five-mammals.nwk")" "hg38 mm10 rn6 bosTau8 canFam3 ")"
check "seven primates" "$(is "$(headers "$EXAMPLES/seven-primates.nwk")" "hg38 panTro4 gorGor3 ponAbe2 nomLeu3 rheMac3 calJac3 ")"
check "seventeen mammals" "$(is "$(headers "$EXAMPLES/seventeen-mammals.nwk")" "hg38 panTro4 ponAbe2 rheMac3 calJac3 otoGar3 tupChi1 mm10 rn6 cavPor3 oryCun2 bosTau8 equCab2 felCat8 canFam3 eriEur2 sorAra2 ")"

# Complete runs of the two small ones: status 0, every column once.
for pair in great-apes:625 five-mammals:3125; do
  name=${pair%%:*}
  "$RUNZELK" "$EXAMPLES/$name.nwk" 0.3 0.2 0.2 0.3 >"$tmp/out" 2>"$tmp/err"
  status=$?
  columns=$(grep -vc '^>' "$tmp/out")
  check "$name runs" "$(is "$status:$columns" "0:${pair#*:}")"
done

# The pruning script: a clade kept as it stands, merged paths added up in
# decimal, the length above a new root dropped, unknown leaves refused.
prune() { python3 "$EXAMPLES/prune-tree.py" "$@" 2>&1; }
printf 'header\n((A:0.1,(B:0.2,C:0.3):0.4):0.7,(D:0.1,E:0.2):0.05);\n' >"$tmp/t.nwk"
while IFS='|' read -r leaves expected; do
  # shellcheck disable=SC2086
  check "prune to $leaves" "$(is "$(prune "$tmp/t.nwk" $leaves)" "$expected")"
done <<'CASES'
A B C D E|((A:0.1,(B:0.2,C:0.3):0.4):0.7,(D:0.1,E:0.2):0.05);
A C|(A:0.1,C:0.7);
B D|(B:1.3,D:0.15);
B C|(B:0.2,C:0.3);
A B E|((A:0.1,B:0.6):0.7,E:0.25);
CASES
prune "$tmp/t.nwk" A Z >/dev/null
check "unknown leaf refused" "$(is "$?" 1)"
check "the great apes are a clade of the tree" \
  "$(is "$(prune "$EXAMPLES/seven-primates.nwk" hg38 panTro4 gorGor3 ponAbe2)" "$(cat "$EXAMPLES/great-apes.nwk")")"


# The checks below run zelkscore and the scripts into files of their own.
rm -f "$tmp/out" "$tmp/err"
status=

# Every pruned tree is the published tree pruned to its leaves.
published=$SOURCE/bench/trees/vertebrates-100.nh
for name in five-mammals five-species seven-primates seventeen-mammals; do
  # shellcheck disable=SC2046
  check "$name pruned from the published tree" \
    "$(is "$(prune "$published" $(headers "$EXAMPLES/$name.nwk"))" "$(cat "$EXAMPLES/$name.nwk")")"
done

# The simulated alignment is the simulator's, with the command given.
"$BUILD/bench/simulate_alignment" --seed 1 --conserved 0.25 --conserved-bed "$tmp/conserved.bed" \
  "$EXAMPLES/seventeen-mammals.nwk" 3000 >"$tmp/simulated.maf"
check "simulated-mammals.maf made again" "$(same_bytes "$tmp/simulated.maf" "$EXAMPLES/simulated-mammals.maf")"
check "its conserved stretches made again" "$(same_bytes "$tmp/conserved.bed" "$EXAMPLES/simulated-mammals-conserved.bed")"

# The README's quick start and its table of columns show what zelkscore
# writes: every TSV line the README shows is a line of the run.
readme=$SOURCE/README.md
"$ZELKSCORE" -b 0.3,0.2,0.2,0.3 "$EXAMPLES/seventeen-mammals.nwk" "$EXAMPLES/simulated-mammals.maf" >"$tmp/quick.tsv"
shown=$(grep $'^chr[12]\t[0-9]*\t' "$readme" | grep -vc $'\tconserved')
check "README's quick-start lines" "$([ "$shown" -gt 0 ] && grep $'^chr[12]\t[0-9]*\t' "$readme" | grep -v $'\tconserved' | grep -vxFf "$tmp/quick.tsv" | sed 's/^/not written: /' | head -3 | grep . || echo ok)"
# Its lines of elements are those --elements writes for the example BED.
"$ZELKSCORE" -b 0.3,0.2,0.2,0.3 --elements "$EXAMPLES/simulated-mammals-conserved.bed" \
  "$EXAMPLES/seventeen-mammals.nwk" "$EXAMPLES/simulated-mammals.maf" | cut -f 1-7 >"$tmp/elements.txt"
shown=$(grep -c $'^chr[12]\t[0-9]*\t[0-9]*\tconserved' "$readme")
check "README's element lines" "$([ "$shown" -gt 0 ] && grep $'^chr[12]\t[0-9]*\t[0-9]*\tconserved' "$readme" | grep -vxFf "$tmp/elements.txt" | sed 's/^/not written: /' | head -3 | grep . || echo ok)"
"$ZELKSCORE" -b 0.3,0.2,0.2,0.3 "$EXAMPLES/seventeen-mammals.nwk" "$EXAMPLES/columns.fa" >"$tmp/columns.tsv"
while IFS=$'\t' read -r _ _ column present _ _ ratio; do
  [ "$column" = column ] && continue
  log10=$(python3 -c "import math; print('%.3f' % math.log10(float('$ratio')))" | sed 's/^-/−/')
  check "README's score of $column" "$(grep -qF "| \`$column\` | $present | $log10 |" "$readme" || grep -qF "| \`$column\` | $present | **$log10** |" "$readme" && echo ok || echo "no row '$column | $present | $log10'")"
done < <(grep -v '^#' "$tmp/columns.tsv")

# The comparison script's own arithmetic, on hand-worked cases: ranks
# with ties, the log10 of numbers below a double's range, and the model
# handed to phyloP (lengths times 1 - sum(bg^2) = 0.74, leaves renamed).
agreement() {
  python3 - "$EXAMPLES/phylop-agreement.py" "$1" <<'PY' 2>&1
import importlib.util, sys
found = importlib.util.spec_from_file_location("agreement", sys.argv[1])
a = importlib.util.module_from_spec(found)
found.loader.exec_module(a)
print(eval(sys.argv[2], vars(a)))
PY
}
while IFS='|' read -r expression expected; do
  check "phylop-agreement.py: $expression" "$(is "$(agreement "$expression")" "$expected")"
done <<'CASES'
round(spearman([1, 2, 2, 3], [1, 3, 2, 4]), 6)|0.948683
spearman([1, 2, 3, 4], [8, 6, 4, 2])|-1.0
ranks([5, 1, 5, 5, 2])|[4.0, 1.0, 4.0, 4.0, 2.0]
round(log10_of("3.1415926536e-612"), 5)|-611.50285
log10_of("0.0000000000e+00")|None
model_text("(A:1,B:0.5);", [0.3, 0.2, 0.2, 0.3], {"A": "hg19"}).split("TREE: ")[1].strip()|(hg19:0.74,B:0.37);
auc([3, 4], [1, 2])|1.0
auc([1, 2], [2, 3])|0.125
median([3, 1, 2, 10])|2.5
CASES

# The comparison with phyloP, where PHAST is installed: the figures the
# README gives.
if command -v phyloP >/dev/null; then
  python3 "$EXAMPLES/phylop-agreement.py" --zelkscore "$ZELKSCORE" --truth "$EXAMPLES/simulated-mammals-conserved.bed" \
    "$EXAMPLES/seventeen-mammals.nwk" "$EXAMPLES/simulated-mammals.maf" >"$tmp/agreement" 2>&1
  rho=$(sed -n 's/^spearman (at least 1 present): \([0-9.]*\) .*/\1/p' "$tmp/agreement")
  signs=$(sed -n 's/^signs agree .*(\([0-9.]*%\))$/\1/p' "$tmp/agreement")
  check "README's Spearman with phyloP" "$([ -n "$rho" ] && grep -q "is \*\*$rho\*\*" "$readme" && echo ok || echo "printed '$rho': $(cat "$tmp/agreement")")"
  check "README's signs with phyloP" "$([ -n "$signs" ] && grep -q "\*\*$signs\*\*" "$readme" && echo ok || echo "printed '$signs'")"
  # The medians and AUCs inside and outside the conserved stretches, as
  # the README rounds them ("0.35 ... −0.13 ... 0.85 (phyloP 0.86)").
  figures=$(sed -n 's/.*: median \([-0-9.]*\) conserved, \([-0-9.]*\) others; AUC \([0-9.]*\)$/\1 \2 \3/p' "$tmp/agreement" |
    xargs printf '%.2f ' | sed 's/-/−/g')
  read -r zin zout zauc pin pout pauc <<<"$figures"
  check "README's conserved stretches" "$(tr '\n' ' ' <"$readme" | grep -q "$zin in them.*$zout outside.*$zauc (phyloP: $pauc)" && echo ok || echo "printed '$figures'")"
fi

finish
