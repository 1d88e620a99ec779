#!/usr/bin/env bash
# Threads that cannot start: under a small address space (ulimit -v) a
# run asked for many threads ends with status 4 and one error line, joins
# whatever threads did start, and zelkscore leaves no file behind, neither
# its output nor a temporary one. Skipped (77) where a one-thread run does
# not fit the limit, and in a sanitized build, which reserves far more.
# Needs RUNZELK, ZELKSCORE and EXAMPLES.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
u='0.3 0.2 0.2 0.3'

# limited PROGRAM ARGS...: runs PROGRAM with 100 MB of address space and
# 8 MB thread stacks (64 of them do not fit), leaving $tmp/out, $tmp/err
# and $status.
limited() {
  (ulimit -s 8192 && ulimit -v 102400 && exec "$@") >"$tmp/out" 2>"$tmp/err"
  status=$?
}

# refused PROGRAM: status 4 and one error line of PROGRAM's, saying that
# a thread could not start, beside the model's own lines.
refused() {
  local errors others
  errors=$(grep -c "^$1: cannot start thread .* of 64: " "$tmp/err")
  others=$(grep -vc -e "^$1: " -e "^$opening\$" -e "^$closing\$" "$tmp/err")
  if [ "$status" != 4 ]; then echo "status $status"
  elif [ "$errors" != 1 ] || [ "$others" != 0 ]; then echo "not one error line"
  else echo ok
  fi
}

# The sanitizers reserve more address space than the limit allows, and
# say so in a report of their own.
[ "${SANITIZED:-0}" != 1 ] || { echo "sanitized build: skipped"; exit 77; }
# shellcheck disable=SC2086
RUNZELK_THREADS=1 limited "$RUNZELK" "$EXAMPLES/five-species.nwk" $u
[ "$status" = 0 ] || { echo "a one-thread run does not fit 100 MB here"; exit 77; }

for engine in enumerate prune; do
  # shellcheck disable=SC2086
  RUNZELK_ENGINE=$engine RUNZELK_THREADS=64 limited "$RUNZELK" \
    "$EXAMPLES/seven-primates.nwk" $u
  check "runZelk, $engine engine, 64 threads in 100 MB" "$(refused runZelk)"
done

maf=("$EXAMPLES/five-species.nwk" "$EXAMPLES/ucsc-example.maf"
  -m "$EXAMPLES/ucsc-example.map" -b 0.3,0.2,0.2,0.3)
mkdir "$tmp/run"
formats="tsv bedgraph"
"$ZELKSCORE" --version | grep -q '^bigWig output: built in' && formats="$formats bigwig"
for format in $formats; do
  limited "$ZELKSCORE" "${maf[@]}" -t 64 -f "$format" -o "$tmp/run/out.$format"
  check "zelkscore, $format, 64 threads in 100 MB" "$(refused zelkscore)"
  check "zelkscore, $format: no file left" "$(is "$(ls -A "$tmp/run")" "")"
done
limited "$ZELKSCORE" "${maf[@]}" -t 1 -o "$tmp/run/out.tsv"
check "zelkscore, one thread in 100 MB" "$(is "$status" 0)"

finish
