/*
 * Picks the points of a tensor rule worth pruning, from likelihoods already found at another
 * rule's points. screen_points carries the known log2 likelihoods onto the new grid one axis at a
 * time, each point taking the largest value around it, then adds the log2 weights and compares
 * with a floor set by the known integral. For a coarse first step, take_coarse_part lists the
 * points to prune first, and screen_rest then screens the others from the values found there.
 */
#include "engines/prune/point_screen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace runzelk {

namespace {

// The nodes of `last` around one node of `next`: the nearest below it and
// the nearest above, those the rule has (both ends included).
struct window {
    std::size_t first, last;
};

std::vector<window> windows(const beta_rule& last, const beta_rule& next) {
    std::vector<window> out(next.nodes.size());
    const std::size_t n = last.nodes.size();
    for (std::size_t k = 0; k < out.size(); ++k) {
        const std::size_t above = static_cast<std::size_t>(
            std::lower_bound(last.nodes.begin(), last.nodes.end(),
                             next.nodes[k]) -
            last.nodes.begin());
        // `last` needs ascending nodes and at least one of them. With nodes 0.2, 0.5 and 0.8, a
        // new node at 0.6 gets {1, 2}, while 0.1 gets {0, 0} and 0.9 gets {2, 2}.
        out[k] = {above == 0 ? 0 : above - 1, std::min(n - 1, above)};
    }
    return out;
}

// The largest of `from` over each window along the axis of stride `inner`
// (`outer` blocks of `count` values of that stride), into `out`: `outer`
// blocks of windows.size() values each.
void window_max(const std::vector<double>& from, std::size_t outer,
                std::size_t count, std::size_t inner,
                const std::vector<window>& windows, std::vector<double>& out) {
    // A window of unpruned points stays at -inf. `from` must be another vector than `out`, which
    // is overwritten here first.
    out.assign(outer * windows.size() * inner, -INFINITY);
    for (std::size_t o = 0; o < outer; ++o)
        for (std::size_t k = 0; k < windows.size(); ++k) {
            double* to = out.data() + (o * windows.size() + k) * inner;
            for (std::size_t at = windows[k].first; at <= windows[k].last;
                 ++at) {
                const double* row = from.data() + (o * count + at) * inner;
                for (std::size_t x = 0; x < inner; ++x)
                    to[x] = std::max(to[x], row[x]);
            }
        }
}

void log2_weights(const beta_rule& rule, std::vector<double>& out) {
    out.resize(rule.weights.size());
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = std::log2(rule.weights[k]);
}

}  // namespace

void screen_points(const root_values& last, const scaled& total,
                   const tensor_rule& next, double log2_floor,
                   screen_scratch& scratch, std::vector<std::uint32_t>& kept) {
    const std::size_t n0 = last.rule.size(0), n1 = last.rule.size(1);
    const std::size_t m0 = next.size(0), m1 = next.size(1), m2 = next.size(2);
    // The largest likelihood around each point of `next`, an axis at a time:
    // the last axis, then the middle one, then the first.
    std::vector<double>& a = scratch.around;
    std::vector<double>& b = scratch.other;
    // The grid goes from n0 n1 n2 values to n0 n1 m2, then n0 m1 m2, then m0 m1 m2, alternating
    // between the two buffers.
    window_max(last.log2_value, n0 * n1, last.rule.size(2), 1,
               windows(*last.rule.axis[2], *next.axis[2]), a);
    window_max(a, n0, n1, m2, windows(*last.rule.axis[1], *next.axis[1]), b);
    window_max(b, 1, n0, m1 * m2, windows(*last.rule.axis[0], *next.axis[0]),
               a);
    std::vector<double>* w = scratch.weights;
    for (int k = 0; k < 3; ++k) log2_weights(*next.axis[k], w[k]);
    // A total of 2^-100 and a log2_floor of -60 give a floor of -160. A total of zero gives -inf,
    // which even points at -inf meet, so none is dropped.
    const double floor = total.mantissa > 0.0
                             ? std::log2(total.mantissa) +
                                   static_cast<double>(total.exponent) +
                                   log2_floor
                             : -INFINITY;
    kept.clear();
    std::uint32_t t = 0;
    for (std::size_t i = 0; i < m0; ++i)
        for (std::size_t j = 0; j < m1; ++j)
            for (std::size_t l = 0; l < m2; ++l, ++t)
                if (w[0][i] + w[1][j] + w[2][l] + a[t] >= floor)
                    kept.push_back(t);
}

namespace {

// Every other index below n, and the last.
std::vector<std::size_t> coarse_indices(std::size_t n) {
    // n = 6 gives 0, 2, 4, 5; n = 5 gives 0, 2, 4.
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < n; k += 2) out.push_back(k);
    if (n > 0 && out.back() != n - 1) out.push_back(n - 1);
    return out;
}

}  // namespace

void take_coarse_part(const tensor_rule& rule, coarse_part& part) {
    std::vector<std::size_t> at[3];
    for (int a = 0; a < 3; ++a) {
        const beta_rule& from = *rule.axis[a];
        at[a] = coarse_indices(from.nodes.size());
        beta_rule& to = part.axis[a];
        to.nodes.clear();
        to.complements.clear();
        to.weights.clear();
        for (const std::size_t k : at[a]) {
            to.nodes.push_back(from.nodes[k]);
            to.complements.push_back(from.complements[k]);
            // Weights are not rescaled, so the part's sum stays comparable with the whole rule's.
            to.weights.push_back(from.weights[k]);
        }
    }
    tensor_rule& own = part.values.rule;
    own = rule;
    // These pointers lead into `part` itself: a copy of it would still point at the original's
    // axes.
    for (int a = 0; a < 3; ++a) own.axis[a] = &part.axis[a];
    const std::size_t n1 = rule.size(1), n2 = rule.size(2);
    part.points.clear();
    // The nesting matches the part's own tensor order, so the k-th point here is the k-th value of
    // part.values.
    for (const std::size_t i : at[0])
        for (const std::size_t j : at[1])
            for (const std::size_t l : at[2])
                part.points.push_back(
                    static_cast<std::uint32_t>((i * n1 + j) * n2 + l));
}

void screen_rest(coarse_part& part, const root_values& values,
                 const scaled& total, const tensor_rule& rule,
                 double log2_floor, screen_scratch& scratch,
                 std::vector<std::uint32_t>& kept) {
    std::vector<double>& own = part.values.log2_value;
    own.resize(part.points.size());
    for (std::size_t k = 0; k < own.size(); ++k)
        own[k] = values.log2_value[part.points[k]];
    part.values.recorded = true;
    std::vector<std::uint32_t>& listed = scratch.listed;
    screen_points(part.values, total, rule, log2_floor, scratch, listed);
    kept.clear();
    // Both lists must be ascending; points already pruned in the coarse step drop out.
    std::set_difference(listed.begin(), listed.end(), part.points.begin(),
                        part.points.end(), std::back_inserter(kept));
}

}  // namespace runzelk
