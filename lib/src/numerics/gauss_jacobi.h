// Gauss quadrature for Beta distributions on [0, 1].
//
// A q-point rule integrates every polynomial of degree up to 2q - 1 exactly
// against the Beta(a, b) density; its weights add up to 1.
#pragma once

#include <vector>

namespace runzelk {

struct beta_rule {
    std::vector<double> nodes;        // ascending, inside (0, 1)
    std::vector<double> complements;  // 1 - node, each computed without
                                      // cancelling against 1
    std::vector<double> weights;
};

// Recurrence coefficients of the monic polynomials orthogonal under
// Beta(a, b): p[n+1](x) = (x - diagonal[n]) p[n](x) - off_diagonal[n] p[n-1](x)
// for n = 0 .. q - 1, with off_diagonal[0] = 0, rounded from their
// computation in 113-bit arithmetic. Needs a, b > 0.
void beta_recurrence(long double a, long double b, int q,
                     std::vector<double>& diagonal,
                     std::vector<double>& off_diagonal);

// The q-point rule for Beta(a, b), a, b positive and finite (long double,
// so that b may be a sum of background values beyond the largest double),
// q >= 1. Nodes start from the eigenvalues of the Jacobi matrix and are
// polished by Newton steps on the recurrence, those above 1/2 as the
// complements of the mirrored rule's, in double-double arithmetic (106
// bits) for 2^-30 <= a + b <= 2^30 and in 113-bit arithmetic (__float128)
// beyond, so a node near 0 keeps its relative precision for a + b down to
// about 1e-16 (in double the cancellation in the recurrence leaves it a
// relative error of about 1e-16 / (a + b)); weights come from the
// polynomials at the nodes and are scaled to add up to 1. An eigenvalue
// iteration that does not converge falls back to bisection: the function
// throws nothing but std::invalid_argument for parameters outside that
// range (and std::bad_alloc).
beta_rule make_beta_rule(long double a, long double b, int q);

// The q-point rule for Beta(a, b) on integrands that vanish like x^s at 0
// and (1 - x)^t at 1: the nodes of Beta(a + s, b + t)'s rule, each weight
// divided by x^s (1 - x)^t and scaled by B(a + s, b + t) / B(a, b). It
// integrates x^s (1 - x)^t p(x) exactly for every polynomial p of degree up
// to 2q - 1, and its nodes lie where such integrands have their weight;
// s = t = 0 is make_beta_rule. Needs s, t >= 0, and throws as
// make_beta_rule does.
beta_rule make_shifted_beta_rule(long double a, long double b, int s, int t,
                                 int q);

// Whether a rule for Beta(a, b) keeps its nodes to a relative 1e-15 or so,
// as the prune engine needs for 1e-12 in its likelihoods: a + b at least
// 1e-15 and neither parameter more than 1e12 times the other.
bool beta_rule_trusted(long double a, long double b);

}  // namespace runzelk
