#!/usr/bin/env bash
# Reading speed and peak memory of the MAF reader: simulated alignments
# of SPECIES species (default 100) at two lengths, plain and gzip, each
# read RUNS times (default 5) for a tree of all the species; the median
# wall time, the text rate (uncompressed MAF bytes a second) and the
# largest peak resident memory. Prints a Markdown table.
#
#   bench/read-speed.sh [RUNS] [SPECIES]
#
# Builds bench/alignment_read (Release) into build-bench/ first.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
species=${2:-100}

if [ ! -x /usr/bin/time ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y time
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRUNZELK_TESTS=OFF >/dev/null
cmake --build build-bench -j4 --target alignment_read >/dev/null
tool=build-bench/bench/alignment_read
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# measure FILE: "median-seconds peak-KB" over $runs reads.
measure() {
  local file=$1 k start end
  : >"$tmp/times"
  for ((k = 0; k < runs; k++)); do
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$tmp/peak" "$tool" read "$file" "$species" >/dev/null
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(cat "$tmp/peak")" >>"$tmp/times"
  done
  sort -n "$tmp/times" | awk -v n="$runs" '
    { t[NR] = $1; if ($2 > peak) peak = $2 }
    END { printf "%.6f %d\n", t[int((n + 1) / 2)] / 1e6, peak }'
}

echo "| Alignment | MAF text | gzip | plain: s, MB/s, peak | gzip: s, MB/s, peak |"
echo "|---|---|---|---|---|"
for columns in 1000000 4000000; do
  maf="$tmp/sim.maf"
  "$tool" simulate "$species" "$columns" >"$maf"
  gzip -6 -c "$maf" >"$maf.gz"
  bytes=$(stat -c %s "$maf")
  z_bytes=$(stat -c %s "$maf.gz")
  read -r plain_s plain_kb < <(measure "$maf")
  read -r gz_s gz_kb < <(measure "$maf.gz")
  awk -v sp="$species" -v c="$columns" -v b="$bytes" -v z="$z_bytes" \
      -v ps="$plain_s" -v pk="$plain_kb" -v gs="$gz_s" -v gk="$gz_kb" 'BEGIN {
    printf "| %d species, %d columns | %.1f MB | %.1f MB | %.3f s, %.0f MB/s, %.1f MB | %.3f s, %.0f MB/s, %.1f MB |\n",
      sp, c, b / 1e6, z / 1e6, ps, b / 1e6 / ps, pk / 1024, gs, b / 1e6 / gs, gk / 1024 }'
  rm -f "$maf" "$maf.gz"
done
