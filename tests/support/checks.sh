# Counting checks for the end-to-end test scripts; source it, call
# `check NAME RESULT` with RESULT "ok" or the reason it failed, and end
# with `finish`.
failures=0
passes=0

check() {
  if [ "$2" = ok ]; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAILED: $1: $2"
  fi
}
is() { [ "$1" = "$2" ] && echo ok || echo "no (got '$1', expected '$2')"; }
present() { [ -e "$1" ] && echo ok || echo "no ($1 missing)"; }

finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" = 0 ]
}
