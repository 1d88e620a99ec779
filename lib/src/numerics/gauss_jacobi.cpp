// Gauss rules for Beta distributions: Golub-Welsch in double for the first
// guess, then the recurrence, Newton polishing and Christoffel weights in
// double-double (106 bits from the hardware's doubles) at moderate
// parameter sums, in 113-bit __float128 (software, many times slower)
// beyond them.
#include "numerics/gauss_jacobi.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "numerics/double_double.h"

namespace runzelk {

namespace {

using quad = __float128;

template <typename T>
T absolute(T x) {
    return x < 0 ? -x : x;
}

// sqrt(v) for v >= 0: a double first guess, scaled by powers of four into
// the range of a double, and Newton steps.
quad square_root(quad v) {
    if (!(v > 0)) return 0;
    const quad big = static_cast<quad>(std::ldexp(1.0, 600));
    quad scale = 1;
    while (v > big) v /= big * big, scale *= big;
    while (v < 1 / big) v *= big * big, scale /= big;
    quad y = std::sqrt(static_cast<double>(v));
    for (int i = 0; i < 3; ++i) y = (y + v / y) / 2;
    return y * scale;
}

template <typename T>
struct recurrence {
    std::vector<T> diagonal, off_diagonal;
};

// A 113-bit number in the arithmetic T.
template <typename T>
T narrowed(quad x);

template <>
quad narrowed<quad>(quad x) {
    return x;
}

template <>
double_double narrowed<double_double>(quad x) {
    const double hi = static_cast<double>(x);
    return {hi, static_cast<double>(x - hi)};
}

// The coefficients in the arithmetic T. The general forms are 0/0 at
// n = 0 when a + b = 2 and at n = 1 when a + b = 1 (the latter whenever
// the background sums to 1); these two are the cancelled forms, the Beta
// mean and variance. The integer parts are added up first: with small
// parameters, as in 2n + s - 2 at n = 1, adding s to 2n and taking 2 away
// again would lose most of s.
template <typename T>
recurrence<T> beta_coefficients(long double a_in, long double b_in, int q) {
    // Both hold a long double exactly.
    const T a = narrowed<T>(a_in), b = narrowed<T>(b_in);
    const T s = a + b;
    recurrence<T> r;
    r.diagonal.assign(static_cast<std::size_t>(q), T(0));
    r.off_diagonal.assign(static_cast<std::size_t>(q), T(0));
    r.diagonal[0] = a / s;
    for (int n = 1; n < q; ++n)
        r.diagonal[static_cast<std::size_t>(n)] =
            T(0.5) + (a - b) * (s - 2) / (2 * (2 * (n - 1) + s) * (2 * n + s));
    if (q > 1) r.off_diagonal[1] = a * b / (s * s * (s + 1));
    for (int n = 2; n < q; ++n) {
        const T t = 2 * (n - 1) + s;
        r.off_diagonal[static_cast<std::size_t>(n)] =
            n * ((n - 1) + a) * ((n - 1) + b) * ((n - 2) + s) /
            (t * t * ((2 * n - 1) + s) * ((2 * n - 3) + s));
    }
    return r;
}

// The same recurrence for the orthonormal polynomials P[n]:
// root[n+1] P[n+1](x) = (x - diagonal[n]) P[n](x) - root[n] P[n-1](x),
// root[n] = sqrt(off_diagonal[n]) (root[0] = 0), with the reciprocals of
// the roots beside them so that the polynomials take no division.
template <typename T>
struct orthonormal {
    std::vector<T> diagonal, root, inverse_root;
};

template <typename T>
orthonormal<T> orthonormal_form(const recurrence<T>& r) {
    const std::size_t q = r.diagonal.size();
    orthonormal<T> o{r.diagonal, std::vector<T>(q, T(0)),
                     std::vector<T>(q, T(0))};
    for (std::size_t n = 1; n < q; ++n) {
        o.root[n] = square_root(r.off_diagonal[n]);
        o.inverse_root[n] = 1 / o.root[n];
    }
    return o;
}

// sqrt(f^2 + g^2): directly where the squares can neither overflow nor
// lose precision to underflow, as std::hypot (several times slower) does
// elsewhere.
double length(double f, double g) {
    const double m = std::max(std::fabs(f), std::fabs(g));
    if (m > 1e-150 && m < 1e150) return std::sqrt(f * f + g * g);
    return std::hypot(f, g);
}

// Eigenvalues of the symmetric tridiagonal matrix with diagonal d and
// off-diagonal e (e[i] couples i and i + 1), by implicit QL with Wilkinson
// shifts. Overwrites d with the eigenvalues, ascending; false when an
// eigenvalue does not converge in 60 iterations.
bool ql_eigenvalues(std::vector<double>& d, std::vector<double> e) {
    const int n = static_cast<int>(d.size());
    const double eps = std::numeric_limits<double>::epsilon();
    e.push_back(0.0);
    for (int l = 0; l < n; ++l) {
        int iterations = 0;
        int m;
        do {
            for (m = l; m < n - 1; ++m) {
                const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) <= eps * dd) break;
            }
            if (m == l) break;
            if (++iterations > 60) return false;
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = length(g, 1.0);
            g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
            double s = 1.0, c = 1.0, p = 0.0;
            int i;
            bool deflated = false;
            for (i = m - 1; i >= l; --i) {
                const double f = s * e[i];
                const double bb = c * e[i];
                r = length(f, g);
                e[i + 1] = r;
                if (r == 0.0) {
                    d[i + 1] -= p;
                    e[m] = 0.0;
                    deflated = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * bb;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - bb;
            }
            if (deflated) continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0.0;
        } while (true);
    }
    std::sort(d.begin(), d.end());
    for (double x : d)
        if (!std::isfinite(x)) return false;
    return true;
}

// How many eigenvalues of the tridiagonal matrix (d, squared couplings e2)
// lie below x: the sign changes of its Sturm sequence.
int eigenvalues_below(const std::vector<double>& d,
                      const std::vector<double>& e2, double x) {
    int count = 0;
    double u = 1.0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        u = d[i] - x - (i > 0 ? e2[i - 1] / u : 0.0);
        if (u == 0.0) u = -1e-300;
        if (u < 0.0) ++count;
    }
    return count;
}

// The eigenvalues, all in [0, 1] for a Jacobi matrix of a distribution on
// [0, 1], by bisection: slow and sure, for when QL fails.
std::vector<double> bisected_eigenvalues(const std::vector<double>& d,
                                         const std::vector<double>& e) {
    std::vector<double> e2(e.size());
    for (std::size_t i = 0; i < e.size(); ++i) e2[i] = e[i] * e[i];
    std::vector<double> values(d.size());
    for (std::size_t k = 0; k < d.size(); ++k) {
        double lo = 0.0, hi = 1.0;
        for (int step = 0; step < 64; ++step) {
            const double mid = 0.5 * (lo + hi);
            if (eigenvalues_below(d, e2, mid) > static_cast<int>(k))
                hi = mid;
            else
                lo = mid;
        }
        values[k] = 0.5 * (lo + hi);
    }
    return values;
}

template <typename T>
std::vector<double> first_guess(const orthonormal<T>& r) {
    std::vector<double> d(r.diagonal.size());
    std::vector<double> e(r.diagonal.size() - 1);
    for (std::size_t n = 0; n < d.size(); ++n) {
        d[n] = static_cast<double>(r.diagonal[n]);
        if (n > 0) e[n - 1] = static_cast<double>(r.root[n]);
    }
    std::vector<double> values = d;
    if (!ql_eigenvalues(values, e)) values = bisected_eigenvalues(d, e);
    // Eigenvalues off by rounding may stray outside [0, 1].
    for (double& g : values) g = std::min(std::max(g, 0.0), 1.0);
    return values;
}

// The q-point polynomial root[q] P[q] at x, its derivative (in the
// arithmetic S) and, where asked for, the sum of the squared P[0] ..
// P[q-1] at x: at a node, the reciprocal of its weight (the Christoffel
// function).
template <typename T, typename S>
struct evaluation {
    T value;
    S slope;
    T squares;
};

template <typename S, typename T>
evaluation<T, S> evaluate(const orthonormal<T>& r, T x, bool with_squares) {
    const std::size_t q = r.diagonal.size();
    T prev = 0, p = 1, squares = 0;
    S dprev = 0, dp = 0;
    for (std::size_t n = 0; n < q; ++n) {
        if (with_squares) squares += p * p;
        const T shifted = x - r.diagonal[n];
        T next = shifted * p - r.root[n] * prev;
        S dnext = static_cast<S>(p) + static_cast<S>(shifted) * dp -
                  static_cast<S>(r.root[n]) * dprev;
        if (n + 1 < q) {
            next *= r.inverse_root[n + 1];
            dnext *= static_cast<S>(r.inverse_root[n + 1]);
        }
        prev = p;
        dprev = dp;
        p = next;
        dp = dnext;
    }
    return {p, dp, squares};
}

// The arithmetic of the derivative in Newton's steps, whose error only
// slows them down: a double beside double-double (off by at most about
// 1e-7 of itself for a + b >= 2^-30), __float128's own beside it (below
// a + b of about 1e-15 a double's could be off by more than its size).
template <typename T>
struct rough {
    using type = T;
};

template <>
struct rough<double_double> {
    using type = double;
};

// A node and its weight (before the weights are scaled to add up to 1).
template <typename T>
struct weighted_node {
    T node, weight;
};

// Newton steps from a first guess, kept inside (lo, hi) (the midpoints to
// its neighbours' guesses, so that no two nodes polish onto one root) and
// inside (0, 1). Once a step is below 2^-40 of the node, or of the bracket
// where the nodes crowd closer than their size, the next point is within
// rounding of the node (Newton squares the error): there the weight is
// taken and one last step made. Where the guesses lie closer than a
// double can tell apart (a + b beyond about 1e30) the steps stay put, and
// the nodes are the guesses: all within rounding of the mean, as are the
// true nodes.
template <typename T>
weighted_node<T> polished(const orthonormal<T>& r, double guess, T lo, T hi) {
    using S = typename rough<T>::type;
    T x = std::min(std::max(T(guess), lo), hi);
    bool last = false, weighed = false;
    T squares = 0;
    for (int step = 0; step < 12 && !weighed; ++step) {
        const evaluation<T, S> at = evaluate<S>(r, x, last);
        if (last) squares = at.squares, weighed = true;
        if (!(at.slope != 0)) break;
        const T change = at.value / T(at.slope);
        const T next = x - change;
        if (!(next > lo && next < hi && next > 0 && next < 1)) break;
        last = absolute(change) <= T(0x1p-40) * std::min(x, hi - lo);
        x = next;
    }
    if (!weighed) squares = evaluate<S>(r, x, true).squares;
    return {x, 1 / squares};
}

// The bracket of the i-th of the ascending guesses.
template <typename T>
void bracket(const std::vector<double>& guess, std::size_t i, T& lo, T& hi) {
    lo = i > 0 ? (T(guess[i - 1]) + T(guess[i])) / 2 : T(0);
    hi = i + 1 < guess.size() ? (T(guess[i]) + T(guess[i + 1])) / 2 : T(1);
}

// Guesses within this of 1 may crowd within a double's spacing there;
// their complements then start from the mirrored rule's own eigenvalues.
constexpr double near_one = 1e-8;

// The polished nodes of Beta(a, b), each from the nearer end of [0, 1]:
// those above 1/2 (from_one) as the nodes 1 - x of the mirrored rule
// Beta(b, a), so that every node and complement keeps its relative
// precision.
template <typename T>
std::vector<weighted_node<T>> polished_nodes(long double a, long double b,
                                             int q,
                                             std::vector<bool>& from_one) {
    const orthonormal<T> forward =
        orthonormal_form(beta_coefficients<T>(a, b, q));
    const orthonormal<T> mirrored =
        orthonormal_form(beta_coefficients<T>(b, a, q));
    const std::vector<double> guess = first_guess(forward);
    const std::size_t size = guess.size();
    std::vector<double> mirrored_guess(size);
    if (guess.back() > 1 - near_one)
        mirrored_guess = first_guess(mirrored);
    else
        for (std::size_t j = 0; j < size; ++j)
            mirrored_guess[j] = 1 - guess[size - 1 - j];
    std::vector<weighted_node<T>> nodes(size);
    from_one.assign(size, false);
    for (std::size_t i = 0; i < size; ++i) {
        T lo, hi;
        from_one[i] = guess[i] > 0.5;
        if (from_one[i]) {
            const std::size_t j = size - 1 - i;
            bracket(mirrored_guess, j, lo, hi);
            nodes[i] = polished(mirrored, mirrored_guess[j], lo, hi);
        } else {
            bracket(guess, i, lo, hi);
            nodes[i] = polished(forward, guess[i], lo, hi);
        }
    }
    return nodes;
}

// The rule in the arithmetic T: the polished nodes and their Christoffel
// weights, scaled to add up to 1 (they do to rounding where the nodes are
// exact; where they are the mean's rounding, only their sum counts).
template <typename T>
beta_rule rule_in(long double a, long double b, int q) {
    std::vector<bool> from_one;
    std::vector<weighted_node<T>> nodes = polished_nodes<T>(a, b, q, from_one);
    T total = 0;
    for (weighted_node<T>& n : nodes) {
        // Only where the nodes are not the rule's (see beta_rule_trusted).
        if (!(n.weight > 0 && n.weight <= 1)) n.weight = 0;
        total += n.weight;
    }
    const std::size_t size = nodes.size();
    beta_rule rule;
    rule.nodes.resize(size);
    rule.complements.resize(size);
    rule.weights.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        const T near = nodes[i].node, far = 1 - nodes[i].node;
        rule.nodes[i] = static_cast<double>(from_one[i] ? far : near);
        rule.complements[i] = static_cast<double>(from_one[i] ? near : far);
        rule.weights[i] = static_cast<double>(
            total > 0 ? nodes[i].weight / total
                      : T(1) / T(static_cast<double>(size)));
    }
    return rule;
}

// Whether double-double keeps the rule's doubles to their rounding. The
// cancellation in the recurrence costs a node near 0 a relative
// 2^-104 / (a + b) or so: the noise in Newton's last step, measured
// against 113 bits, is 2e-20 of the node at a + b = 1e-9 but 3e-17 at
// 1e-12. Within these bounds the coefficients and the orthonormal
// polynomials stay well inside a double's range.
bool double_double_suffices(long double a, long double b) {
    const long double s = a + b;
    return s >= 0x1p-30L && s <= 0x1p30L;
}

std::string parameters(long double a, long double b, int q) {
    std::ostringstream text;
    text << "a = " << a << ", b = " << b << ", q = " << q;
    return text.str();
}

}  // namespace

void beta_recurrence(long double a, long double b, int q,
                     std::vector<double>& diagonal,
                     std::vector<double>& off_diagonal) {
    const recurrence<quad> r = beta_coefficients<quad>(a, b, q);
    diagonal.assign(r.diagonal.begin(), r.diagonal.end());
    off_diagonal.resize(r.off_diagonal.size());
    for (std::size_t n = 0; n < r.off_diagonal.size(); ++n)
        off_diagonal[n] = static_cast<double>(r.off_diagonal[n]);
}

beta_rule make_beta_rule(long double a, long double b, int q) {
    if (!(a > 0.0L) || !(b > 0.0L) || !std::isfinite(a) || !std::isfinite(b) ||
        q < 1)
        throw std::invalid_argument(
            "a Beta quadrature rule needs positive finite parameters and at "
            "least one point (got " +
            parameters(a, b, q) + ")");
    return double_double_suffices(a, b) ? rule_in<double_double>(a, b, q)
                                        : rule_in<quad>(a, b, q);
}

beta_rule make_shifted_beta_rule(long double a, long double b, int s, int t,
                                 int q) {
    if (s < 0 || t < 0)
        throw std::invalid_argument(
            "a shifted Beta quadrature rule needs shifts of at least 0");
    beta_rule rule = make_beta_rule(a + s, b + t, q);
    if (s == 0 && t == 0) return rule;
    // B(a + s, b + t) / B(a, b) = (a)_s (b)_t / (a + b)_(s + t).
    long double scale = 1.0L;
    for (int k = 0; k < s; ++k) scale *= (a + k) / (a + b + k);
    for (int k = 0; k < t; ++k) scale *= (b + k) / (a + b + s + k);
    for (std::size_t k = 0; k < rule.nodes.size(); ++k) {
        long double w = rule.weights[k] * scale;
        for (int m = 0; m < s; ++m) w /= rule.nodes[k];
        for (int m = 0; m < t; ++m) w /= rule.complements[k];
        rule.weights[k] = static_cast<double>(w);
    }
    return rule;
}

bool beta_rule_trusted(long double a, long double b) {
    // Measured against a long-double oracle on 2- to 8-leaf trees: 1e-15
    // down to sums of 1e-15, and at ratios up to 1e15 (at 1e16 the nodes
    // crowd within a double's rounding of an end and the rules fail).
    const long double ratio = a > b ? a / b : b / a;
    return a + b >= 1e-15L && ratio <= 1e12L;
}

}  // namespace runzelk
