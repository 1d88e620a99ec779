// Gauss rules for Beta distributions: Golub-Welsch for the first guess,
// Newton polishing and weights in 113-bit arithmetic.
#include "numerics/gauss_jacobi.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace runzelk {

namespace {

using quad = __float128;

quad absolute(quad x) { return x < 0 ? -x : x; }

// sqrt(v) for v >= 0: a double first guess, scaled by powers of four into
// the range of a double, and Newton steps.
quad quad_root(quad v) {
    if (!(v > 0)) return 0;
    const quad big = static_cast<quad>(std::ldexp(1.0, 600));
    quad scale = 1;
    while (v > big) v /= big * big, scale *= big;
    while (v < 1 / big) v *= big * big, scale /= big;
    quad y = std::sqrt(static_cast<double>(v));
    for (int i = 0; i < 3; ++i) y = (y + v / y) / 2;
    return y * scale;
}

struct recurrence {
    std::vector<quad> diagonal, off_diagonal;
};

// The coefficients in 113-bit arithmetic. The general forms are 0/0 at
// n = 0 when a + b = 2 and at n = 1 when a + b = 1 (the latter whenever
// the background sums to 1); these two are the cancelled forms, the Beta
// mean and variance. The integer parts are added up first: with small
// parameters, as in 2n + s - 2 at n = 1, adding s to 2n and taking 2 away
// again would lose most of s.
recurrence beta_coefficients(quad a, quad b, int q) {
    const quad s = a + b;
    recurrence r;
    r.diagonal.assign(static_cast<std::size_t>(q), 0);
    r.off_diagonal.assign(static_cast<std::size_t>(q), 0);
    r.diagonal[0] = a / s;
    for (int n = 1; n < q; ++n)
        r.diagonal[static_cast<std::size_t>(n)] =
            quad(0.5) +
            (a - b) * (s - 2) / (2 * (2 * (n - 1) + s) * (2 * n + s));
    if (q > 1) r.off_diagonal[1] = a * b / (s * s * (s + 1));
    for (int n = 2; n < q; ++n) {
        const quad t = 2 * (n - 1) + s;
        r.off_diagonal[static_cast<std::size_t>(n)] =
            n * ((n - 1) + a) * ((n - 1) + b) * ((n - 2) + s) /
            (t * t * ((2 * n - 1) + s) * ((2 * n - 3) + s));
    }
    return r;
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
            double r = std::hypot(g, 1.0);
            g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
            double s = 1.0, c = 1.0, p = 0.0;
            int i;
            bool deflated = false;
            for (i = m - 1; i >= l; --i) {
                const double f = s * e[i];
                const double bb = c * e[i];
                r = std::hypot(f, g);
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

std::vector<double> first_guess(const recurrence& r) {
    std::vector<double> d(r.diagonal.size());
    std::vector<double> e(r.diagonal.size() - 1);
    for (std::size_t n = 0; n < d.size(); ++n) {
        d[n] = static_cast<double>(r.diagonal[n]);
        if (n > 0) e[n - 1] = static_cast<double>(quad_root(r.off_diagonal[n]));
    }
    std::vector<double> values = d;
    if (!ql_eigenvalues(values, e)) values = bisected_eigenvalues(d, e);
    return values;
}

// Monic p_q and its derivative at x.
void evaluate(const recurrence& r, quad x, quad& p, quad& dp) {
    quad prev = 0, dprev = 0;
    p = 1;
    dp = 0;
    for (std::size_t n = 0; n < r.diagonal.size(); ++n) {
        const quad next = (x - r.diagonal[n]) * p - r.off_diagonal[n] * prev;
        const quad dnext =
            p + (x - r.diagonal[n]) * dp - r.off_diagonal[n] * dprev;
        prev = p;
        dprev = dp;
        p = next;
        dp = dnext;
    }
}

// Newton steps from each first guess, each kept between the midpoints to
// its neighbours' guesses (so that no two nodes polish onto one root) and
// inside (0, 1). Where the guesses lie closer than a double can tell apart
// (a + b beyond about 1e30) the steps stay put, and the nodes are the
// guesses: all within rounding of the mean, as are the true nodes.
std::vector<quad> polished_nodes(const recurrence& r) {
    std::vector<double> guess = first_guess(r);
    // Eigenvalues off by rounding may stray outside [0, 1].
    for (double& g : guess) g = std::min(std::max(g, 0.0), 1.0);
    const std::size_t q = guess.size();
    std::vector<quad> nodes(q);
    for (std::size_t i = 0; i < q; ++i) {
        const quad lo = i > 0 ? (quad(guess[i - 1]) + guess[i]) / 2 : quad(0);
        const quad hi =
            i + 1 < q ? (quad(guess[i]) + guess[i + 1]) / 2 : quad(1);
        quad x = std::min(std::max(quad(guess[i]), lo), hi);
        for (int step = 0; step < 12; ++step) {
            quad p, dp;
            evaluate(r, x, p, dp);
            if (!(dp != 0)) break;
            const quad next = x - p / dp;
            if (!(next > lo && next < hi && next > 0 && next < 1)) break;
            const quad change = absolute(next - x);
            x = next;
            if (change <= quad(1e-32) * x) break;
        }
        nodes[i] = x;
    }
    return nodes;
}

// Christoffel weights, 1 / sum of the squared orthonormal polynomials,
// scaled to add up to 1 (they do to rounding where the nodes are exact;
// where they are the mean's rounding, only their sum counts).
std::vector<quad> weights_at(const recurrence& r,
                             const std::vector<quad>& nodes) {
    const std::size_t q = nodes.size();
    std::vector<quad> root(q);
    for (std::size_t n = 1; n < q; ++n) root[n] = quad_root(r.off_diagonal[n]);
    std::vector<quad> w(q);
    quad total = 0;
    for (std::size_t i = 0; i < q; ++i) {
        quad prev = 0, cur = 1, sum = 1;
        for (std::size_t n = 0; n + 1 < q; ++n) {
            const quad next = ((nodes[i] - r.diagonal[n]) * cur -
                               (n > 0 ? root[n] : 0) * prev) /
                              root[n + 1];
            prev = cur;
            cur = next;
            sum += cur * cur;
        }
        w[i] = 1 / sum;
        // Only where the nodes are not the rule's (see beta_rule_trusted).
        if (!(w[i] > 0 && w[i] <= 1)) w[i] = 0;
        total += w[i];
    }
    for (quad& x : w)
        x = total > 0 ? x / total : quad(1) / static_cast<quad>(q);
    return w;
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
    const recurrence r = beta_coefficients(a, b, q);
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
    const recurrence r = beta_coefficients(a, b, q);
    const std::vector<quad> nodes = polished_nodes(r);
    const std::vector<quad> weights = weights_at(r, nodes);
    beta_rule rule;
    rule.nodes.resize(static_cast<std::size_t>(q));
    rule.weights.resize(static_cast<std::size_t>(q));
    rule.complements.resize(static_cast<std::size_t>(q));
    bool near_one = false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        rule.nodes[i] = static_cast<double>(nodes[i]);
        rule.weights[i] = static_cast<double>(weights[i]);
        rule.complements[i] = static_cast<double>(1 - nodes[i]);
        near_one = near_one || 1 - nodes[i] < quad(1e-12);
    }
    // Nodes within 1e-12 of 1 get their complements from the mirrored
    // rule, where they are small and carry their full relative precision.
    if (near_one) {
        const std::vector<quad> mirrored =
            polished_nodes(beta_coefficients(b, a, q));
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] > quad(0.5))
                rule.complements[i] =
                    static_cast<double>(mirrored[nodes.size() - 1 - i]);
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
