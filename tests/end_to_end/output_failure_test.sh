#!/usr/bin/env bash
# A report that cannot be written whole must never end as a success: a
# full disk, a closed standard output and a reader that goes away (a pipe
# into head) each end the run by a signal or a non-zero status; a run
# whose report was written whole ends with status 0.
# Needs RUNZELK (the executable).
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
u='0.25 0.25 0.25 0.25'


# failed [REASON]: the run ended with a non-zero status of its own (not
# a signal) and one error line naming the program, besides the model's
# own messages, that holds REASON. Says ok or what is wrong.
failed() {
  local errors others
  errors=$(grep -c '^runZelk: ' "$tmp/err")
  others=$(grep -vc -e '^runZelk: ' -e '^Initialize RavEzozo ... ' \
    -e '^RavEzozo has just been freed.$' "$tmp/err")
  if [ "$status" = 0 ] || [ "$status" -ge 128 ]; then echo "status $status"
  elif [ "$errors" != 1 ] || [ "$others" != 0 ]; then echo "not one error line"
  elif ! grep -q "^runZelk: .*${1:-}" "$tmp/err"; then echo "does not say '${1:-}'"
  else echo ok
  fi
}

# Two leaves: a report of 1 kB. Seven leaves: 78,132 lines, some 3.5 MB,
# far more than a pipe holds, so that the writer is still writing when
# its reader has gone.
printf '(A:0.5,B:0.5);\n' >"$tmp/small.nwk"
printf '(A:0.1,B:0.2,C:0.3,D:0.4,E:0.5,F:0.6,G:0.7);\n' >"$tmp/big.nwk"

# Complete runs: status 0, the whole report.
for t in small big; do
  # shellcheck disable=SC2086
  "$RUNZELK" "$tmp/$t.nwk" $u 2>"$tmp/err" | cat >"$tmp/$t.report"
  status=${PIPESTATUS[0]}
  case $t in small) want=27 ;; big) want=78132 ;; esac
  got=$(wc -l <"$tmp/$t.report")
  if [ "$status" = 0 ] && [ "$got" = "$want" ]; then r=ok; else r="status $status, $got lines"; fi
  check "complete run, $t tree" "$r"
done

# A full disk, every engine on one thread and on four: status 3 and one
# error line, the last on standard error.
if [ -w /dev/full ]; then
  full='runZelk: cannot write the report to standard output: No space left on device'
  for engine in enumerate reference prune; do
    for threads in 1 4; do
      for t in small big; do
        # shellcheck disable=SC2086
        RUNZELK_ENGINE=$engine RUNZELK_THREADS=$threads "$RUNZELK" "$tmp/$t.nwk" $u >/dev/full 2>"$tmp/err"
        status=$?
        verdict=$(failed 'No space left on device')
        [ "$verdict" = ok ] && verdict=$(is "$status:$(tail -n 1 "$tmp/err")" "3:$full")
        check "full disk, $engine, $threads thread(s), $t tree" "$verdict"
      done
    done
  done
fi

# Standard output closed: nothing can be written at all.
# shellcheck disable=SC2086
"$RUNZELK" "$tmp/small.nwk" $u >&- 2>"$tmp/err"
status=$?
check "standard output closed" "$(failed 'Bad file descriptor')"

# The reader goes away after one line. Death by SIGPIPE or a non-zero
# status are both honest.
# shellcheck disable=SC2086
"$RUNZELK" "$tmp/big.nwk" $u 2>"$tmp/err" | head -n 1 >/dev/null
status=${PIPESTATUS[0]}
if [ "$status" = 0 ]; then r="status 0 for a report cut short"; else r=ok; fi
check "pipe closed by its reader" "$r"

# The same with SIGPIPE ignored, as some shells and services start their
# children: the write fails with EPIPE and must still end in an error.
# shellcheck disable=SC2086
(trap '' PIPE; "$RUNZELK" "$tmp/big.nwk" $u 2>"$tmp/err" | head -n 1 >/dev/null
 exit "${PIPESTATUS[0]}")
status=$?
check "pipe closed by its reader, SIGPIPE ignored" "$(failed 'Broken pipe')"

finish
