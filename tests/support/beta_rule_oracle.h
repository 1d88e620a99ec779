// The Gauss rule for Beta(a, b) the slow and sure way, everything in
// 113-bit arithmetic (__float128): each node isolated by bisection on the
// Sturm sequence of the Jacobi matrix and finished by Newton steps to
// 1e-30, nodes above 1/2 found as the complements of the mirrored rule's
// (so that every node and complement keeps its relative precision), and
// weights from the Christoffel function 1 / sum of the squared orthonormal
// polynomials, not scaled to add up to 1. Good to a relative 1e-30 or so
// where a + b is at least 1e-15 and at most 1e8 (the test's range).
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace runzelk::testing {

using quad = __float128;

struct oracle_rule {
    std::vector<quad> nodes, complements, weights;
};

// alpha[n] and beta[n] of the monic recurrence
// p[n+1] = (x - alpha[n]) p[n] - beta[n] p[n-1]: the Jacobi polynomials'
// coefficients moved to [0, 1], in the forms that neither divide 0 by 0
// (a + b = 1 or 2) nor add a small a + b to an integer that is then taken
// away again.
inline void oracle_coefficients(quad a, quad b, std::size_t q,
                                std::vector<quad>& alpha,
                                std::vector<quad>& beta) {
    const quad s = a + b;
    alpha.assign(q, 0);
    beta.assign(q, 0);
    for (std::size_t n = 0; n < q; ++n) {
        const quad k = static_cast<quad>(n);
        // At n = 0 the mean a / s (the general form is 0/0 at s = 2).
        alpha[n] = n == 0
                       ? a / s
                       : (quad(1) + (a - b) * (s - 2) /
                                        (((2 * k - 2) + s) * ((2 * k) + s))) /
                             2;
        if (n == 1) beta[n] = a * b / (s * s * (s + 1));
        if (n >= 2) {
            const quad m = (2 * k - 2) + s;
            beta[n] = k * ((k - 1) + a) * ((k - 1) + b) * ((k - 2) + s) /
                      (m * m * ((2 * k - 1) + s) * ((2 * k - 3) + s));
        }
    }
}

// The number of eigenvalues of the Jacobi matrix below x.
inline std::size_t oracle_count_below(const std::vector<quad>& alpha,
                                      const std::vector<quad>& beta, quad x) {
    std::size_t count = 0;
    quad u = 1;
    for (std::size_t n = 0; n < alpha.size(); ++n) {
        u = alpha[n] - x - (n > 0 ? beta[n] / u : quad(0));
        if (u == 0) u = quad(-1e-300) * quad(1e-300);
        if (u < 0) ++count;
    }
    return count;
}

// Monic p_q and its derivative at x.
inline void oracle_polynomial(const std::vector<quad>& alpha,
                              const std::vector<quad>& beta, quad x, quad& p,
                              quad& dp) {
    quad prev = 0, dprev = 0;
    p = 1;
    dp = 0;
    for (std::size_t n = 0; n < alpha.size(); ++n) {
        const quad next = (x - alpha[n]) * p - beta[n] * prev;
        const quad dnext = p + (x - alpha[n]) * dp - beta[n] * dprev;
        prev = p;
        dprev = dp;
        p = next;
        dp = dnext;
    }
}

// The k-th smallest eigenvalue, known to lie in [0, 1/2]: bisection,
// geometric while the bracket spans more than a factor of 4, to a relative
// 2^-40, then Newton steps that stay inside the bracket.
inline quad oracle_eigenvalue(const std::vector<quad>& alpha,
                              const std::vector<quad>& beta, std::size_t k) {
    quad lo = 0, hi = quad(0.5);
    while (hi - lo > quad(0x1p-40) * hi) {
        quad mid = (lo + hi) / 2;
        if (lo == 0)
            mid = hi / 1024;
        else if (hi > 4 * lo)
            mid = quad(
                std::sqrt(static_cast<double>(lo) * static_cast<double>(hi)));
        if (!(mid > lo && mid < hi)) mid = (lo + hi) / 2;
        if (!(mid > lo && mid < hi)) break;
        if (oracle_count_below(alpha, beta, mid) > k)
            hi = mid;
        else
            lo = mid;
    }
    quad x = (lo + hi) / 2;
    for (int step = 0; step < 8; ++step) {
        quad p, dp;
        oracle_polynomial(alpha, beta, x, p, dp);
        if (!(dp != 0)) break;
        const quad next = x - p / dp;
        // A node at 1/2 (a = b, q odd) may round just past the bracket.
        if (!(next >= lo && next <= hi + hi * quad(0x1p-60))) break;
        const quad change = next > x ? next - x : x - next;
        x = next;
        if (change <= quad(1e-32) * x) break;
    }
    return x;
}

// 1 / sum over n < q of P[n](x)^2, the orthonormal P[n] = p[n] divided by
// the square root of beta[1] ... beta[n].
inline quad oracle_christoffel(const std::vector<quad>& alpha,
                               const std::vector<quad>& beta, quad x) {
    quad prev = 0, p = 1, norm = 1, sum = 1;
    for (std::size_t n = 0; n + 1 < alpha.size(); ++n) {
        const quad next = (x - alpha[n]) * p - beta[n] * prev;
        prev = p;
        p = next;
        norm *= beta[n + 1];
        sum += p * p / norm;
    }
    return 1 / sum;
}

// The q-point rule for Beta(a, b), nodes ascending.
inline oracle_rule beta_rule_oracle(long double a, long double b, int q) {
    const std::size_t size = static_cast<std::size_t>(q);
    std::vector<quad> alpha, beta, mirror_alpha, mirror_beta;
    oracle_coefficients(a, b, size, alpha, beta);
    oracle_coefficients(b, a, size, mirror_alpha, mirror_beta);
    const std::size_t low = oracle_count_below(alpha, beta, quad(0.5));
    oracle_rule rule;
    rule.nodes.resize(size);
    rule.complements.resize(size);
    rule.weights.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        if (i < low) {
            rule.nodes[i] = oracle_eigenvalue(alpha, beta, i);
            rule.complements[i] = 1 - rule.nodes[i];
            rule.weights[i] = oracle_christoffel(alpha, beta, rule.nodes[i]);
        } else {
            const std::size_t j = size - 1 - i;
            rule.complements[i] =
                oracle_eigenvalue(mirror_alpha, mirror_beta, j);
            rule.nodes[i] = 1 - rule.complements[i];
            rule.weights[i] = oracle_christoffel(mirror_alpha, mirror_beta,
                                                 rule.complements[i]);
        }
    }
    return rule;
}

// E[v^j (1 - v)^k] under Beta(a, b), as a product of ratios in T.
template <typename T>
T beta_moment(T a, T b, int j, int k) {
    T m = 1;
    for (int i = 0; i < j; ++i) m *= (a + i) / (a + b + i);
    for (int i = 0; i < k; ++i) m *= (b + i) / (a + b + j + i);
    return m;
}

}  // namespace runzelk::testing
