#!/usr/bin/env bash
# End-to-end runs of runZelk with RUNZELK_ENGINE=prune: the report's form,
# its numbers against the reference's, threads, refused background values
# and write failures. Needs RUNZELK (the executable).
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

# A zero-length branch, one whose e^-t rounds to 1, multifurcation and a
# single-child node.
tree="$tmp/tree.nwk"
printf '((A:0.1,B:0.2):0.05,((C:0.3,D:0):0.2):0.1,E:1e-300);\n' >"$tree"

for bg in "0.3 0.2 0.2 0.3" "0.9 0.05 0.6 1.7"; do
  # shellcheck disable=SC2086
  RUNZELK_ENGINE=reference "$RUNZELK" "$tree" $bg >"$tmp/reference" 2>/dev/null
  # shellcheck disable=SC2086
  RUNZELK_ENGINE=prune run "$tree" $bg
  check "prune run ($bg): status and standard error" "$(is "$status:$(cat "$tmp/err")" "0:$opening
0
$closing")"
  # Same lines, same letters; numbers as the reference's up to the last of
  # the ten printed digits.
  verdict=$(awk -F'\t' '
    function fail(why) { print why; failed = 1; exit }
    NR == FNR { want[FNR] = $0; n = FNR; next }
    {
      got = FNR
      if (FNR > n) fail("extra line " FNR)
      if (substr($0, 1, 1) == ">") { if ($0 != want[FNR]) fail("line " FNR ": " $0); next }
      if (NF != 4) fail("line " FNR " has " NF " fields")
      split(want[FNR], w, "\t")
      if ($1 != w[1]) fail("letters " $1 " for " w[1])
      for (k = 2; k <= 4; ++k) {
        a = $k + 0; b = w[k] + 0
        d = a - b; if (d < 0) d = -d
        m = a < 0 ? -a : a; if ((b < 0 ? -b : b) > m) m = b < 0 ? -b : b
        if ($k != w[k] && d > 2e-10 * m) fail("line " FNR " field " k ": " $k " vs " w[k])
      }
    }
    END { if (!failed) print (got == n ? "ok" : "lines: " got " of " n) }
  ' "$tmp/reference" "$tmp/out")
  check "prune report ($bg) matches the reference's: $verdict" "$verdict"
done

# Thread counts change nothing.
RUNZELK_ENGINE=prune "$RUNZELK" "$tree" 0.3 0.2 0.2 0.3 >"$tmp/one" 2>/dev/null
for threads in 2 3 0; do
  RUNZELK_ENGINE=prune RUNZELK_THREADS=$threads run "$tree" 0.3 0.2 0.2 0.3
  check "prune with $threads threads gives the same bytes" "$(cmp -s "$tmp/out" "$tmp/one" && is "$status" 0)"
done

# Background values that are no Dirichlet parameters: one error line of
# its own, nothing on standard output, status 2.
for case in "0.3 0 0.2 0.3|C is 0" "-0.1 0.2 0.2 0.3|A is -0.1" \
            "0.3 0.2 nan 0.3|G is nan" "0.3 0.2 0.2 x|T is 0"; do
  bg=${case%%|*}
  what=${case#*|}
  # shellcheck disable=SC2086
  RUNZELK_ENGINE=prune run "$tree" $bg
  errors=$(grep -c '^runZelk: ' "$tmp/err")
  line=$(grep '^runZelk: ' "$tmp/err")
  ok=no
  if [ "$status" = 2 ] && [ ! -s "$tmp/out" ] && [ "$errors" = 1 ] &&
     [[ "$line" == "runZelk: the background value for $what; the prune engine"*"positive"* ]]; then
    ok=ok
  fi
  check "prune refuses background $bg (status $status: $(cat "$tmp/err"))" "$ok"
done
# Every positive finite background gets a complete report or one error
# line that says why the table's doubles cannot hold the likelihoods, and
# never a signal: tiny, huge, mixed, and sums beyond the largest double.
cater="$tmp/caterpillar.nwk"
printf '(((((A:0.1,B:0.2):0.05,C:0.3):0.1,D:0.2):0.15,E:0.1):0.2,F:0.4);\n' >"$cater"
for case in "1e155 1 1 1|2" "1 1e-200 1 1e-200|2" "1 1e308 1e308 1|2" \
            "1e-300 1e-300 1e-300 1e-300|2" "1e200 1 1 1|2" \
            "1 1e-20 1 1e-20|0" "43 43 43 43|0" "1e-12 1e-12 1e-12 1e-12|0" \
            "1e20 1 1 1|0" "0.4 0.3 1e-30 0.3|0"; do
  bg=${case%%|*}
  want=${case#*|}
  # shellcheck disable=SC2086
  RUNZELK_ENGINE=prune run "$cater" $bg
  errors=$(grep -c '^runZelk: ' "$tmp/err")
  ok=no
  if [ "$want" = 2 ] && [ "$status" = 2 ] && [ ! -s "$tmp/out" ] &&
     [ "$errors" = 1 ] && grep -q "^runZelk: the background values .*double" "$tmp/err"; then
    ok=ok
  elif [ "$want" = 0 ] && [ "$status" = 0 ] && [ "$errors" = 0 ] &&
       [ "$(wc -l <"$tmp/out")" = 15631 ] && ! grep -q 'nan\|inf' "$tmp/out"; then
    ok=ok
  fi
  check "prune background $bg (status $status: $(tail -n 1 "$tmp/err"))" "$ok"
done
# The column of the 1e-20 case that once came out 94 for 0.0042.
RUNZELK_ENGINE=prune run "$cater" 1 1e-20 1 1e-20
check "prune AAAGTC at 1 1e-20 1 1e-20" "$(is "$(grep '^AAAGTC' "$tmp/out")" "AAAGTC	4.6387148238e-42	1.9657749208e-44	4.2377576452e-03")"

# The default engine still writes such a run's infinities and NaNs.
run "$tree" 0.3 0 0.2 0.3
check "enumerate accepts a zero background value" "$(is "$status:$(wc -l <"$tmp/out")" "0:3130")"

# A report that cannot be written: output_failure_test.sh.

finish
