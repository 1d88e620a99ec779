#!/usr/bin/env bash
# cmake --install into a scratch prefix: the executables, their manual pages,
# the library, headers and CMake package; then a separate project
# (examples/consumer) found through the package, built and run.
# Needs BUILD (this build tree), SOURCE (the source tree), CXX, BUILD_TYPE.
set -u
. "$(dirname "$0")/../support/checks.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"

if ! cmake --install "$BUILD" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  echo "0 passed, 1 failed"
  exit 1
fi
for program in runZelk zelkscore; do
  check "executable $program" "$(present "$prefix/bin/$program")"
  check "manual page $program" "$(present "$prefix/share/man/man1/$program.1")"
done
check "headers" "$(present "$prefix/include/runzelk/ravezozo.h")"
# The public surface is these headers and no more.
check "installed headers" "$(is "$(cd "$prefix/include/runzelk" && ls | tr '\n' ' ')" "alignments.h column_engine.h errors.h ravezozo.h runzelk.h tree_model.h ")"
config=$(find "$prefix" -name runzelkConfig.cmake)
check "package file" "$(present "${config:-$prefix/lib/cmake/runzelk/runzelkConfig.cmake}")"

# The installed executable is the built one.
printf '(A:0.5,B:0.5);\n' >"$tmp/two.nwk"
"$prefix/bin/runZelk" "$tmp/two.nwk" 0.25 0.25 0.25 0.25 >"$tmp/installed.out" 2>/dev/null
"$BUILD/app/runZelk" "$tmp/two.nwk" 0.25 0.25 0.25 0.25 >"$tmp/built.out" 2>/dev/null
check "installed runZelk runs" "$(cmp -s "$tmp/installed.out" "$tmp/built.out" && echo ok)"

# A project of its own that finds the package and calls the scorer.
if cmake -S "$SOURCE/examples/consumer" -B "$tmp/consumer" \
     -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$CXX" \
     -DCMAKE_BUILD_TYPE="$BUILD_TYPE" >"$tmp/consumer.log" 2>&1 &&
   cmake --build "$tmp/consumer" >>"$tmp/consumer.log" 2>&1; then
  check "consumer builds" ok
  consumer="$tmp/consumer/column-score"
  check "consumer's version is the library's" "$(is "$("$consumer" --version)" "column-score, runZelk $(sed -n 's/^project(runZelk VERSION \([0-9.]*\).*/\1/p' "$SOURCE/CMakeLists.txt")")"
  while IFS='|' read -r column expected; do
    "$consumer" "$tmp/two.nwk" 0.25 0.25 0.25 0.25 "$column" \
      >"$tmp/score.out" 2>"$tmp/score.err"
    check "consumer scores $column" "$(is "$(cat "$tmp/score.out")" "$(printf -- "$expected")")"
  done <<'CASES'
AA|AA\t1.3147739522e-01\t1.9073869761e-01\t1.4507337728e+00
A-|A-\t2.5000000000e-01\t2.5000000000e-01\t1.0000000000e+00
--|--\t1.0000000000e+00\t1.0000000000e+00\t1.0000000000e+00
CASES
  # Every column of a three-leaf tree through the engine seam: the lines
  # of runZelk's own table.
  printf '((A:0.1,B:0.2):0.3,C:0.4);\n' >"$tmp/three.nwk"
  "$BUILD/app/runZelk" "$tmp/three.nwk" 0.1 0.2 0.3 0.4 2>/dev/null |
    grep -v '^>' >"$tmp/table.out"
  # shellcheck disable=SC2046
  "$consumer" "$tmp/three.nwk" 0.1 0.2 0.3 0.4 $(cut -f 1 "$tmp/table.out") \
    >"$tmp/columns.out" 2>"$tmp/columns.err"
  check "consumer's columns are the table's lines" "$(cmp -s "$tmp/table.out" "$tmp/columns.out" && [ "$(wc -l <"$tmp/table.out")" = 125 ] && echo ok)"
  # The library's refusals reach the caller as exceptions.
  while IFS='|' read -r engine bg column expected; do
    # shellcheck disable=SC2086
    RUNZELK_ENGINE=$engine "$consumer" "$tmp/two.nwk" $bg "$column" >/dev/null 2>"$tmp/score.err"
    check "consumer refuses: $expected" "$(is "$?:$(tail -n 1 "$tmp/score.err")" "1:column-score: $expected")"
  done <<'CASES'
enumerate|0 0.25 0.25 0.25|AA|the background value for A is 0: the values must be positive, they are the Dirichlet prior's parameters
fastest|0.25 0.25 0.25 0.25|AA|engine 'fastest': expected prune or enumerate
enumerate|0.25 0.25 0.25 0.25|A|column A has 1 letters for 2 leaves
CASES
  # Alignments scored through the installed headers: zelkscore's positions
  # and numbers, and zelkscore's messages.
  aligner="$tmp/consumer/alignment-score"
  tree="$FIXTURES/scoring/three-species.nwk"
  maf="$FIXTURES/scoring/two-chromosomes.maf"
  "$BUILD/app/zelkscore" -b 0.3,0.2,0.2,0.3 "$tree" "$maf" 2>/dev/null |
    grep -v '^#' >"$tmp/zelkscore.tsv"
  "$aligner" "$tree" 0.3,0.2,0.2,0.3 "$maf" >"$tmp/aligned.out" 2>"$tmp/aligned.err"
  check "consumer scores an alignment" "$(is "$?:$(wc -l <"$tmp/aligned.out")" "0:$(wc -l <"$tmp/zelkscore.tsv")")"
  check "consumer's positions are zelkscore's" "$(cmp -s <(cut -f 1,2,3 "$tmp/aligned.out") <(cut -f 1,2,4 "$tmp/zelkscore.tsv") && echo ok)"
  far=$(paste "$tmp/aligned.out" "$tmp/zelkscore.tsv" | awk -F '\t' '
    { split($11, r, "e"); want = log(r[1]) / log(10) + r[2]
      d = $4 - want; if (d < 0) d = -d; if (d > 1e-9) n++ }
    END { print n + 0 }')
  check "consumer's ratios are zelkscore's" "$(is "$far" 0)"
  while IFS='|' read -r name bg alignment; do
    "$BUILD/app/zelkscore" -b "$bg" "$tree" "$alignment" >/dev/null 2>"$tmp/zelkscore.err"
    "$aligner" "$tree" "$bg" "$alignment" >/dev/null 2>"$tmp/aligned.err"
    check "consumer fails as zelkscore: $name" "$(is "$?:$(sed 's/^alignment-score: //' "$tmp/aligned.err")" "1:$(sed 's/^zelkscore: //' "$tmp/zelkscore.err")")"
  done <<CASES
missing alignment|0.3,0.2,0.2,0.3|$tmp/absent.maf
not a composition|0.3,0.3,0.3,0.3|$maf
CASES
else
  cat "$tmp/consumer.log"
  check "consumer builds" no
fi

finish
