#!/usr/bin/env bash
# What zelkscore takes from the field's pipelines: phyloFit models as the
# tree file, Newick written over lines with blanks and comments, the
# background from the alignments, and hal2maf's blocks (reference rows on
# the - strand, several rows of one species). Needs ZELKSCORE, RUNZELK,
# FIXTURES and EXAMPLES.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

run() { "$ZELKSCORE" "$@" >"$tmp/out" 2>"$tmp/err"; status=$?; }

# refused STATUS TEXT: the run ended with STATUS, nothing on standard
# output, and one line on standard error that starts with the program's
# name and holds TEXT.
refused() {
  if [ "$status" != "$1" ]; then echo "status $status, expected $1"
  elif [ -s "$tmp/out" ]; then echo "standard output not empty"
  elif [ "$(wc -l <"$tmp/err")" != 1 ]; then echo "not one error line"
  elif ! grep -qF -- "$2" "$tmp/err" || ! grep -q "^zelkscore: " "$tmp/err"; then echo "does not say '$2'"
  else echo ok
  fi
}

# --- A phyloFit model as the tree file -------------------------------
mod="$EXAMPLES/ucsc-example.mod"   # phyloFit --subst-mod REV on the MAF
maf="$EXAMPLES/ucsc-example.maf"
if command -v phyloFit >/dev/null; then
  # The model is phyloFit's, made again with the command examples/README.md
  # gives: the same lines and background (phyloFit's optimiser starts at
  # random, so the lengths differ in their last digits).
  tail -n +2 "$maf" >"$tmp/u.maf"
  (cd "$tmp" && phyloFit --tree "(((hg16,panTro1),baboon),(mm4,rn3))" --subst-mod REV --msa-format MAF -o again u.maf >/dev/null 2>&1)
  shape() { sed -e 's/[-0-9.e]*[0-9]//g' -e 's/ *$//' "$1"; }
  check "ucsc-example.mod made again by phyloFit" "$(is "$(shape "$tmp/again.mod" | md5sum)$(grep BACKGROUND "$tmp/again.mod")" "$(shape "$mod" | md5sum)$(grep BACKGROUND "$mod")")"
fi
sed -n 's/^TREE: //p' "$mod" >"$tmp/tree.nwk"
bg=$(sed -n 's/^BACKGROUND: *//p' "$mod" | tr -s ' ' ',' | sed 's/,$//')
run -b "$bg" "$tmp/tree.nwk" "$maf"
check "the model's tree and background, given by hand" "$(is "$status" 0)"
cp "$tmp/out" "$tmp/explicit.tsv"
run "$mod" "$maf"
check "a model gives the same bytes" "$(same_bytes "$tmp/out" "$tmp/explicit.tsv")"
check "a REV model: one line says what is set aside" "$(is "$(wc -l <"$tmp/err"):$(grep -c 'substitution model REV' "$tmp/err")" 1:1)"
run -b 0.3,0.2,0.2,0.3 "$mod" "$maf"
cp "$tmp/out" "$tmp/override.tsv"
run -b 0.3,0.2,0.2,0.3 "$tmp/tree.nwk" "$maf"
check "--background overrides the model's" "$(same_bytes "$tmp/override.tsv" "$tmp/out")"
check "another background changes the scores" "$(cmp -s "$tmp/override.tsv" "$tmp/explicit.tsv" && echo "the same" || echo ok)"
sed 's/^SUBST_MOD: REV/SUBST_MOD: F81/' "$mod" >"$tmp/f81.mod"
run "$tmp/f81.mod" "$maf"
check "an F81 model: nothing on standard error" "$([ "$status" = 0 ] && [ ! -s "$tmp/err" ] && echo ok || echo "status $status")"
# Refused models: status 2, the file and its line.
while IFS='|' read -r from to where; do
  sed "s/$from/$to/" "$mod" >"$tmp/bad.mod"
  run "$tmp/bad.mod" "$maf"
  check "model with '$to'" "$(refused 2 "tree file '$tmp/bad.mod', $where")"
done <<'CASES'
^ALPHABET: A C G T|ALPHABET: A C G T N|line 1: ALPHABET
^ORDER: 0|ORDER: 1|line 2: ORDER
^BACKGROUND: 0.379562|BACKGROUND:|line 5: BACKGROUND has 3 values
^TREE: (((hg16|TREE: (((hg 16|line 11, character 13: a blank inside a name
^TREE:|TREES:|line 11: the model has no TREE
CASES
grep -v '^BACKGROUND' "$mod" >"$tmp/nobg.mod"
run "$tmp/nobg.mod" "$maf"
check "a model without BACKGROUND and no --background" "$(refused 1 "no background")"
run "$tmp/tree.nwk" "$maf"
check "Newick and no --background" "$(refused 1 "no background")"

# --- Newick as it is written ----------------------------------------
tree="$FIXTURES/scoring/three-species.nwk"
maf3="$FIXTURES/scoring/two-chromosomes.maf"
run -b 0.3,0.2,0.2,0.3 "$tree" "$maf3"
cp "$tmp/out" "$tmp/one-word.tsv"
printf '[written by hand]\n(\n  (ref : 0.1,\tb:0.2) [90] :0.05,\r\n  c:0.3\n) ;\n' >"$tmp/lines.nwk"
run -b 0.3,0.2,0.2,0.3 "$tmp/lines.nwk" "$maf3"
check "a tree over lines, with blanks and comments" "$(same_bytes "$tmp/out" "$tmp/one-word.tsv")"
printf '((ref:0.1,\n  b:0.2):0.05,\n  c:0.3)));\n' >"$tmp/bad.nwk"
run -b 0.3,0.2,0.2,0.3 "$tmp/bad.nwk" "$maf3"
check "a refused tree names its line" "$(refused 2 "tree file '$tmp/bad.nwk', line 3, character 9: ')' closes a group")"
printf '((ref:0.1,b:0.2):0.05,c:0.3);\n((ref:0.1,b:0.2):0.05,c:0.3);\n' >"$tmp/two.nwk"
run -b 0.3,0.2,0.2,0.3 "$tmp/two.nwk" "$maf3"
check "two trees" "$(refused 2 "line 2, character 1: text after the tree's closing ';'")"
# runZelk keeps its last word, and says why a tree of several words fails.
"$RUNZELK" "$tmp/lines.nwk" 0.3 0.2 0.2 0.3 >"$tmp/out" 2>"$tmp/err"; status=$?
check "runZelk on a tree over lines" "$([ "$status" = 2 ] && grep -q "^runZelk: .*the tree must be one word without blanks" "$tmp/err" && echo ok || echo "status $status")"
printf 'header words\n((ref:0.1,b:0.2):0.05,c:0.3);\n' >"$tmp/header.nwk"
"$RUNZELK" "$tmp/header.nwk" 0.3 0.2 0.2 0.3 >"$tmp/out" 2>"$tmp/err"; status=$?
"$RUNZELK" "$tree" 0.3 0.2 0.2 0.3 >"$tmp/want" 2>/dev/null
check "runZelk still takes the last word" "$(same_bytes "$tmp/out" "$tmp/want")"
printf '((ref:0.1,b:0.2):0.05,c:0.3;\n' >"$tmp/open.nwk"
"$RUNZELK" "$tmp/open.nwk" 0.3 0.2 0.2 0.3 >"$tmp/out" 2>"$tmp/err"; status=$?
check "runZelk on a one-word tree: no word about blanks" "$([ "$status" = 2 ] && ! grep -q "one word" "$tmp/err" && echo ok || echo "status $status")"

# --- The background from the alignments ------------------------------
run -b auto "$mod" "$maf"
check "--background auto" "$(is "$status" 0)"
auto=$(sed -n 's/^zelkscore: background from the alignments (A,C,G,T): //p' "$tmp/err")
cp "$tmp/out" "$tmp/auto.tsv"
# The composition of the leaves' bases at reference positions, by hand:
# the reference row's non-gap columns, every row's A C G T there.
want=$(grep '^s ' "$maf" | awk '
  $2 ~ /^hg16/ { ref = $7; n++; block[n] = ""; }
  { rows[n] = rows[n] " " $7 }
  END {
    for (b = 1; b <= n; b++) {
      split(substr(rows[b], 2), r, " "); ref = r[1]
      for (i = 1; i <= length(ref); i++) if (substr(ref, i, 1) != "-")
        for (k in r) { c = toupper(substr(r[k], i, 1)); if (c ~ /[ACGT]/) { t[c]++; all++ } }
    }
    printf "%.6f,%.6f,%.6f,%.6f", t["A"]/all, t["C"]/all, t["G"]/all, t["T"]/all
  }')
got=$(echo "$auto" | awk -F, '{ printf "%.6f,%.6f,%.6f,%.6f", $1, $2, $3, $4 }')
check "--background auto is the composition" "$(is "$got" "$want")"
run -b "$auto" "$mod" "$maf"
check "the printed background gives the same bytes" "$(same_bytes "$tmp/out" "$tmp/auto.tsv")"
run -b auto --region chr7:27578829-27578840 "$mod" "$maf"
grep -v '^#' "$tmp/out" >"$tmp/region.tsv"
check "a region is scored on the whole input's background" "$(is "$(grep -cvxFf <(grep -v '^#' "$tmp/auto.tsv") "$tmp/region.tsv")" 0)"
"$ZELKSCORE" -b auto "$mod" - <"$maf" >"$tmp/out" 2>"$tmp/err"; status=$?
check "--background auto refuses standard input" "$(refused 2 "standard input cannot be read again")"

# --- hal2maf's blocks --------------------------------------------------
# flip EVERY: the MAF on standard input with its blocks reverse-
# complemented (every block with EVERY=1, else every other one): starts
# counted from the other end of the source, strands turned, texts reversed
# and complemented.
flip() {
  awk -v every="$1" '
    /^a/ { block++ }
    ($1 == "s" || $1 == "e") && (every || block % 2 == 1) {
      text = $7
      if ($1 == "s") {
        text = ""
        for (i = length($7); i > 0; i--) {
          c = substr($7, i, 1); j = index("ACGTacgt", c)
          text = text (j ? substr("TGCAtgca", j, 1) : c)
        }
      }
      print $1, $2, $6 - $3 - $4, $4, ($5 == "+" ? "-" : "+"), $6, text
      next
    }
    { print }'
}
for every in 1 0; do
  flip $every <"$maf" >"$tmp/flipped.maf"
  check "the reference is on - ($every)" "$(grep -q '^s hg16.chr7 [0-9]* [0-9]* -' "$tmp/flipped.maf" && echo ok || echo none)"
  for format in tsv bedgraph wig; do
    run -f $format "$mod" "$maf"; cp "$tmp/out" "$tmp/want"
    run -f $format "$mod" "$tmp/flipped.maf"
    check "a flipped MAF ($every), $format: the same output" "$(same_bytes "$tmp/out" "$tmp/want")"
  done
done

# Copies of one species in a block, under every policy.
dup="$FIXTURES/alignment/duplicate-copies.maf"
printf '((hg:0.1,mm:0.2):0.05,rn:0.3);\n' >"$tmp/three.nwk"
columns() { grep -v '^#' "$tmp/out" | cut -f3 | tr '\n' ' '; }
for policy in agree first missing; do
  run -b 0.3,0.2,0.2,0.3 --duplicates $policy "$tmp/three.nwk" "$dup"
  columns >"$tmp/$policy"
done
run -b 0.3,0.2,0.2,0.3 "$tmp/three.nwk" "$dup"
check "agree is the default" "$(is "$(columns)" "$(cat "$tmp/agree")")"
check "--duplicates agree" "$(is "$(cat "$tmp/agree")" "AAA C-C GGG TTT AAA C-C AA- -C- GG- ")"
check "--duplicates first" "$(is "$(cat "$tmp/first")" "AAA CCC GGG TTT AAA C-C AA- CC- GG- ")"
check "--duplicates missing" "$(is "$(cat "$tmp/missing")" "A-A C-C G-G T-T A-A C-C -A- -C- -G- ")"
run -b 0.3,0.2,0.2,0.3 --duplicates refuse "$tmp/three.nwk" "$dup"
check "--duplicates refuse names the others" "$(refused 2 "duplicate-copies.maf, line 8: a second row of species 'mm' in this block (the first is on line 7); --duplicates agree (the default), first or missing")"
run -b 0.3,0.2,0.2,0.3 --duplicates some "$tmp/three.nwk" "$dup"
check "an unknown policy" "$(refused 2 "expected agree, refuse, first or missing")"

finish
