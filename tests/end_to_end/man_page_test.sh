#!/usr/bin/env bash
# The manual pages format without a single groff warning and keep the
# sections a reader looks for. Needs MAN_PAGE (runZelk's) and
# ZELKSCORE_MAN_PAGE.
set -u
. "$(dirname "$0")/../support/checks.sh"

# page FILE SECTION...: checks one page.
page() {
  local file=$1 name warnings section status
  shift
  name=$(basename "$file")
  warnings=$(groff -man -ww -z "$file" 2>&1)
  check "$name: groff warnings" "$([ -z "$warnings" ] && echo ok || echo "$warnings")"
  for section in "$@"; do
    check "$name: section $section" "$(grep -qx "\.SH \"*$section\"*" "$file" && echo ok || echo missing)"
  done
  for status in 0 1 2 3 4; do
    check "$name: exit status $status" "$(sed -n '/^\.SH EXIT STATUS/,/^\.SH/p' "$file" | grep -qx "\.B $status" && echo ok || echo missing)"
  done
  check "$name: --help and --version" "$(grep -q 'B .*\\-\\-help' "$file" && grep -q 'B .*\\-\\-version' "$file" && echo ok || echo missing)"
}

page "$MAN_PAGE" NAME SYNOPSIS DESCRIPTION ARGUMENTS "TREE FILE" OUTPUT ENVIRONMENT "EXIT STATUS" EXAMPLES
page "$ZELKSCORE_MAN_PAGE" NAME SYNOPSIS DESCRIPTION OPTIONS ALIGNMENTS OUTPUT ENVIRONMENT "EXIT STATUS" EXAMPLES
finish
