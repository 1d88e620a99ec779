#!/usr/bin/env bash
# The manual page formats without a single groff warning and keeps the
# sections a reader looks for. Needs MAN_PAGE.
set -u
. "$(dirname "$0")/../support/checks.sh"
warnings=$(groff -man -ww -z "$MAN_PAGE" 2>&1)
check "groff warnings" "$([ -z "$warnings" ] && echo ok || echo "$warnings")"
for section in NAME SYNOPSIS DESCRIPTION ARGUMENTS "TREE FILE" OUTPUT ENVIRONMENT "EXIT STATUS" EXAMPLES; do
  check "section $section" "$(grep -qx "\.SH \"*$section\"*" "$MAN_PAGE" && echo ok || echo missing)"
done
for status in 0 1 2 3; do
  check "exit status $status" "$(sed -n '/^\.SH EXIT STATUS/,/^\.SH/p' "$MAN_PAGE" | grep -qx "\.B $status" && echo ok || echo missing)"
done
finish
