// Gauss rules for Beta distributions (Golub-Welsch with Newton polishing).
#include "numerics/gauss_jacobi.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace runzelk {

void beta_recurrence(double a, double b, int q, std::vector<double>& diagonal,
                     std::vector<double>& offdiagonal) {
    const double s = a + b;
    diagonal.assign(q, 0.0);
    offdiagonal.assign(q, 0.0);
    // The general forms are 0/0 at n = 0 when a + b = 2 and at n = 1 when
    // a + b = 1 (the latter whenever the background sums to 1); these two
    // are the cancelled forms, the Beta mean and variance.
    // The integer parts are added up first: with small parameters, as in
    // 2n + s - 2 at n = 1, adding s to 2n and taking 2 away again would
    // lose most of s.
    diagonal[0] = a / s;
    for (int n = 1; n < q; ++n)
        diagonal[n] = 0.5 + (a - b) * (s - 2.0) /
                                (2.0 * (2 * (n - 1) + s) * (2 * n + s));
    if (q > 1) offdiagonal[1] = a * b / (s * s * (s + 1.0));
    for (int n = 2; n < q; ++n) {
        const double t = 2 * (n - 1) + s;
        offdiagonal[n] = n * ((n - 1) + a) * ((n - 1) + b) * ((n - 2) + s) /
                         (t * t * ((2 * n - 1) + s) * ((2 * n - 3) + s));
    }
}

namespace {

// Eigenvalues of the symmetric tridiagonal matrix with diagonal d and
// off-diagonal e (e[i] couples i and i + 1), by implicit QL with Wilkinson
// shifts. Overwrites d with the eigenvalues, ascending.
void tridiagonal_eigenvalues(std::vector<double>& d, std::vector<double> e) {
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
            if (++iterations > 60)
                throw std::runtime_error(
                    "tridiagonal eigenvalue iteration did not converge");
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
}

// Monic p_q and its derivative at x by the three-term recurrence.
void evaluate(const std::vector<double>& diagonal,
              const std::vector<double>& offdiagonal, double x, double& p,
              double& dp) {
    double prev = 0.0, dprev = 0.0;
    p = 1.0;
    dp = 0.0;
    for (std::size_t n = 0; n < diagonal.size(); ++n) {
        const double next = (x - diagonal[n]) * p - offdiagonal[n] * prev;
        const double dnext =
            p + (x - diagonal[n]) * dp - offdiagonal[n] * dprev;
        prev = p;
        dprev = dp;
        p = next;
        dp = dnext;
    }
}

std::vector<double> polished_nodes(const std::vector<double>& diagonal,
                                   const std::vector<double>& offdiagonal) {
    std::vector<double> nodes = diagonal;
    std::vector<double> coupling(diagonal.size() - 1);
    for (std::size_t n = 1; n < diagonal.size(); ++n)
        coupling[n - 1] = std::sqrt(offdiagonal[n]);
    tridiagonal_eigenvalues(nodes, coupling);
    for (double& x : nodes) {
        for (int step = 0; step < 2; ++step) {
            double p, dp;
            evaluate(diagonal, offdiagonal, x, p, dp);
            const double next = x - p / dp;
            // A step that leaves the interval or loses the number is the
            // eigenvalue's rounding talking; keep what we have.
            if (!(next > 0.0 && next < 1.0)) break;
            x = next;
        }
    }
    return nodes;
}

}  // namespace

beta_rule make_beta_rule(double a, double b, int q) {
    if (!(a > 0.0) || !(b > 0.0) || !std::isfinite(a) || !std::isfinite(b) ||
        q < 1)
        throw std::invalid_argument(
            "a Beta quadrature rule needs positive finite parameters and at "
            "least one point (got a = " +
            std::to_string(a) + ", b = " + std::to_string(b) +
            ", q = " + std::to_string(q) + ")");
    std::vector<double> diagonal, offdiagonal;
    beta_recurrence(a, b, q, diagonal, offdiagonal);
    beta_rule rule;
    rule.nodes = polished_nodes(diagonal, offdiagonal);

    // Christoffel weights: 1 / sum of the squared orthonormal polynomials.
    rule.weights.resize(q);
    for (int i = 0; i < q; ++i) {
        const double x = rule.nodes[i];
        double prev = 0.0, cur = 1.0, sum = 1.0;
        for (int n = 0; n + 1 < q; ++n) {
            const double next =
                ((x - diagonal[n]) * cur -
                 (n > 0 ? std::sqrt(offdiagonal[n]) : 0.0) * prev) /
                std::sqrt(offdiagonal[n + 1]);
            prev = cur;
            cur = next;
            sum += cur * cur;
        }
        rule.weights[i] = 1.0 / sum;
    }

    // Nodes near 1 get their complements from the mirrored rule, where they
    // are small and carry their full relative precision.
    std::vector<double> mdiagonal, moffdiagonal;
    beta_recurrence(b, a, q, mdiagonal, moffdiagonal);
    const std::vector<double> mirrored = polished_nodes(mdiagonal, moffdiagonal);
    rule.complements.resize(q);
    for (int i = 0; i < q; ++i)
        rule.complements[i] =
            rule.nodes[i] <= 0.5 ? 1.0 - rule.nodes[i] : mirrored[q - 1 - i];
    return rule;
}

}  // namespace runzelk
