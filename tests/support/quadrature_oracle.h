// The prune engine's foreground by the same tensor Gauss rule as its
// quadrature, but point by point in long double (whose exponent reaches
// 1e-4951, so a 600-leaf column needs no scaling) and always at the rule
// exact for the column's degree: the mathematics, up to the rules' own
// rounding, whatever rule size the engine picks.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engines/prune/prune_engine.h"
#include "model/flat_tree.h"

namespace runzelk::testing {

// Felsenstein pruning of one node at one composition, in long double:
// writes P(leaves below v | v in state x) and returns whether any leaf
// below v is present.
inline bool partials(const flat_tree& tree, const std::vector<std::uint8_t>& c,
                     const std::array<long double, 4>& pi, std::int32_t v,
                     std::array<long double, 4>& out) {
    const std::int32_t leaf = tree.leaf_index[v];
    if (leaf >= 0) {
        if (c[leaf] >= 4) return false;
        for (int x = 0; x < 4; ++x) out[x] = x == c[leaf] ? 1.0L : 0.0L;
        return true;
    }
    out = {1.0L, 1.0L, 1.0L, 1.0L};
    bool any = false;
    for (std::int32_t k = tree.child_start[v]; k < tree.child_start[v + 1];
         ++k) {
        const std::int32_t child = tree.child_list[k];
        std::array<long double, 4> below;
        if (!partials(tree, c, pi, child, below)) continue;
        any = true;
        const long double r = tree.retain[child];
        long double fresh = 0.0L;
        for (int y = 0; y < 4; ++y) fresh += pi[y] * below[y];
        for (int x = 0; x < 4; ++x) out[x] *= r * below[x] + (1.0L - r) * fresh;
    }
    return any;
}

inline long double root_likelihood(const flat_tree& tree,
                                   const std::vector<std::uint8_t>& c,
                                   const std::array<long double, 4>& pi) {
    std::array<long double, 4> root;
    if (!partials(tree, c, pi, 0, root)) return 1.0L;
    long double sum = 0.0L;
    for (int x = 0; x < 4; ++x) sum += pi[x] * root[x];
    return sum;
}

struct likelihoods {
    long double back = 0.0L, fore = 0.0L;
    std::size_t points = 0;  // of the tensor rule, the background's aside
};

// The stick-breaking tensor rule for the column alone, states ordered by
// falling count, each coordinate's rule exact for its degree.
inline likelihoods oracle(const prune_engine& engine,
                          const std::vector<std::uint8_t>& c) {
    const flat_tree& tree = engine.tree();
    std::array<int, 4> count{0, 0, 0, 0};
    for (std::uint8_t s : c)
        if (s < 4) ++count[s];
    std::array<int, 4> o{0, 1, 2, 3};
    std::stable_sort(o.begin(), o.end(),
                     [&](int a, int b) { return count[a] > count[b]; });
    const int total = count[0] + count[1] + count[2] + count[3];
    const auto& r1 = engine.rules().first(o[0], total / 2 + 1);
    const auto& r2 =
        engine.rules().second(o[0], o[1], (total - count[o[0]]) / 2 + 1);
    const auto& r3 =
        engine.rules().third(o[2], o[3], (count[o[2]] + count[o[3]]) / 2 + 1);
    likelihoods result;
    std::array<long double, 4> pi;
    for (int k = 0; k < 4; ++k) pi[k] = engine.background()[k];
    result.back = root_likelihood(tree, c, pi);
    for (std::size_t i = 0; i < r1.nodes.size(); ++i)
        for (std::size_t j = 0; j < r2.nodes.size(); ++j)
            for (std::size_t l = 0; l < r3.nodes.size(); ++l) {
                const long double rest1 = r1.complements[i];
                const long double rest2 = rest1 * r2.complements[j];
                pi[o[0]] = r1.nodes[i];
                pi[o[1]] = rest1 * r2.nodes[j];
                pi[o[2]] = rest2 * r3.nodes[l];
                pi[o[3]] = rest2 * r3.complements[l];
                const long double w = static_cast<long double>(r1.weights[i]) *
                                      r2.weights[j] * r3.weights[l];
                result.fore += w * root_likelihood(tree, c, pi);
                ++result.points;
            }
    return result;
}

}  // namespace runzelk::testing
