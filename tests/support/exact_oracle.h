// High-precision likelihoods of single columns, to test the engines'
// numbers against the mathematics rather than against each other.
//
// Values are long double (a 64-bit mantissa on x86-64) with a binary
// exponent beside each, so that neither the background values (up to the
// largest double each, their sum beyond it) nor big trees (likelihoods far
// below 1e-308) leave its range. Every sum in both methods adds positive
// terms, so each result carries a relative error of a few 1e-19 times the
// number of operations along its longest chain: far below the 1e-12 the
// engines are held to.
//
// `exact_column` carries the cluster polynomials (see
// engines/prune/prune_clusters.h) up the tree as sparse maps: it scores a
// conserved or two-state column of 600 leaves in moments, a diverse column
// of 20 leaves in seconds. `definition_column` sums every assignment of
// the internal nodes, each likelihood expanded into monomials, straight
// from the definition: for trees of up to about 8 internal nodes.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "runzelk/ravezozo.h"
#include "runzelk/column_engine.h"

namespace runzelk::testing {

// Nonzero finite values made by widened() have a mantissa of magnitude 0.5 up to but not including
// 1, so exponents can be compared directly. Zero is held as mantissa 0 with exponent 0.
struct wide {
    long double mantissa = 0.0L;  // mantissa × 2^exponent
    std::int64_t exponent = 0;
};

// Brings a value to the normal form: 6 becomes 0.75 × 2^3, and a given exponent e is added to the
// 3. Zero, infinity and NaN pass unchanged with exponent 0, since frexp gives no useful exponent
// for them.
inline wide widened(long double m, std::int64_t e = 0) {
    if (m == 0.0L || !std::isfinite(m)) return {m, 0};
    int shift = 0;
    const long double n = std::frexp(m, &shift);
    return {n, e + shift};
}

// Two normal mantissas multiply to at least 0.25, so the product cannot underflow however small
// the values are; the exponents simply add.
inline wide operator*(const wide& a, const wide& b) {
    return widened(a.mantissa * b.mantissa, a.exponent + b.exponent);
}

// The divisor must not be zero.
inline wide operator/(const wide& a, const wide& b) {
    return widened(a.mantissa / b.mantissa, a.exponent - b.exponent);
}

inline wide operator+(const wide& a, const wide& b) {
    // Zero has to be handled first because its exponent 0 says nothing about its size. Added to
    // 2^-5000 it would otherwise count as the bigger term, and the gap test would return 0.
    if (a.mantissa == 0.0L) return b;
    if (b.mantissa == 0.0L) return a;
    const wide& big = a.exponent >= b.exponent ? a : b;
    const wide& small = a.exponent >= b.exponent ? b : a;
    const std::int64_t gap = big.exponent - small.exponent;
    // The smaller term is then below 2^-199 of the bigger one, far under the last bit of the
    // mantissa. The early return also keeps the shift small enough for an int.
    if (gap > 200) return big;
    return widened(
        big.mantissa + std::ldexp(small.mantissa, -static_cast<int>(gap)),
        big.exponent);
}

// |got - want| / want, where both are positive or both zero.
inline double relative_error(const scaled& got, const wide& want) {
    // A zero is matched only by a zero; anything else counts as infinitely wrong.
    if (want.mantissa == 0.0L) return got.mantissa == 0.0 ? 0.0 : INFINITY;
    // Written as a negation so that NaN is caught along with zero and negative values.
    if (!(got.mantissa > 0.0)) return INFINITY;
    const wide g = widened(got.mantissa, got.exponent);
    const std::int64_t gap = g.exponent - want.exponent;
    // Both sides are normalised, so a gap beyond 2 means they differ by more than a factor of 4.
    // Close values can still have a gap of 1: 1.0 is 0.5 × 2^1, while 0.999 is 0.999 × 2^0.
    if (gap > 2 || gap < -2) return INFINITY;
    const long double ratio =
        std::ldexp(g.mantissa / want.mantissa, static_cast<int>(gap));
    return static_cast<double>(std::fabs(ratio - 1.0L));
}

// Splits a plain double into mantissa and exponent and uses the overload above. Zero, infinity and
// NaN are passed on as the mantissa; of these only a zero against an expected zero gives an error
// of 0.
inline double relative_error(double got, const wide& want) {
    scaled s{0.0, 0};
    if (got != 0.0 && std::isfinite(got)) {
        int shift = 0;
        s.mantissa = std::frexp(got, &shift);
        s.exponent = shift;
    } else {
        s.mantissa = got;
    }
    return relative_error(s, want);
}

// `back` is the likelihood with the letter frequencies fixed at the background, `fore` its mean
// when they follow a Dirichlet distribution with the background as parameters.
struct oracle_column {
    wide back, fore;
};

namespace oracle_detail {

// The model's tree as parent links, parents before children.
struct tree {
    // The parent's index, or -1 at the root.
    std::vector<int> parent;
    // Chance that the state is kept along the branch above the node; otherwise it is drawn afresh.
    std::vector<long double> retain;
    std::vector<int> leaf;  // column position, or -1
    std::vector<std::vector<int>> children;
};

// Turns node pointers into indices in the order of model.allnodes. The functions below take node 0
// as the root and need each parent to come before its children.
inline tree flatten(const ravezozo& model) {
    tree t;
    const std::size_t n = model.allnodes.size();
    std::map<const ravezozo::node*, int> index;
    for (std::size_t i = 0; i < n; ++i)
        index[model.allnodes[i]] = static_cast<int>(i);
    t.parent.assign(n, -1);
    t.retain.assign(n, 0.0L);
    t.leaf.assign(n, -1);
    t.children.assign(n, {});
    for (std::size_t j = 0; j < model.leaves.size(); ++j)
        t.leaf[static_cast<std::size_t>(index.at(model.leaves[j]))] =
            static_cast<int>(j);
    for (std::size_t i = 0; i < n; ++i) {
        const ravezozo::node* node = model.allnodes[i];
        t.retain[i] = node->retain;
        if (node->parent != nullptr) {
            t.parent[i] = index.at(node->parent);
            t.children[static_cast<std::size_t>(t.parent[i])].push_back(
                static_cast<int>(i));
        }
    }
    return t;
}

// Which nodes have a present leaf below them.
inline std::vector<bool> presence(const tree& t,
                                  const std::vector<std::uint8_t>& column) {
    std::vector<bool> present(t.parent.size(), false);
    // Going backwards meets children before their parent, so a single pass carries presence all
    // the way up to the root.
    for (std::size_t i = t.parent.size(); i-- > 0;) {
        if (t.leaf[i] >= 0)
            present[i] = column[static_cast<std::size_t>(t.leaf[i])] < 4;
        if (present[i] && t.parent[i] >= 0)
            present[static_cast<std::size_t>(t.parent[i])] = true;
    }
    return present;
}

using monomial = std::array<int, 4>;
using poly = std::map<monomial, long double>;

// Polynomials in the four frequencies pi; a monomial's entries are the powers of each. In open[y]
// the node has state y and the factor pi_y for that draw is still owed; it is multiplied in once,
// where the state is cut off from the parent or at the root. The coefficients are to be multiplied
// by 2^exponent.
struct clusters {
    std::array<poly, 4> open;  // the node's own draw reaches a leaf below
    poly closed;               // it reaches none
    std::int64_t exponent = 0;
};

// Adds p × q to `out`, which must be neither p nor q. Powers add: {1,0,0,0} times {1,0,1,0} goes
// to {2,0,1,0}.
inline void add_product(poly& out, const poly& p, const poly& q) {
    for (const auto& [a, x] : p)
        for (const auto& [b, y] : q) {
            monomial m;
            for (int k = 0; k < 4; ++k) m[k] = a[k] + b[k];
            out[m] += x * y;
        }
}

inline poly sum(const poly& p, const poly& q) {
    poly out = p;
    for (const auto& [m, x] : q) out[m] += x;
    return out;
}

// Adds f × pi_state × p to `out`; the raised power is the draw that was still owed.
inline void add_shifted(poly& out, const poly& p, int state, long double f) {
    for (const auto& [a, x] : p) {
        monomial m = a;
        ++m[state];
        out[m] += f * x;
    }
}

// Brings the largest coefficient into the range from 0.5 to below 1 and books the shift in the
// exponent, so the value stays the same. One shift serves all five polynomials, since they are
// added to one another later. If all coefficients are zero there is nothing to scale.
inline void rescale(clusters& c) {
    long double largest = 0.0L;
    for (const poly* p :
         {&c.open[0], &c.open[1], &c.open[2], &c.open[3], &c.closed})
        for (const auto& entry : *p) largest = std::fmax(largest, entry.second);
    if (largest == 0.0L) return;
    int shift = 0;
    std::frexp(largest, &shift);
    for (poly* p : {&c.open[0], &c.open[1], &c.open[2], &c.open[3], &c.closed})
        for (auto& entry : *p) entry.second = std::ldexp(entry.second, -shift);
    c.exponent += shift;
}

// Works from the leaves up by recursion. The node must have a present leaf below it: absent
// children are skipped, and a missing leaf's state 4 would index past open[3].
inline clusters up(const tree& t, const std::vector<std::uint8_t>& column,
                   const std::vector<bool>& present, int v) {
    clusters c;
    const std::size_t at = static_cast<std::size_t>(v);
    if (t.leaf[at] >= 0) {
        // A leaf's state is known but its draw is not yet paid for, so the constant 1 stands under
        // that state.
        c.open[column[static_cast<std::size_t>(t.leaf[at])]][{0, 0, 0, 0}] =
            1.0L;
        return c;
    }
    bool first = true;
    for (int child : t.children[at]) {
        if (!present[static_cast<std::size_t>(child)]) continue;
        const clusters below = up(t, column, present, child);
        const long double r = t.retain[static_cast<std::size_t>(child)];
        clusters m;
        m.exponent = below.exponent;
        m.closed = below.closed;
        // Along the branch the state is either kept, with chance r, and stays open, or drawn
        // afresh, with 1 - r. The fresh draw pays pi_y and joins `closed`, which no longer depends
        // on the parent's state.
        for (int y = 0; y < 4; ++y) {
            for (const auto& [mono, x] : below.open[y]) m.open[y][mono] = r * x;
            add_shifted(m.closed, below.open[y], y, 1.0L - r);
        }
        // The first present child is taken over as it is, so a node with a single present child
        // needs no product.
        if (first) {
            c = m;
            first = false;
            continue;
        }
        clusters next;
        next.exponent = c.exponent + m.exponent;
        // Two children can both be open only in the same state x, as they share the parent's draw.
        // For two leaves of state 0 with retains r and s, open[0] is r s + r (1 - s) pi_0 + (1 -
        // r) s pi_0, and closed is (1 - r)(1 - s) pi_0^2.
        for (int x = 0; x < 4; ++x) {
            add_product(next.open[x], c.open[x], sum(m.open[x], m.closed));
            add_product(next.open[x], c.closed, m.open[x]);
        }
        add_product(next.closed, c.closed, m.closed);
        c = next;
        // Done after each join, so that products over many leaves do not sink below the range of a
        // long double.
        rescale(c);
    }
    return c;
}

// E[prod pi_k^n_k] under Dirichlet(bg).
struct moments {
    std::array<long double, 4> alpha;
    long double total;

    // Multiplies alpha_k (alpha_k + 1) ... for each power and divides by total (total + 1) ...,
    // one factor at a time. With alpha 0.3, 0.2, 0.2, 0.3 and powers {2,0,1,0} this is 0.3 × 1.3 ×
    // 0.2 / (1 × 2 × 3) = 0.013.
    wide operator()(const monomial& n) const {
        wide m = widened(1.0L);
        int N = 0;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < n[k]; ++i) {
                m = m * widened(alpha[k] + i);
                // N is not reset between letters: the denominator runs over all draws together.
                m = m / widened(total + N++);
            }
        return m;
    }
};

inline moments dirichlet(const std::vector<double>& bg) {
    moments m;
    for (int k = 0; k < 4; ++k) m.alpha[k] = bg[static_cast<std::size_t>(k)];
    // Added as long double, so a sum beyond the largest double still has a finite value on x86-64.
    m.total = ((m.alpha[0] + m.alpha[1]) + m.alpha[2]) + m.alpha[3];
    return m;
}

// Plain pruning at pi = bg, with a scale per node.
inline std::array<long double, 4> backup(
    const tree& t, const std::vector<std::uint8_t>& column,
    const std::vector<bool>& present, const std::vector<double>& bg, int v,
    std::int64_t& exponent) {
    // Starts from 1 so that absent children, which are skipped, leave no trace in the product.
    std::array<long double, 4> l{1.0L, 1.0L, 1.0L, 1.0L};
    const std::size_t at = static_cast<std::size_t>(v);
    if (t.leaf[at] >= 0) {
        const int s = column[static_cast<std::size_t>(t.leaf[at])];
        for (int x = 0; x < 4; ++x) l[x] = x == s ? 1.0L : 0.0L;
        return l;
    }
    for (int child : t.children[at]) {
        if (!present[static_cast<std::size_t>(child)]) continue;
        std::int64_t e = 0;
        const auto lc = backup(t, column, present, bg, child, e);
        exponent += e;
        const long double r = t.retain[static_cast<std::size_t>(child)];
        // The likelihood below the child when its state is drawn afresh. It is the same for each
        // parent state x, so it is computed once per child.
        long double fresh = 0.0L;
        for (int y = 0; y < 4; ++y)
            fresh += static_cast<long double>(bg[static_cast<std::size_t>(y)]) *
                     lc[y];
        for (int x = 0; x < 4; ++x) l[x] *= r * lc[x] + (1.0L - r) * fresh;
    }
    long double largest =
        std::fmax(std::fmax(l[0], l[1]), std::fmax(l[2], l[3]));
    // Scales the four values so that the largest lies between 0.5 and 1, and adds the power taken
    // out to the caller's exponent, which must have been set beforehand.
    if (largest > 0.0L) {
        int shift = 0;
        std::frexp(largest, &shift);
        for (long double& x : l) x = std::ldexp(x, -shift);
        exponent += shift;
    }
    return l;
}

}  // namespace oracle_detail

inline oracle_column exact_column(const ravezozo& model,
                                  const std::vector<std::uint8_t>& column,
                                  const std::vector<double>& bg) {
    using namespace oracle_detail;
    const tree t = oracle_detail::flatten(model);
    const std::vector<bool> present = presence(t, column);
    // With no leaf present there is nothing to explain, so both likelihoods are 1; up() could not
    // be called on such a tree.
    if (!present[0]) return {widened(1.0L), widened(1.0L)};
    const clusters root = up(t, column, present, 0);
    poly whole = root.closed;
    // The root has no branch above it to close its cluster, so its own draw pi_x is paid here.
    for (int x = 0; x < 4; ++x) add_shifted(whole, root.open[x], x, 1.0L);
    const moments m = dirichlet(bg);
    wide fore;
    // Summed in `wide`, because single moments can lie far outside the range of a long double when
    // the background is extreme.
    for (const auto& [mono, c] : whole) fore = fore + widened(c) * m(mono);
    fore.exponent += root.exponent;

    std::int64_t e = 0;
    const auto l = backup(t, column, present, bg, 0, e);
    wide back;
    for (int x = 0; x < 4; ++x)
        back =
            back +
            widened(static_cast<long double>(bg[static_cast<std::size_t>(x)]) *
                    l[x]);
    back.exponent += e;
    return {back, fore};
}

inline oracle_column definition_column(const ravezozo& model,
                                       const std::vector<std::uint8_t>& column,
                                       const std::vector<double>& bg) {
    using namespace oracle_detail;
    const tree t = oracle_detail::flatten(model);
    const std::vector<bool> present = presence(t, column);
    if (!present[0]) return {widened(1.0L), widened(1.0L)};
    // Nodes without a present leaf below are left out: summing over their states would only
    // contribute a factor of 1.
    std::vector<int> inner;
    for (std::size_t i = 0; i < t.parent.size(); ++i)
        if (present[i] && t.leaf[i] < 0) inner.push_back(static_cast<int>(i));
    std::vector<int> state(t.parent.size(), 0);
    const moments m = dirichlet(bg);
    wide back, fore;
    // Each internal node takes two bits of the counter, so three nodes give 4^3 = 64 assignments.
    // The work grows fourfold per node, and the shift requires fewer than 32 of them.
    for (std::uint64_t a = 0; a < (std::uint64_t{1} << (2 * inner.size()));
         ++a) {
        // Reads the counter two bits at a time: 6, binary 0110, gives the first node state 2 and
        // the second state 1.
        for (std::size_t k = 0; k < inner.size(); ++k)
            state[static_cast<std::size_t>(inner[k])] =
                static_cast<int>((a >> (2 * k)) & 3);
        for (std::size_t i = 0; i < t.parent.size(); ++i)
            if (t.leaf[i] >= 0 && present[i])
                state[i] = column[static_cast<std::size_t>(t.leaf[i])];
        // L(a; pi) = pi_root × prod (r [x = y] + (1 - r) pi_y), a product of
        // one polynomial in each pi_k.
        std::array<std::vector<long double>, 4> factor;
        // factor[k][n] is the coefficient of pi_k^n. Each branch depends on the frequency of the
        // child's state alone, so the likelihood stays a product of four separate polynomials.
        for (auto& f : factor) f = {1.0L};
        long double back_value = bg[static_cast<std::size_t>(state[0])];
        factor[state[0]] = {0.0L, 1.0L};
        for (std::size_t i = 1; i < t.parent.size(); ++i) {
            if (!present[i]) continue;
            const int x = state[static_cast<std::size_t>(t.parent[i])];
            const int y = state[i];
            const long double r = t.retain[i];
            const long double by = bg[static_cast<std::size_t>(y)];
            back_value *= (x == y ? r : 0.0L) + (1.0L - r) * by;
            std::vector<long double>& f = factor[y];
            // Multiplies the polynomial by r [x = y] + (1 - r) pi_y. With x = y and r = 0.9, {0,
            // 1} becomes {0, 0.9, 0.1}.
            std::vector<long double> next(f.size() + 1, 0.0L);
            for (std::size_t n = 0; n < f.size(); ++n) {
                next[n] += (x == y ? r : 0.0L) * f[n];
                next[n + 1] += (1.0L - r) * f[n];
            }
            f = next;
        }
        back = back + widened(back_value);
        for (std::size_t n0 = 0; n0 < factor[0].size(); ++n0)
            for (std::size_t n1 = 0; n1 < factor[1].size(); ++n1)
                for (std::size_t n2 = 0; n2 < factor[2].size(); ++n2)
                    for (std::size_t n3 = 0; n3 < factor[3].size(); ++n3) {
                        const long double c = factor[0][n0] * factor[1][n1] *
                                              factor[2][n2] * factor[3][n3];
                        // Many products vanish, since the root's draw leaves no constant term in
                        // its factor; skipping them saves working out their moments.
                        if (c == 0.0L) continue;
                        const monomial mono{
                            static_cast<int>(n0), static_cast<int>(n1),
                            static_cast<int>(n2), static_cast<int>(n3)};
                        fore = fore + widened(c) * m(mono);
                    }
    }
    return {back, fore};
}

}  // namespace runzelk::testing
