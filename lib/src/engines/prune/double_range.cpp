// Whether a background lets every column's likelihoods fit in a double.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>

#include "engines/prune/prune_engine.h"
#include "runzelk/errors.h"

namespace runzelk {

namespace {

int clamped(long long e) {
    return static_cast<int>(std::max(std::min(e, 100000LL), -100000LL));
}

// A value as long double times 2^exponent.
struct wide {
    long double value = 1.0L;
    long long exponent = 0;
    void normalise() {
        if (value == 0.0L || !std::isfinite(value)) return;
        int shift = 0;
        value = std::frexp(value, &shift);
        exponent += shift;
    }
};

// Bounds, node by node from the leaves up, the largest partial likelihood
// L_v(x) that any choice of the leaves' states and gaps gives: a leaf's is
// at most 1, a branch's message at most r B(x) + (1 - r) sum_y bg_y B(y)
// (for a leaf child max_s P(s | x)), and an absent child's is 1. The bound
// is above the true largest background likelihood by at most a factor of
// about 4 per internal node. Returns its log2.
long double log2_largest(const flat_tree& tree, const std::vector<double>& bg) {
    const std::size_t n = tree.parent.size();
    std::vector<std::array<long double, 4>> bound(n, {1.0L, 1.0L, 1.0L, 1.0L});
    std::vector<long long> exponent(n, 0);
    const long double largest = *std::max_element(bg.begin(), bg.end());
    for (std::size_t v = n; v-- > 0;) {
        if (tree.leaf_index[v] >= 0) continue;
        std::array<wide, 4> b;
        for (std::int32_t i = tree.child_start[v]; i < tree.child_start[v + 1];
             ++i) {
            const std::size_t c = static_cast<std::size_t>(tree.child_list[i]);
            const long double r = tree.retain[c];
            const long double d = 1.0L - r;
            const bool leaf = tree.leaf_index[c] >= 0;
            long double fresh = 0.0L;
            for (int y = 0; y < 4; ++y) fresh += bg[y] * bound[c][y];
            for (int x = 0; x < 4; ++x) {
                const long double m = leaf
                                          ? std::max(r + d * bg[x], d * largest)
                                          : r * bound[c][x] + d * fresh;
                if (std::ldexp(m, clamped(exponent[c])) > 1.0L) {
                    b[x].value *= m;
                    b[x].exponent += exponent[c];
                    b[x].normalise();
                }
            }
        }
        long long top = b[0].exponent;
        for (int x = 1; x < 4; ++x) top = std::max(top, b[x].exponent);
        for (int x = 0; x < 4; ++x)
            bound[v][x] = std::ldexp(b[x].value, clamped(b[x].exponent - top));
        exponent[v] = top;
    }
    long double root = 0.0L;
    for (int x = 0; x < 4; ++x) root += bg[x] * bound[0][x];
    return std::log2(root) + exponent[0];
}

// Bounds from below the smallest positive likelihood of any column. A
// column whose likelihood is positive has an assignment (for back) or a
// set of branch events (for fore) with a positive probability that keeps
// each branch's state but on at most (leaves - 1) branches, none of length
// 0: every branch contributes at least its keeping factor, and the changed
// ones at least the ratio of changing to keeping, taken over the smallest
// ratios. A cluster's draw costs at least the smallest background value
// in back; in fore the moments are at least min(1, alpha_min)^4 / (alpha0)_N.
long double log2_smallest(const flat_tree& tree, const std::vector<double>& bg,
                          bool foreground) {
    const long double least = *std::min_element(bg.begin(), bg.end());
    long double log2_sum = 0.0L;
    std::vector<long double> ratios;
    for (std::size_t v = 1; v < tree.parent.size(); ++v) {
        const long double r = tree.retain[v];
        const long double d = 1.0L - r;
        const long double keep =
            foreground ? (r > 0.0L ? r : d) : r + d * least;
        const long double change = foreground ? d : d * least;
        log2_sum += std::min(0.0L, std::log2(keep));
        if (change > 0.0L && change < keep)
            ratios.push_back(std::log2(change / keep));
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t changes =
        std::min(ratios.size(),
                 static_cast<std::size_t>(std::max(tree.leaf_count() - 1, 0)));
    for (std::size_t i = 0; i < changes; ++i) log2_sum += ratios[i];
    if (!foreground) return log2_sum + std::min(0.0L, std::log2(least));
    const long double total =
        ((static_cast<long double>(bg[0]) + bg[1]) + bg[2]) + bg[3];
    log2_sum += 4.0L * std::min(0.0L, std::log2(least));
    for (std::int32_t j = 0; j < tree.leaf_count(); ++j)
        log2_sum -= std::max(0.0L, std::log2(total + j));
    return log2_sum;
}

std::string decimal(long double log2_value) {
    std::ostringstream text;
    text << "1e"
         << static_cast<long long>(std::floor(log2_value * std::log10(2.0L)));
    return text.str();
}

}  // namespace

void prune_engine::check_double_range(const flat_tree& tree,
                                      const std::vector<double>& bg) {
    std::ostringstream values;
    values << bg[0] << " " << bg[1] << " " << bg[2] << " " << bg[3];
    const long double high = log2_largest(tree, bg);
    if (!(high < std::log2(static_cast<long double>(DBL_MAX))))
        throw background_error(
            "the background values " + values.str() +
            " give background likelihoods of up to about " + decimal(high) +
            " on this tree, beyond the largest double (1.8e308) that the "
            "table holds");
    const long double low =
        std::min(log2_smallest(tree, bg, false), log2_smallest(tree, bg, true));
    if (!(low > std::log2(static_cast<long double>(DBL_MIN))))
        throw background_error(
            "the background values " + values.str() +
            " can give likelihoods as small as about " + decimal(low) +
            " on this tree, below the smallest double (2.2e-308) that the "
            "table holds at full precision");
}

}  // namespace runzelk
