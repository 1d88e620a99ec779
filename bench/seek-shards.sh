#!/usr/bin/env bash
# The shards of a bgzip-compressed MAF without and with its index: the
# bytes all SHARDS shards read together (rchar: the bytes of every read
# call, from the disk or the page cache; each shard's counter as its shell
# sees it after waiting for it), their wall time (PARALLEL shards at a
# time) and the index's cost. The joined outputs of the two are compared.
# ARGS (default --min-present 101: every column read and cut, none scored,
# so that the figures are the reading's) go to every shard.
#
#   bench/seek-shards.sh ZELKSCORE TREE MAF.gz [SHARDS] [PARALLEL] [ARGS...]
set -euo pipefail
zelkscore=$1 tree=$2 maf=$3
shards=${4:-20}
parallel=${5:-4}
shift $(($# < 5 ? $# : 5))
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(--min-present 101)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# run_shards LABEL: every shard, PARALLEL at a time; prints LABEL, the
# bytes read by all and the wall seconds; the joined output in $tmp/LABEL.
run_shards() {
  local label=$1 start end bytes
  start=$(date +%s.%N)
  bytes=$(seq 1 "$shards" | xargs -P "$parallel" -I{} bash -c '
    "$0" -b 0.3,0.2,0.2,0.3 -f bedgraph --shard {}/'"$shards"' "${@:4}" "$1" "$2" >"$3/out.{}"
    awk "/^rchar/ {print \$2}" /proc/$$/io' "$zelkscore" "$tree" "$maf" "$tmp" "${args[@]}" |
    awk '{s += $1} END {printf "%.0f", s}')
  end=$(date +%s.%N)
  for ((k = 1; k <= shards; k++)); do cat "$tmp/out.$k"; done >"$tmp/$label"
  printf '%s\t%s bytes\t%.1f s\n' "$label" "$bytes" "$(echo "$end - $start" | bc -l)"
}

rm -f "$maf.zi"
run_shards before
start=$(date +%s.%N)
bytes=$(bash -c '"$0" --index "$1"; awk "/^rchar/ {print \$2}" /proc/$$/io' "$zelkscore" "$maf")
end=$(date +%s.%N)
printf 'index\t%s bytes\t%.1f s\t%s bytes of index\n' "$bytes" "$(echo "$end - $start" | bc -l)" "$(stat -c %s "$maf.zi")"
run_shards after
cmp -s "$tmp/before" "$tmp/after" && echo "joined outputs: the same" || echo "joined outputs: DIFFER"
printf 'file\t%s bytes compressed\n' "$(stat -c %s "$maf")"
