#!/usr/bin/env bash
# The progress line as a user sees it: runZelk's standard error on a tmux
# pane (a real pseudo-terminal with a screen), snapshots of the pane taken
# while it runs and the screen it leaves behind. Also: nothing of the
# meter reaches a file, RUNZELK_PROGRESS=0 turns it off, and a report
# drawn on the same terminal gets no meter mixed into it.
# Needs RUNZELK (the executable). Exits 77 (skipped) without tmux.
set -u
. "$(dirname "$0")/../support/checks.sh"
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }
tmp=$(mktemp -d)
socket="runzelk-progress-$$"
pane() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'pane kill-server 2>/dev/null; rm -rf "$tmp"' EXIT

progress='^runZelk: [0-9]+/[0-9]+ columns [0-9]+\.[0-9]%, [0-9:]+ elapsed, ([0-9:]+|\?) left$'

# on_terminal NAME TREE REPORT [VAR=VALUE ...]: runs runZelk on TREE in a
# fresh 100-column pane, standard output to REPORT (or the pane itself
# when REPORT is "pane"). Leaves $tmp/NAME.snaps (every snapshot, each
# ended by a line "=="), $tmp/NAME.screen (the pane afterwards, blank
# lines dropped), $tmp/NAME.status and $tmp/NAME.ms (wall time).
on_terminal() {
  local name=$1 tree=$2 report=$3
  shift 3
  local redirect=""
  [ "$report" = pane ] || redirect="> $(printf %q "$report")"
  local command
  command="env $* $(printf %q "$RUNZELK") $(printf %q "$tree") 0.3 0.2 0.2 0.3 $redirect;"
  command+=" echo \$? > $(printf %q "$tmp/$name.status.part");"
  command+=" mv $(printf %q "$tmp/$name.status.part") $(printf %q "$tmp/$name.status"); exec sleep 3600"
  : >"$tmp/$name.snaps"
  rm -f "$tmp/$name.status"
  local start end
  start=$(date +%s%N)
  pane new-session -d -x 100 -y 40 -s "$name" "sh -c $(printf %q "$command")"
  local waited=0
  while [ ! -f "$tmp/$name.status" ]; do
    sleep 0.25
    { pane capture-pane -p -t "$name"; echo "=="; } >>"$tmp/$name.snaps"
    waited=$((waited + 1))
    # Ten minutes: a run that hangs is a failure, not a stuck test.
    [ "$waited" -lt 2400 ] || { echo "hung" >"$tmp/$name.status"; break; }
  done
  end=$(date +%s%N)
  echo $(((end - start) / 1000000)) >"$tmp/$name.ms"
  pane capture-pane -p -t "$name" | sed '/^$/d' >"$tmp/$name.screen"
  pane kill-session -t "$name"
}

# calibrate NAME [VAR=VALUE ...] -- TREE...: tries every tree at once,
# report to /dev/null, each for three seconds at most; leaves in
# $tmp/NAME.from the place of the first (they come in growing cost) that
# was still running then, so that the runs on the terminal start there
# and not with the trees that end too soon.
calibrate() {
  local name=$1 settings=() i=0
  shift
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  for text in "$@"; do
    printf '%s\n' "$text" >"$tmp/$name.try$i.nwk"
    (env "${settings[@]}" timeout 3 "$RUNZELK" "$tmp/$name.try$i.nwk" 0.3 0.2 0.2 0.3 \
       >/dev/null 2>&1; echo $? >"$tmp/$name.try$i.status") &
    i=$((i + 1))
  done
  wait
  for ((i = 0; i < $#; i++)); do
    [ "$(cat "$tmp/$name.try$i.status")" = 124 ] && break
  done
  [ "$i" -lt $# ] || i=$(($# - 1))
  echo "$i" >"$tmp/$name.from"
}

# long_run NAME [VAR=VALUE ...] -- TREE...: runs the trees in turn, from
# the place calibrate found, as on_terminal does, until one lasts three
# seconds or more (so that the test works with a fast engine and a slow
# build alike); leaves that tree in $tmp/NAME.nwk. Fails when none lasts
# that long.
long_run() {
  local name=$1 settings=() from
  shift
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  from=$(cat "$tmp/$name.from")
  shift "$from"
  for text in "$@"; do
    printf '%s\n' "$text" >"$tmp/$name.nwk"
    on_terminal "$name" "$tmp/$name.nwk" "$tmp/$name.report" "${settings[@]}"
    [ "$(cat "$tmp/$name.ms")" -ge 3000 ] && return 0
  done
  return 1
}

# check_shown NAME: what a long run left: the opening line, then one
# progress line redrawn in place, and at the end the three lines alone.
check_shown() {
  local name=$1 leaves sample strays most
  echo "$name: $(cat "$tmp/$name.nwk") ($(cat "$tmp/$name.ms") ms)"
  check "$name: progress line shown" "$(grep -Eq "$progress" "$tmp/$name.snaps" && echo ok ||
    echo "never seen in $(grep -c '^==$' "$tmp/$name.snaps") snapshots")"
  sample=$(grep -E -m1 "$progress" "$tmp/$name.snaps")
  echo "$name: seen while running: $sample"
  strays=$(sed '/^$/d' "$tmp/$name.snaps" | grep -Evx -e '==' -e "$opening" -e '0' -e "$closing" | grep -Ev "$progress")
  check "$name: nothing else on the screen" "$(is "$strays" "")"
  most=$(awk '/^==$/ { if (n > m) m = n; n = 0; next } /^runZelk: / { n++ } END { print m + 0 }' "$tmp/$name.snaps")
  check "$name: one progress line at a time" "$(is "$most" 1)"
  check "$name: the screen afterwards" "$(is "$(cat "$tmp/$name.screen")" "$opening
0
$closing")"
  check "$name: status" "$(is "$(cat "$tmp/$name.status")" 0)"
  leaves=$(grep -c '^>' "$tmp/$name.report")
  check "$name: the whole report" "$(is "$(wc -l <"$tmp/$name.report")" "$((leaves + 5 ** leaves))")"
}

# Trees of growing cost, for the default engine and for the reference,
# each about four times the one before: a single-child node above the
# root multiplies the assignments by four.
apes6='(((((hg38:0.00655,panTro4:0.00684):0.00422,gorGor3:0.008964):0.009693,ponAbe2:0.01894):0.003471,nomLeu3:0.02227):0.01204,rheMac3:0.043601)'
apes7='((((((hg38:0.00655,panTro4:0.00684):0.00422,gorGor3:0.008964):0.009693,ponAbe2:0.01894):0.003471,nomLeu3:0.02227):0.01204,rheMac3:0.043601):0.02183,calJac3:0.04965)'
fast=(
  "$apes6;"
  "($apes6:0.01);"
  '((A:0.1,B:0.2,C:0.3):0.1,(D:0.1,E:0.2):0.2,(F:0.1,G:0.3):0.1);'
  "$apes7;"
  "($apes7:0.01);"
  "(($apes7:0.01):0.01);"
  '((((((hg38:0.00655,panTro4:0.00684):0.00422,gorGor3:0.008964):0.009693,ponAbe2:0.01894):0.003471,nomLeu3:0.02227):0.01204,rheMac3:0.043601):0.02183,(calJac3:0.03,saiBol1:0.01035):0.01965);'
)
mammals='((hg38:0.145908,(mm10:0.084509,rn6:0.091589):0.271974):0.020593,(bosTau8:0.18908,canFam3:0.13303):0.032898)'
six='((A:0.1,B:0.2):0.1,((C:0.3,D:0.1):0.2,(E:0.4,F:0.01):0.3):0.1)'
slow=(
  "$mammals;"
  "($mammals:0.01);"
  '((A:0.1,B:0.2):0.1,(C:0.3,D:0.1):0.2,(E:0.4,F:0.01):0.3);'
  "(($mammals:0.01):0.01);"
  "$six;"
  "($six:0.01);"
)

calibrate shown -- "${fast[@]}" &
calibrate reference RUNZELK_ENGINE=reference -- "${slow[@]}" &
wait
long_run shown -- "${fast[@]}"
check "a run of three seconds or more" "$(is "$?" 0)"
check_shown shown
tree="$tmp/shown.nwk"

# Side by side: the same tree three more times, with standard error to a
# file, with the meter turned off and with the report on the terminal too;
# and the reference scorer, which is followed by counting its lines.
"$RUNZELK" "$tree" 0.3 0.2 0.2 0.3 >"$tmp/file.report" 2>"$tmp/file.err" &
on_terminal off "$tree" "$tmp/off.report" RUNZELK_PROGRESS=0 &
on_terminal mixed "$tree" pane &
long_run reference RUNZELK_ENGINE=reference -- "${slow[@]}" &
reference=$!
wait "$reference"
check "a reference run of three seconds or more" "$(is "$?" 0)"
wait
check_shown reference

# Standard error to a file: the three lines, byte for byte, and the same
# report.
check "standard error to a file" "$(is "$(od -c "$tmp/file.err")" "$(printf '%s\n0\n%s\n' "$opening" "$closing" | od -c)")"
check "report unchanged by the meter" "$(cmp -s "$tmp/file.report" "$tmp/shown.report" && echo ok || echo differs)"

# Turned off.
check "RUNZELK_PROGRESS=0" "$(grep -Eq "$progress" "$tmp/off.snaps" && echo "progress shown" || echo ok)"
check "screen with the meter off" "$(is "$(cat "$tmp/off.screen")" "$opening
0
$closing")"

# The report on the same terminal: no meter between its lines.
check "report on the terminal" "$(grep -q 'elapsed, .* left' "$tmp/mixed.snaps" && echo "progress shown" || echo ok)"
check "status with the report on the terminal" "$(is "$(cat "$tmp/mixed.status")" 0)"

finish
