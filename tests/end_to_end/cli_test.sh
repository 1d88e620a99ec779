#!/usr/bin/env bash
# End-to-end runs of the runZelk executable: arguments, standard error
# lines, exit statuses, refused input and write failures.
# Needs RUNZELK (the executable) and FIXTURES (tests/fixtures).
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

usage='Usage: <treefile> <bgA> <bgC> <bgG> <bgT>'
two="$tmp/two.nwk"
printf '(A:0.5,B:0.5);\n' >"$two"

# Wrong argument counts.
for args in "" "$two 0.25 0.25 0.25" "$two 0.25 0.25 0.25 0.25 0.25"; do
  # shellcheck disable=SC2086
  run $args
  check "usage for '$args'" "$(is "$status:$(cat "$tmp/err"):$(wc -c <"$tmp/out")" "1:$usage:0")"
done

# A complete run: the report, three standard-error lines, status 0.
run "$two" 0.25 0.25 0.25 0.25
check "two-leaf report" "$(cmp -s "$tmp/out" "$FIXTURES/two-leaf-uniform.report" && echo ok)"
check "standard error of a complete run" "$(is "$(cat "$tmp/err")" "$opening
0
$closing")"
check "status of a complete run" "$(is "$status" 0)"
check "27 report lines" "$(is "$(wc -l <"$tmp/out")" 27)"
cp "$tmp/out" "$tmp/uniform.report"

# Background values are read by their leading number.
run "$two" 0.25abc " 0.25" 0.25e0 +0.25
check "background with trailing text" "$(cmp -s "$tmp/out" "$tmp/uniform.report" && echo ok)"
run "$two" abc 0.25 0.25 0.25
cp "$tmp/out" "$tmp/abc.report"
run "$two" 0 0.25 0.25 0.25
check "a background that is not a number is 0" "$(cmp -s "$tmp/out" "$tmp/abc.report" && is "$status" 0)"

# The tree is the last word of the file, whatever the line ends.
i=0
for content in '(A:0.5,B:0.5);' '(A:0.5,B:0.5);\r\n' 'two leaves:\n(A:0.5,B:0.5);\n\n' '(A:0.5,\nB:0.1);\n(A:0.5,B:0.5);'; do
  i=$((i + 1))
  printf "$content" >"$tmp/form$i.nwk"
  run "$tmp/form$i.nwk" 0.25 0.25 0.25 0.25
  check "tree file form $i" "$(cmp -s "$tmp/out" "$tmp/uniform.report" && is "$status" 0)"
done

# Refused tree text: the table of bad_input_test.sh.

# Accepted oddities score like the plain tree.
for text in '(A:0.5,B:0.5):0.7;' '(A:0.5,B:0.5)root;'; do
  printf '%s' "$text" >"$tmp/odd.nwk"
  run "$tmp/odd.nwk" 0.25 0.25 0.25 0.25
  check "accepted '$text'" "$(cmp -s "$tmp/out" "$tmp/uniform.report" && is "$status" 0)"
done

# Tree files that cannot be read: one line, before any model message.
for path in "$tmp/missing.nwk" "$tmp"; do
  run "$path" 0.25 0.25 0.25 0.25
  case $path in
    *.nwk) reason='No such file or directory' ;;
    *) reason='Is a directory' ;;
  esac
  check "unreadable '$path'" "$(is "$status:$(cat "$tmp/err"):$(wc -c <"$tmp/out")" "2:runZelk: cannot read tree file '$path': $reason:0")"
done

# Engines and thread counts: the same bytes whichever is chosen.
three="$tmp/three.nwk"
printf '((A:0.1,B:0.2):0.05,(C:0.3,D:0):0.2,E:1e-300);\n' >"$three"
RUNZELK_ENGINE=reference run "$three" 0.3 0.2 0.2 0.3
cp "$tmp/out" "$tmp/reference.report"
check "reference engine" "$(is "$status:$(cat "$tmp/err")" "0:$opening
0
$closing")"
for setting in "RUNZELK_ENGINE=enumerate" "RUNZELK_THREADS=1" "RUNZELK_THREADS=0" \
               "RUNZELK_THREADS=3" "RUNZELK_THREADS=16 RUNZELK_ENGINE=enumerate"; do
  # shellcheck disable=SC2086
  env $setting "$RUNZELK" "$three" 0.3 0.2 0.2 0.3 >"$tmp/out" 2>"$tmp/err"
  status=$?
  check "$setting gives the reference bytes" "$(cmp -s "$tmp/out" "$tmp/reference.report" && is "$status:$(cat "$tmp/err")" "0:$opening
0
$closing")"
done

# Settings that are refused: one line, nothing else, status 2.
for setting in "RUNZELK_THREADS=" "RUNZELK_THREADS=-1" "RUNZELK_THREADS=two" \
               "RUNZELK_THREADS=1.5" "RUNZELK_THREADS=99999" "RUNZELK_ENGINE=" \
               "RUNZELK_ENGINE=fast" "RUNZELK_ENGINE=Reference"; do
  name=${setting%%=*}
  env "$setting" "$RUNZELK" "$two" 0.25 0.25 0.25 0.25 >"$tmp/out" 2>"$tmp/err"
  status=$?
  err=$(cat "$tmp/err")
  ok=no
  if [ "$status" = 2 ] && [ ! -s "$tmp/out" ] && [ "$(wc -l <"$tmp/err")" = 1 ] &&
     [[ "$err" == "runZelk: $name is '${setting#*=}': "* ]]; then
    ok=ok
  fi
  check "refused $setting: $err" "$ok"
done

# A value's own line breaks and control characters are written out, so
# that the refusal stays one line.
for setting in $'RUNZELK_THREADS=1\n2' $'RUNZELK_ENGINE=prune\r' $'RUNZELK_SHARD=1/2\n\e[2J'; do
  env "$setting" "$RUNZELK" "$two" 0.25 0.25 0.25 0.25 >"$tmp/out" 2>"$tmp/err"
  status=$?
  check "one line for $(printf %q "$setting")" "$(is "$status:$(wc -l <"$tmp/err"):$(grep -c $'[\r\e]' "$tmp/err")" "2:1:0")"
done

# A tree whose columns a 64-bit counter cannot count is refused up front.
wide="$tmp/wide.nwk"
{ printf '('; for j in $(seq 1 28); do printf 'L%d:0.1,' "$j"; done; printf 'L0:0.1);\n'; } >"$wide"
run "$wide" 0.25 0.25 0.25 0.25
# The error line comes last, after the model's own two lines.
check "28 leaves refused" "$(is "$status:$(wc -c <"$tmp/out"):$(cat "$tmp/err")" "2:0:$opening
$closing
runZelk: tree file '$wide': the tree has 29 leaves, so 5^29 columns; at most 27 leaves can be counted")"

# A report that cannot be written: output_failure_test.sh.

# Running out of memory is one error line and status 4, not a crash. The
# straightforward scorer lists all 5^12 columns at once, which cannot fit
# under this limit. (The sanitizers reserve more address space than any
# such limit allows, so their build skips this.)
if [ "${SANITIZED:-0}" != 1 ]; then
  big="$tmp/big.nwk"
  { printf '('; for j in $(seq 1 11); do printf 'L%d:0.1,' "$j"; done; printf 'L0:0.1);\n'; } >"$big"
  (ulimit -v 400000; RUNZELK_ENGINE=reference exec "$RUNZELK" "$big" 0.25 0.25 0.25 0.25) >"$tmp/out" 2>"$tmp/err"
  status=$?
  check "out of memory" "$(is "$status:$(tail -n 1 "$tmp/err")" "4:runZelk: out of memory (the tree is too large for this engine or this machine)")"
fi

# The tree file is read word by word: 250 MB of other words before the
# tree fit under a 300 MB limit, and an endless word (/dev/zero) is refused
# as too long, not taken for a lack of memory.
if [ "${SANITIZED:-0}" != 1 ]; then
  padded="$tmp/padded.nwk"
  head -c 250000000 /dev/zero | tr '\0' 'x' | fold -w 1000 >"$padded"
  printf '\n(A:0.5,B:0.5);\n' >>"$padded"
  (ulimit -v 300000; exec "$RUNZELK" "$padded" 0.25 0.25 0.25 0.25) >"$tmp/out" 2>"$tmp/err"
  status=$?
  check "250 MB before the tree" "$(is "$status:$(sed -n 4p "$tmp/out")" "0:AC	3.9507534927e-02	1.9753767463e-02	5.0000000000e-01")"
  rm -f "$padded"
  (ulimit -v 300000; exec "$RUNZELK" /dev/zero 0.25 0.25 0.25 0.25) >"$tmp/out" 2>"$tmp/err"
  status=$?
  check "an endless word" "$(is "$status:$(tail -n 1 "$tmp/err")" "2:runZelk: cannot read tree file '/dev/zero': a word of the file is longer than 67108864 bytes, longer than any tree that can be scored")"
fi

finish
