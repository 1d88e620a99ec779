# Sourced by the benchmarks that run phyloP.
#
# f81_model BACKGROUND TREEFILE: writes phyloP's F81 model of the tree, rate
# matrix bg(y) off the diagonal, so that P(y | x, t) = e^-t [x = y] +
# (1 - e^-t) bg(y), as zelkscore's. BACKGROUND is four values joined by
# commas.
f81_model() {
  awk -v bg="$1" -v tree="$(cat "$2")" 'BEGIN {
    split(bg, p, ",")
    print "ALPHABET: A C G T "
    print "ORDER: 0"
    print "SUBST_MOD: F81"
    printf "BACKGROUND: %f %f %f %f \n", p[1], p[2], p[3], p[4]
    print "RATE_MAT:"
    for (x = 1; x <= 4; ++x) {
      for (y = 1; y <= 4; ++y) printf "  %f", x == y ? p[y] - 1 : p[y]
      printf "\n"
    }
    print "TREE: " tree
  }'
}
