#!/usr/bin/env bash
# Every class of bad input, as one table, run through the runZelk
# executable. Each row either gets its documented report or is refused
# with one "runZelk: ..." line, a non-zero status and nothing on standard
# output; no row may end by a signal or with a sanitizer report.
# Needs RUNZELK (the executable) and FIXTURES (tests/fixtures). The big
# inputs are made here, in a temporary folder, and never kept.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
u='0.25 0.25 0.25 0.25'
tree="$tmp/tree.nwk"

# Makers: each writes one tree file on standard output.
repeat() {  # repeat TEXT COUNT: TEXT written COUNT times
  local text=$1 count=$2
  local chunk=$text
  while [ ${#chunk} -lt 65536 ] && [ $((${#chunk} / ${#text} * 2)) -le "$count" ]; do
    chunk=$chunk$chunk
  done
  local per=$((${#chunk} / ${#text})) done=0
  while [ $((done + per)) -le "$count" ]; do
    printf '%s' "$chunk"
    done=$((done + per))
  done
  while [ "$done" -lt "$count" ]; do
    printf '%s' "$text"
    done=$((done + 1))
  done
}
# Bytes 0 to 255 in a fixed scrambled order, 16 times over: no text at all.
# The escapes are gathered first and written by one printf.
garbage() {
  local k escape all=''
  for ((k = 0; k < 4096; k++)); do
    printf -v escape '\\%03o' $(((k * 167 + k / 256 * 13) % 256))
    all+=$escape
  done
  printf "$all"
}
# One leaf under DEPTH nested single-child groups.
nested() { repeat '(' "$1"; printf 'A:1'; repeat '):1' $(($1 - 1)); printf ');'; }
# A ladder of DEPTH nested groups, each adding one leaf: ((A:1,B:1):1,C:1)...
ladder() {
  repeat '(' "$1"
  printf 'L0:1,L1:1)'
  local k
  for ((k = 2; k <= $1; k++)); do printf ':1,L%d:1)' "$k"; done
  printf ';'
}
# A flat group of COUNT leaves.
flat() {
  printf '(L1:1'
  local k
  for ((k = 2; k <= $1; k++)); do printf ',L%d:1' "$k"; done
  printf ');'
}


# Ends by a signal, or a sanitizer spoke: a crash whatever else happened.
crashed() {
  [ "$status" -ge 128 ] ||
    grep -qE 'AddressSanitizer|LeakSanitizer|runtime error:|terminate called' "$tmp/err"
}

# refused [CHARACTER [WORDS]]: one error line naming the program, besides
# the model's own messages; status non-zero; standard output empty. A
# CHARACTER is where the tree text was refused: then standard error is
# the ended opening line and the error line alone. An empty CHARACTER
# leaves the position unchecked.
refused() {
  local errors others
  errors=$(grep -c '^runZelk: ' "$tmp/err")
  others=$(grep -vc -e '^runZelk: ' -e '^Initialize RavEzozo ... \(done.\)\?$' \
    -e '^RavEzozo has just been freed.$' "$tmp/err")
  if [ "$status" = 0 ]; then echo "exit status 0"
  elif [ -s "$tmp/out" ]; then echo "standard output not empty"
  elif [ "$errors" != 1 ] || [ "$others" != 0 ]; then echo "not one error line"
  elif [ -n "${1:-}" ] && ! grep -q "^runZelk: tree file '$tree', character $1 of the tree text: " "$tmp/err"; then
    echo "not refused at character $1"
  elif [ -n "${1:-}" ] && { [ "$(sed -n 1p "$tmp/err")" != "Initialize RavEzozo ... " ] ||
                             [ "$(wc -l <"$tmp/err")" != 2 ]; }; then
    echo "not the ended opening line and the error line alone"
  elif [ $# -ge 2 ] && ! grep -q "$2" "$tmp/err"; then echo "does not say '$2'"
  else echo ok
  fi
}

# A complete run: status 0, a report, and the three standard-error lines.
complete() {
  if [ "$status" != 0 ]; then echo "exit status $status"
  elif [ ! -s "$tmp/out" ]; then echo "no report"
  elif [ "$(cat "$tmp/err")" != "$opening
0
$closing" ]; then echo "unexpected standard error"
  else echo ok
  fi
}

# report LINES [LINE...]: a complete run whose report has LINES lines and
# holds each given line (\t for a tab).
report() {
  local lines=$1 line verdict
  shift
  verdict=$(complete)
  if [ "$verdict" != ok ]; then echo "$verdict"; return; fi
  if [ "$(wc -l <"$tmp/out")" != "$lines" ]; then
    echo "$(wc -l <"$tmp/out") report lines, expected $lines"; return
  fi
  for line in "$@"; do
    if ! grep -qxF -e "$(printf '%b' "$line")" "$tmp/out"; then
      echo "no line '$line'"; return
    fi
  done
  echo ok
}

# like TREETEXT BG...: a complete run with the same report as a run on
# TREETEXT with BG.
like() {
  local text=$1 verdict
  shift
  verdict=$(complete)
  if [ "$verdict" != ok ]; then echo "$verdict"; return; fi
  printf '%s' "$text" >"$tmp/like.nwk"
  "$RUNZELK" "$tmp/like.nwk" "$@" >"$tmp/like.out" 2>/dev/null
  if ! cmp -s "$tmp/out" "$tmp/like.out"; then echo "report differs from '$text' $*"
  else echo ok
  fi
}

# The table: what it is | maker of the tree file | background | expected.
# Makers and expectations are shell words, run as they stand.
while IFS='|' read -r name maker bg expected; do
  name=$(echo $name)
  [ -z "$name" ] && continue
  eval "$maker" >"$tree"
  eval "set -- $bg"
  run "$tree" "$@"
  if crashed; then
    check "$name" "crashed"
  else
    check "$name" "$(eval "$expected")"
  fi
done <<'TABLE'
group left open                 | printf '((A:1,B:1):1,C:1;'              | $u        | refused 18 "1 open group"
outermost group left open       | printf '(A:1,B:1\n'                     | $u        | refused 9 "1 open group"
group closed twice              | printf '(A:1,B:1)):1;'                  | $u        | refused 10 "never opened"
group closed twice, no length   | printf '(A:1,B:1));\n'                  | $u        | refused 10 "never opened"
comma outside the groups        | printf '(A:1,B:1),C:1);\n'              | $u        | refused 10 "outside the tree's outermost group"
colon first                     | printf ':1\n'                           | $u        | refused 1 "no node before it"
length outside any group        | printf 'A:1\n'                          | $u        | refused 2 "outside any group"
second tree after the first     | printf '(A:1,B:1);(C:1,D:1);\n'         | $u        | refused 11 "after the tree is complete"
semicolon alone                 | printf ';\n'                            | $u        | refused 1 "no leaf"
empty line                      | printf '\n'                             | $u        | refused 1 "empty"
leaf without branch length      | printf '(A:1,B);'                       | $u        | refused 6 "no ':' and branch length"
group without branch length     | printf '((A:1,B:1),C:1);'               | $u        | refused 2 "no ':' and branch length"
inner group without length      | printf '(((A:1,B:1),C:1):1,D:1);'       | $u        | refused 3 "no ':' and branch length"
empty file                      | printf ''                               | $u        | refused 1 "empty"
white space only                | printf ' \t\r\n\f\v \n'                 | $u        | refused 1 "empty"
no tree word                    | printf 'no tree here\n'                 | $u        | refused 1 "no leaf"
binary garbage                  | garbage                                 | $u        | refused
binary bytes in names           | printf '(\x01\x7f\xfe:0.5,\x80:0.5);' | $u        | report 27 '>\x01\x7f\xfe' 'AA\t1.3147739522e-01\t1.9073869761e-01\t1.4507337728e+00'
50 MB word of name characters   | repeat x 52428800                       | $u        | refused 1 "no leaf"
50 MB word of open groups       | repeat '(' 52428800                     | $u        | refused 52428801 "52428800 open group"
50 MB word of closed groups     | repeat ')' 52428800                     | $u        | refused 1 "never opened"
100,000 unclosed groups         | repeat '(' 100000                       | $u        | refused 100001 "100000 open group"
100,000 nested groups, no lengths | repeat '(' 100000; printf 'A:1'; repeat ')' 100000 | $u | refused 2 "no ':' and branch length"
100,000 nested single-child groups | nested 100000                 | $u        | refused "" "can be counted"
100,000 nested groups of leaves | ladder 100000                           | $u        | refused "" "can be counted"
40 leaves                       | flat 40                                 | $u        | refused "" "40 leaves"
one leaf under 40 nested groups | nested 40                               | $u        | refused "" "40 internal nodes"
names with quotes               | printf "('A':0.5,\"B\":0.5);"           | $u        | report 27 ">'A'" '>"B"' 'AA\t1.3147739522e-01\t1.9073869761e-01\t1.4507337728e+00'
names with brackets             | printf '([c]A:0.5,B[&&x]:0.5);'         | $u        | report 27 '>[c]A' '>B[&&x]'
names with semicolons           | printf '(A;:0.5,;B:0.5);'               | $u        | report 27 '>A;' '>;B'
branch length nan               | printf '(A:nan,B:1);'                   | $u        | report 27 'AA\t-nan\t-nan\t-nan' '-A\t2.5000000000e-01\t2.5000000000e-01\t1.0000000000e+00'
branch length inf               | printf '(A:inf,B:1);'                   | $u        | report 27 'AA\t6.2500000000e-02\t1.5625000000e-01\t2.5000000000e+00'
branch length 1e400             | printf '(A:1e400,B:1);'                 | $u        | like '(A:inf,B:1);' $u
branch length -0                | printf '(A:-0,B:1);'                    | $u        | like '(A:0,B:1);' $u
background abc                  | printf '(A:0.5,B:0.5);'                 | abc 0.25 0.25 0.25    | like '(A:0.5,B:0.5);' 0 0.25 0.25 0.25
background 0x1p-2               | printf '(A:0.5,B:0.5);'                 | 0x1p-2 0x1p-2 0.25 0x.4p0 | report 27 'AA\t1.3147739522e-01\t1.9073869761e-01\t1.4507337728e+00'
background 1e-400               | printf '(A:0.5,B:0.5);'                 | 1e-400 0.25 0.25 0.25 | like '(A:0.5,B:0.5);' 0 0.25 0.25 0.25
TABLE

finish
