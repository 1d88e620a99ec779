# Counting checks for the end-to-end test scripts; source it, call
# `check NAME RESULT` with RESULT "ok" or the reason it failed, and end
# with `finish`. A script that keeps its last run's status in $status and
# its output in $tmp/out and $tmp/err has them shown with each failure.
failures=0
passes=0

showrun() {
  [ -n "${status:-}" ] && echo "  status: $status"
  [ -n "${tmp:-}" ] || return 0
  [ -f "$tmp/out" ] && echo "  stdout: $(head -c 300 "$tmp/out" | tr -c '[:print:]\n\t' '?')"
  [ -f "$tmp/err" ] && echo "  stderr: $(head -c 600 "$tmp/err" | tr -c '[:print:]\n\t' '?')"
  return 0
}

check() {
  if [ "$2" = ok ]; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAILED: $1: $2"
    showrun
  fi
}
is() { [ "$1" = "$2" ] && echo ok || echo "no (got '$1', expected '$2')"; }
present() { [ -e "$1" ] && echo ok || echo "no ($1 missing)"; }

finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" = 0 ]
}
# samebytes GOT WANT: "ok" when the two files are equal byte for byte,
# else where they first part.
samebytes() {
  cmp -s "$1" "$2" && echo ok || echo "no: $(cmp "$1" "$2" 2>&1 | head -1)"
}
