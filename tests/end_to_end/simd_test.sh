#!/usr/bin/env bash
# RUNZELK_SIMD: every instruction set this processor runs gives the same
# bytes as the default, from both engines of runZelk and from zelkscore;
# --version names the builds compiled in and the one used; an unknown
# name, and a set the processor does not run, are refused with one line
# and status 2.
# Needs RUNZELK, ZELKSCORE and EXAMPLES.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
u='0.3 0.2 0.2 0.3'
tree="$EXAMPLES/seven-primates.nwk"
maf=("$EXAMPLES/five-species.nwk" "$EXAMPLES/ucsc-example.maf"
  -m "$EXAMPLES/ucsc-example.map" -b 0.3,0.2,0.2,0.3)

built=$("$RUNZELK" --version | sed -n 's/^instruction sets built in: //p')
widest=$("$RUNZELK" --version | sed -n 's/^instruction set used here: \([a-z0-9]*\) (the widest this processor runs)$/\1/p')
check "--version names the builds" "$([ -n "$built" ] && [ -n "$widest" ] && echo ok || echo "no: $("$RUNZELK" --version | tr '\n' '|')")"
check "zelkscore --version says the same" \
  "$(is "$("$ZELKSCORE" --version | grep '^instruction set')" "$("$RUNZELK" --version | grep '^instruction set')")"

for engine in enumerate prune; do
  # shellcheck disable=SC2086
  RUNZELK_ENGINE=$engine "$RUNZELK" "$tree" $u >"$tmp/$engine.default" 2>/dev/null
done
"$ZELKSCORE" "${maf[@]}" -o "$tmp/default.tsv"

# The builds run in order, baseline first: those after the widest the
# processor runs are refused.
beyond=no
for set in $built; do
  if [ "$beyond" = yes ]; then
    RUNZELK_SIMD=$set "$RUNZELK" "$tree" $u >"$tmp/out" 2>"$tmp/err"
    status=$?
    check "$set, which this processor does not run, refused" \
      "$(is "$status:$(grep -c "^runZelk: RUNZELK_SIMD '$set': this processor" "$tmp/err")" "2:1")"
    continue
  fi
  [ "$set" = "$widest" ] && beyond=yes
  check "--version with RUNZELK_SIMD=$set" \
    "$(is "$(RUNZELK_SIMD=$set "$RUNZELK" --version | grep '^instruction set used')" "instruction set used here: $set (RUNZELK_SIMD)")"
  for engine in enumerate prune; do
    # shellcheck disable=SC2086
    RUNZELK_SIMD=$set RUNZELK_ENGINE=$engine RUNZELK_THREADS=2 "$RUNZELK" "$tree" $u >"$tmp/out" 2>/dev/null
    check "runZelk, $engine engine, $set: the default's bytes" \
      "$(cmp -s "$tmp/out" "$tmp/$engine.default" && echo ok || echo differ)"
  done
  RUNZELK_SIMD=$set "$ZELKSCORE" "${maf[@]}" -t 2 -o "$tmp/out.tsv"
  check "zelkscore, $set: the default's bytes" \
    "$(cmp -s "$tmp/out.tsv" "$tmp/default.tsv" && echo ok || echo differ)"
done

for value in bogus AVX2 ''; do
  # shellcheck disable=SC2086
  RUNZELK_SIMD=$value "$RUNZELK" "$tree" $u >"$tmp/out" 2>"$tmp/err"
  status=$?
  check "runZelk, RUNZELK_SIMD='$value' refused" \
    "$(is "$status:$(cat "$tmp/err")" "2:runZelk: RUNZELK_SIMD is '$value': expected baseline, avx2 or avx512")"
  RUNZELK_SIMD=$value "$ZELKSCORE" "${maf[@]}" -o "$tmp/refused.tsv" >"$tmp/out" 2>"$tmp/err"
  status=$?
  check "zelkscore, RUNZELK_SIMD='$value' refused" \
    "$(is "$status:$(cat "$tmp/err"):$([ -e "$tmp/refused.tsv" ] && echo file)" "2:zelkscore: RUNZELK_SIMD is '$value': expected baseline, avx2 or avx512:")"
done

finish
