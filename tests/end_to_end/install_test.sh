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
  while IFS='|' read -r column expected; do
    "$tmp/consumer/column-score" "$tmp/two.nwk" "$column" 0.25 0.25 0.25 0.25 \
      >"$tmp/score.out" 2>"$tmp/score.err"
    check "consumer scores $column" "$(is "$(cat "$tmp/score.out")" "$(printf "$expected")")"
  done <<'CASES'
AA|fore\t1.9073869761e-01\nAA\t1.3147739522e-01\t1.9073869761e-01\t1.4507337728e+00
A-|fore\t2.5000000000e-01\nA-\t2.5000000000e-01\t2.5000000000e-01\t1.0000000000e+00
--|fore\t1.0000000000e+00\n--\t1.0000000000e+00\t1.0000000000e+00\t1.0000000000e+00
CASES
  # The library's own refusals reach the caller as exceptions.
  "$tmp/consumer/column-score" "$tmp/two.nwk" A 0.25 0.25 0.25 0.25 >/dev/null 2>"$tmp/score.err"
  check "short column refused" "$(is "$?:$(tail -n 1 "$tmp/score.err")" "1:column-score: column has 1 characters but the tree has 2 leaves (position 2 is missing)")"
else
  cat "$tmp/consumer.log"
  check "consumer builds" no
fi

finish
