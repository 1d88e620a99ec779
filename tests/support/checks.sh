# What the end-to-end test scripts share: the standard-error lines of a
# complete run, `run`, and counting checks. Source it, call `check NAME
# RESULT` with RESULT "ok" or the reason it failed, and end with
# `finish`. A script that keeps its last run's status in $status and
# its output in $tmp/out and $tmp/err has them shown with each failure.
failures=0
passes=0

# The model's lines on standard error around a complete run's report.
opening='Initialize RavEzozo ... done.'
closing='RavEzozo has just been freed.'

# run ARGS...: runs runZelk ($RUNZELK), leaving $tmp/out, $tmp/err and
# $status. (A script that runs another program defines its own.)
run() {
  "$RUNZELK" "$@" >"$tmp/out" 2>"$tmp/err"
  status=$?
}

show_run() {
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
    show_run
  fi
}
is() { [ "$1" = "$2" ] && echo ok || echo "no (got '$1', expected '$2')"; }
present() { [ -e "$1" ] && echo ok || echo "no ($1 missing)"; }

finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" = 0 ]
}
# same_bytes GOT WANT: "ok" when the two files are equal byte for byte,
# else where they first part.
same_bytes() {
  cmp -s "$1" "$2" && echo ok || echo "no: $(cmp "$1" "$2" 2>&1 | head -1)"
}
