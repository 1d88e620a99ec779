// The cluster-count recursion: exact foreground likelihoods by polynomials
// in the equilibrium carried up the tree, and their Dirichlet moments.
#include "engines/prune/prune_clusters.h"

#include <algorithm>
#include <cmath>

#include "numerics/scaled_arith.h"

namespace runzelk {

namespace {

long double background_sum(const std::array<double, 4>& bg) {
    return ((static_cast<long double>(bg[0]) + bg[1]) + bg[2]) + bg[3];
}

// Coefficients below 2^-renormalise of the largest are brought back up.
constexpr int renormalise = 256;

// Polynomials of up to this many coefficients keep their room from one
// column to the next.
constexpr std::int64_t kept_size = std::int64_t{1} << 14;

}  // namespace

cluster_scorer::cluster_scorer(const flat_tree& tree,
                               const std::array<double, 4>& alpha,
                               const std::array<double, 4>& bg)
    : tree_(tree),
      alpha_(alpha),
      bg_(bg),
      total_(background_sum(alpha)),
      nodecount_(tree.node_count()),
      counts_(tree.parent.size()),
      poly_(tree.parent.size()),
      stride_(tree.parent.size()),
      size_(tree.parent.size(), 0),
      exponent_(tree.parent.size(), 0),
      back_(tree.parent.size()),
      back_exponent_(tree.parent.size(), 0) {}

// Present leaves of each state below every node.
void cluster_scorer::count(const std::uint8_t* column) {
    for (std::int32_t v = nodecount_ - 1; v >= 0; --v) {
        std::array<int, 4>& c = counts_[v];
        c = {0, 0, 0, 0};
        const std::int32_t leaf = tree_.leaf_index[v];
        if (leaf >= 0) {
            if (column[leaf] < 4) ++c[column[leaf]];
            continue;
        }
        for (std::int32_t i = tree_.child_start[v];
             i < tree_.child_start[v + 1]; ++i)
            for (int k = 0; k < 4; ++k) c[k] += counts_[tree_.child_list[i]][k];
    }
}

namespace {

bool present(const std::array<int, 4>& c) {
    return c[0] + c[1] + c[2] + c[3] > 0;
}

double region_size(const std::array<int, 4>& c) {
    return (c[0] + 1.0) * (c[1] + 1.0) * (c[2] + 1.0) * (c[3] + 1.0);
}

}  // namespace

double cluster_scorer::cost(const std::uint8_t* column) {
    count(column);
    double total = 0.0;
    for (std::int32_t v = 0; v < nodecount_; ++v) {
        if (tree_.leaf_index[v] >= 0 || !present(counts_[v])) continue;
        total += 5.0 * region_size(counts_[v]);
        std::array<int, 4> acc{0, 0, 0, 0};
        for (std::int32_t i = tree_.child_start[v];
             i < tree_.child_start[v + 1]; ++i) {
            const std::int32_t child = tree_.child_list[i];
            const std::array<int, 4>& c = counts_[child];
            if (!present(c)) continue;
            const bool leaf = tree_.leaf_index[child] >= 0;
            const double terms = leaf ? 1.0 : region_size(c);
            total += 5.0 * terms;  // forming the message
            if (present(acc)) {
                double convolutions = 1.0;  // B * closed
                for (int k = 0; k < 4; ++k)
                    convolutions +=
                        (acc[k] > 0 ? 2.0 : 0.0) + (c[k] > 0 ? 1.0 : 0.0);
                total += convolutions * terms * region_size(acc);
            }
            for (int k = 0; k < 4; ++k) acc[k] += c[k];
        }
    }
    return total + 8.0 * region_size(counts_[0]);
}

void cluster_scorer::score(const std::uint8_t* column, scaled& back,
                           scaled& fore) {
    count(column);
    if (!present(counts_[0])) {
        back = {1.0, 0};
        fore = {1.0, 0};
        return;
    }
    if (tree_.leaf_index[0] >= 0) {  // a tree of one leaf and no branch
        const int s = column[tree_.leaf_index[0]];
        back = normalised(bg_[s], 0);
        fore = from_long_double(alpha_[s] / total_);
        return;
    }
    // States by rising count at the root.
    order_ = {0, 1, 2, 3};
    const std::array<int, 4>& total = counts_[0];
    std::sort(order_.begin(), order_.end(),
              [&](int a, int b) { return total[a] < total[b]; });
    for (std::int32_t v = nodecount_ - 1; v >= 0; --v)
        if (tree_.leaf_index[v] < 0 && present(counts_[v]))
            prune_node(v, column);
    fore = expectation(0);
    back = background(column);
}

// Node v's polynomials hold exponents up to its counts of each state, the
// column's most frequent state running fastest (the longest rows).
void cluster_scorer::layout(std::int32_t v) {
    const std::array<int, 4>& c = counts_[v];
    std::array<std::int64_t, 4>& s = stride_[v];
    std::int64_t size = 1;
    for (int i = 3; i >= 0; --i) {
        s[order_[i]] = size;
        size *= c[order_[i]] + 1;
    }
    size_[v] = size;
    poly_[v].assign(static_cast<std::size_t>(5 * size_[v]), 0.0);
    exponent_[v] = 0;
}

void cluster_scorer::prune_node(std::int32_t v, const std::uint8_t* column) {
    layout(v);
    std::array<int, 4> acc{0, 0, 0, 0};
    bool first = true;
    for (std::int32_t i = tree_.child_start[v]; i < tree_.child_start[v + 1];
         ++i) {
        const std::int32_t child = tree_.child_list[i];
        if (!present(counts_[child])) continue;
        if (first) {
            first_message(child, v, column);
        } else {
            child_message(child, v, column, message_);
            merge(v, acc, message_);
        }
        first = false;
        // The child's polynomials are in the node's now: only the current
        // path's big ones stay alive, not every node's.
        if (size_[child] > kept_size) std::vector<double>().swap(poly_[child]);
        for (int k = 0; k < 4; ++k) acc[k] += counts_[child][k];
        if (tree_.leaf_index[child] < 0) exponent_[v] += exponent_[child];
    }
    // Keep the largest coefficient near 1: products of many small
    // probabilities would otherwise fall below the smallest double.
    std::vector<double>& p = poly_[v];
    const double largest = *std::max_element(p.begin(), p.end());
    if (largest > 0.0 && largest < std::ldexp(1.0, -renormalise)) {
        int shift = 0;
        std::frexp(largest, &shift);
        for (double& x : p) x = std::ldexp(x, -shift);
        exponent_[v] += shift;
    }
}

// The child's contribution to its parent, term by term in the parent's
// layout: with probability r the child keeps the parent's draw (its open
// clusters stay open: open(y, offset, value)), else it draws afresh and
// closes them with pi_y (closed(offset, value)).
template <typename open_sink, typename closed_sink>
void cluster_scorer::message_terms(std::int32_t child, std::int32_t v,
                                   const std::uint8_t* column, open_sink open,
                                   closed_sink closed) const {
    const double r = tree_.retain[child];
    const double d = 1.0 - r;
    const std::array<std::int64_t, 4>& to = stride_[v];
    const std::int32_t leaf = tree_.leaf_index[child];
    if (leaf >= 0) {
        const int s = column[leaf];
        if (r != 0.0) open(s, 0, r);
        if (d != 0.0) closed(to[s], d);
        return;
    }
    const std::array<int, 4>& c = counts_[child];
    const std::array<std::int64_t, 4>& from = stride_[child];
    const double* a = poly_[child].data();
    const std::int64_t size = size_[child];
    const double* b = a + 4 * size;
    std::array<int, 4> e{};
    for (e[0] = 0; e[0] <= c[0]; ++e[0])
        for (e[1] = 0; e[1] <= c[1]; ++e[1])
            for (e[2] = 0; e[2] <= c[2]; ++e[2])
                for (e[3] = 0; e[3] <= c[3]; ++e[3]) {
                    const std::int64_t at = e[0] * from[0] + e[1] * from[1] +
                                            e[2] * from[2] + e[3] * from[3];
                    const std::int64_t offset = e[0] * to[0] + e[1] * to[1] +
                                                e[2] * to[2] + e[3] * to[3];
                    double fresh = 0.0;
                    for (int y = 0; y < 4; ++y) {
                        const double kept = a[y * size + at];
                        if (kept != 0.0 && r != 0.0) open(y, offset, r * kept);
                        if (e[y] > 0) fresh += a[y * size + at - from[y]];
                    }
                    const double shut = b[at] + d * fresh;
                    if (shut != 0.0) closed(offset, shut);
                }
}

void cluster_scorer::child_message(std::int32_t child, std::int32_t v,
                                   const std::uint8_t* column, message& out) {
    for (auto& list : out.open) list.clear();
    out.closed.clear();
    message_terms(
        child, v, column,
        [&](int y, std::int64_t offset, double value) {
            out.open[y].push_back({offset, value});
        },
        [&](std::int64_t offset, double value) {
            out.closed.push_back({offset, value});
        });
}

// The first child's message is the node's polynomials so far.
void cluster_scorer::first_message(std::int32_t child, std::int32_t v,
                                   const std::uint8_t* column) {
    double* poly = poly_[v].data();
    const std::int64_t size = size_[v];
    message_terms(
        child, v, column,
        [&](int y, std::int64_t offset, double value) {
            poly[y * size + offset] += value;
        },
        [&](std::int64_t offset, double value) {
            poly[4 * size + offset] += value;
        });
}

namespace {

// The rows (runs along the fastest state's exponent, order[3]) of the
// region of a layout that holds the exponents up to region[k].
struct row_set {
    std::vector<std::int64_t> starts;
    std::int64_t length = 0;

    void build(const std::array<int, 4>& region,
               const std::array<std::int64_t, 4>& s,
               const std::array<int, 4>& order) {
        starts.clear();
        const int a = order[0], b = order[1], c = order[2];
        for (int e0 = 0; e0 <= region[a]; ++e0)
            for (int e1 = 0; e1 <= region[b]; ++e1)
                for (int e2 = 0; e2 <= region[c]; ++e2)
                    starts.push_back(e0 * s[a] + e1 * s[b] + e2 * s[c]);
        length = region[order[3]] + 1;
    }
};

// dst += p * terms: every term shifts p's coefficients, which lie in the
// rows of `rows`, by its offset.
template <typename terms>
void convolve(double* dst, const double* p, const row_set& rows,
              const terms& list) {
    for (const auto& t : list) {
        double* out = dst + t.offset;
        for (const std::int64_t start : rows.starts) {
            const double* in = p + start;
            double* o = out + start;
            for (std::int64_t i = 0; i < rows.length; ++i)
                o[i] += t.value * in[i];
        }
    }
}

}  // namespace

// Takes one child's message into node v, whose polynomials so far cover
// the leaves counted in `region`: with (A, B) so far and (a, b) coming,
//     A^x <- A^x (a^x + b) + B a^x,    B <- B b.
void cluster_scorer::merge(std::int32_t v, const std::array<int, 4>& region,
                           const message& m) {
    const std::int64_t size = size_[v];
    double* poly = poly_[v].data();
    scratch_.assign(static_cast<std::size_t>(5 * size), 0.0);
    double* next = scratch_.data();
    row_set rows;
    rows.build(region, stride_[v], order_);
    const double* b = poly + 4 * size;
    for (int x = 0; x < 4; ++x) {
        double* out = next + x * size;
        if (region[x] > 0) {
            convolve(out, poly + x * size, rows, m.open[x]);
            convolve(out, poly + x * size, rows, m.closed);
        }
        convolve(out, b, rows, m.open[x]);
    }
    convolve(next + 4 * size, b, rows, m.closed);
    poly_[v].swap(scratch_);
}

void cluster_scorer::rising_factorials(const std::array<int, 4>& up_to) {
    const scaled one{0.5, 1};
    for (int k = 0; k < 4; ++k) {
        std::vector<scaled>& r = rising_[k];
        r.assign(static_cast<std::size_t>(up_to[k]) + 1, one);
        for (int n = 1; n <= up_to[k]; ++n)
            r[n] = times(r[n - 1], normalised(alpha_[k] + (n - 1), 0));
    }
    const int total = up_to[0] + up_to[1] + up_to[2] + up_to[3];
    falling_.assign(static_cast<std::size_t>(total) + 1, one);
    for (int n = 1; n <= total; ++n)
        falling_[n] =
            quotient(falling_[n - 1], from_long_double(total_ + (n - 1)));
}

// E[L(pi)] = sum_x E[pi_x A^x] + E[B] under Dirichlet(alpha).
scaled cluster_scorer::expectation(std::int32_t root) {
    const std::array<int, 4>& c = counts_[root];
    rising_factorials(c);
    const std::array<std::int64_t, 4>& s = stride_[root];
    const std::int64_t size = size_[root];
    const double* poly = poly_[root].data();
    scaled sum{0.0, 0};
    std::array<int, 4> e{};
    for (e[0] = 0; e[0] <= c[0]; ++e[0])
        for (e[1] = 0; e[1] <= c[1]; ++e[1])
            for (e[2] = 0; e[2] <= c[2]; ++e[2])
                for (e[3] = 0; e[3] <= c[3]; ++e[3]) {
                    const std::int64_t at =
                        e[0] * s[0] + e[1] * s[1] + e[2] * s[2] + e[3] * s[3];
                    // The open cluster of state x adds one pi_x.
                    for (int x = 0; x <= 4; ++x) {
                        const double coefficient = poly[x * size + at];
                        if (coefficient == 0.0) continue;
                        std::array<int, 4> n = e;
                        if (x < 4 && ++n[x] > c[x]) continue;
                        const scaled moment = times(
                            times(times(rising_[0][n[0]], rising_[1][n[1]]),
                                  times(rising_[2][n[2]], rising_[3][n[3]])),
                            falling_[n[0] + n[1] + n[2] + n[3]]);
                        sum = plus(sum,
                                   times(normalised(coefficient, 0), moment));
                    }
                }
    return normalised(sum.mantissa, sum.exponent + exponent_[root]);
}

// Ordinary pruning at pi = bg: every term is positive, and long double's
// range holds products of background values near the largest double.
scaled cluster_scorer::background(const std::uint8_t* column) {
    const long double bg[4] = {bg_[0], bg_[1], bg_[2], bg_[3]};
    for (std::int32_t v = nodecount_ - 1; v >= 0; --v) {
        if (tree_.leaf_index[v] >= 0 || !present(counts_[v])) continue;
        std::array<long double, 4>& l = back_[v];
        l = {1.0L, 1.0L, 1.0L, 1.0L};
        std::int64_t exponent = 0;
        for (std::int32_t i = tree_.child_start[v];
             i < tree_.child_start[v + 1]; ++i) {
            const std::int32_t child = tree_.child_list[i];
            if (!present(counts_[child])) continue;
            const long double r = tree_.retain[child];
            const long double d = 1.0L - r;
            const std::int32_t leaf = tree_.leaf_index[child];
            if (leaf >= 0) {
                const int s = column[leaf];
                for (int x = 0; x < 4; ++x)
                    l[x] *= (x == s ? r : 0.0L) + d * bg[s];
                continue;
            }
            const std::array<long double, 4>& lc = back_[child];
            const long double fresh =
                d * (((bg[0] * lc[0] + bg[1] * lc[1]) + bg[2] * lc[2]) +
                     bg[3] * lc[3]);
            for (int x = 0; x < 4; ++x) l[x] *= r * lc[x] + fresh;
            exponent += back_exponent_[child];
        }
        const long double largest =
            std::max(std::max(l[0], l[1]), std::max(l[2], l[3]));
        int shift = 0;
        if (largest > 0.0L) std::frexp(largest, &shift);
        for (long double& x : l) x = std::ldexp(x, -shift);
        back_exponent_[v] = exponent + shift;
    }
    const std::array<long double, 4>& l = back_[0];
    const long double root =
        ((bg[0] * l[0] + bg[1] * l[1]) + bg[2] * l[2]) + bg[3] * l[3];
    return from_long_double(root, back_exponent_[0]);
}

}  // namespace runzelk
