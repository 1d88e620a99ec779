#!/usr/bin/env bash
# The example trees are sound trees with the leaves their README names,
# and the pruning script that made them adds lengths up exactly.
# Needs RUNZELK (the executable) and EXAMPLES (the examples directory).
set -u
. "$(dirname "$0")/../support/checks.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# headers TREEFILE: the report's header lines, joined by spaces. The
# prune engine writes its first column at once, where the default engine
# first scores a whole block of them.
headers() {
  RUNZELK_ENGINE=prune "$RUNZELK" "$1" 0.3 0.2 0.2 0.3 2>/dev/null |
    sed -n '/^>/!q;s/^>//p' | tr '\n' ' '
}

check "great apes" "$(is "$(headers "$EXAMPLES/great-apes.nwk")" "hg38 panTro4 gorGor3 ponAbe2 ")"
check "five mammals" "$(is "$(headers "$EXAMPLES/five-mammals.nwk")" "hg38 mm10 rn6 bosTau8 canFam3 ")"
check "seven primates" "$(is "$(headers "$EXAMPLES/seven-primates.nwk")" "hg38 panTro4 gorGor3 ponAbe2 nomLeu3 rheMac3 calJac3 ")"

# Complete runs of the two small ones: status 0, every column once.
for pair in great-apes:625 five-mammals:3125; do
  name=${pair%%:*}
  "$RUNZELK" "$EXAMPLES/$name.nwk" 0.3 0.2 0.2 0.3 >"$tmp/out" 2>"$tmp/err"
  status=$?
  columns=$(grep -vc '^>' "$tmp/out")
  check "$name runs" "$(is "$status:$columns" "0:${pair#*:}")"
done

# The pruning script: a clade kept as it stands, merged paths added up in
# decimal, the length above a new root dropped, unknown leaves refused.
prune() { python3 "$EXAMPLES/prune-tree.py" "$@" 2>&1; }
printf 'header\n((A:0.1,(B:0.2,C:0.3):0.4):0.7,(D:0.1,E:0.2):0.05);\n' >"$tmp/t.nwk"
while IFS='|' read -r leaves expected; do
  # shellcheck disable=SC2086
  check "prune to $leaves" "$(is "$(prune "$tmp/t.nwk" $leaves)" "$expected")"
done <<'CASES'
A B C D E|((A:0.1,(B:0.2,C:0.3):0.4):0.7,(D:0.1,E:0.2):0.05);
A C|(A:0.1,C:0.7);
B D|(B:1.3,D:0.15);
B C|(B:0.2,C:0.3);
A B E|((A:0.1,B:0.6):0.7,E:0.25);
CASES
prune "$tmp/t.nwk" A Z >/dev/null
check "unknown leaf refused" "$(is "$?" 1)"
check "the great apes are a clade of the tree" \
  "$(is "$(prune "$EXAMPLES/seven-primates.nwk" hg38 panTro4 gorGor3 ponAbe2)" "$(cat "$EXAMPLES/great-apes.nwk")")"

finish
