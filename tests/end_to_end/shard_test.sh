#!/usr/bin/env bash
# RUNZELK_SHARD: for every engine and thread count, the shards 1..N of a
# report, one after the other, are the unsharded report byte for byte, and
# their standard error is the unsharded run's; values that are not K/N
# with 1 <= K <= N are refused. Needs RUNZELK and SOURCE.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

bg="0.3 0.2 0.2 0.3"
printf '(A:0.1,B:0.2);\n' >"$tmp/two.nwk"   # 25 columns
apes="$SOURCE/examples/great-apes.nwk"       # 625
six="$SOURCE/bench/trees/caterpillar-6.nwk"  # 15 625: one enumerate block
seven="$SOURCE/bench/trees/caterpillar-7.nwk"

# shards TREE ENGINE THREADS N: every shard of N in order, then the whole.
shards() {
  local tree=$1 engine=$2 threads=$3 n=$4 k name
  name="$(basename "$tree") $engine, $threads threads, N=$n"
  # shellcheck disable=SC2086
  RUNZELK_ENGINE=$engine RUNZELK_THREADS=$threads "$RUNZELK" "$tree" $bg \
    >"$tmp/whole" 2>"$tmp/whole.err"
  : >"$tmp/joined"
  local errs=ok
  for ((k = 1; k <= n; ++k)); do
    # shellcheck disable=SC2086
    RUNZELK_SHARD=$k/$n RUNZELK_ENGINE=$engine RUNZELK_THREADS=$threads \
      "$RUNZELK" "$tree" $bg >"$tmp/part" 2>"$tmp/part.err"
    status=$?
    [ "$status" = 0 ] && cmp -s "$tmp/part.err" "$tmp/whole.err" ||
      errs="shard $k/$n: status $status, standard error $(head -c 200 "$tmp/part.err")"
    [ "$k" = 1 ] && cp "$tmp/part" "$tmp/first"
    [ -s "$tmp/part" ] && cp "$tmp/part" "$tmp/last"
    cat "$tmp/part" >>"$tmp/joined"
  done
  check "$name: status and standard error of every shard" "$errs"
  check "$name: shards joined are the whole report" \
    "$(same_bytes "$tmp/joined" "$tmp/whole")"
  # The last shard that is not empty ends with the all-gap line and shard 1
  # begins with the headers (both follow from the join; said here for a
  # clearer failure).
  check "$name: the last shard ends the report" \
    "$(is "$(tail -n 1 "$tmp/last" | cut -f 1 | tr -d 'A-Z')" \
          "$(tail -n 1 "$tmp/whole" | cut -f 1 | tr -d 'A-Z')")"
  check "$name: shard 1 begins with the headers" \
    "$(is "$(head -n 1 "$tmp/first")" "$(head -n 1 "$tmp/whole")")"
}

# The reference engine runs on one thread whatever the count.
for engine in reference enumerate prune; do
  thread_counts="1 4"
  [ "$engine" = reference ] && thread_counts=1
  for threads in $thread_counts; do
    for n in 1 2 3 7; do shards "$apes" "$engine" "$threads" "$n"; done
    shards "$tmp/two.nwk" "$engine" "$threads" 40  # more shards than columns
  done
done
# Shards that start inside one of the enumerate engine's blocks and runs
# cut at a shard's ends by the threads' hand-out.
shards "$six" enumerate 1 3
shards "$six" enumerate 3 2
shards "$seven" prune 4 7

# A shard past the last column is empty; shard 1 of many holds the headers.
RUNZELK_SHARD=40/40 "$RUNZELK" "$tmp/two.nwk" $bg >"$tmp/out" 2>/dev/null
check "an empty shard" "$(is "$(wc -c <"$tmp/out")" 0)"
RUNZELK_SHARD=1/40 "$RUNZELK" "$tmp/two.nwk" $bg >"$tmp/out" 2>/dev/null
check "shard 1 of 40 of 25 columns" "$(is "$(cut -f 1 "$tmp/out" | tr '\n' ' ')" ">A >B AA ")"

for value in "" 0/3 4/3 1/0 0/0 3 1/ /3 a/b "1/3 " " 1/3" +1/3 1/-3 1/2/3 \
  1.0/3 1,3 "1 /3" 2/99999999999999999999 99999999999999999999/99999999999999999999; do
  RUNZELK_SHARD=$value "$RUNZELK" "$apes" $bg >"$tmp/out" 2>"$tmp/err"
  status=$?
  check "RUNZELK_SHARD='$value' refused" "$(is "$status:$(wc -c <"$tmp/out"):$(wc -l <"$tmp/err")" "2:0:1")"
  line=$(cat "$tmp/err")
  prefix="runZelk: RUNZELK_SHARD is '$value': expected K/N"
  check "RUNZELK_SHARD='$value': the error line" \
    "$(is "${line:0:${#prefix}}" "$prefix")"
done
finish
