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
// Beta(a, b): p[n+1](x) = (x - diagonal[n]) p[n](x) - offdiagonal[n] p[n-1](x)
// for n = 0 .. q - 1, with offdiagonal[0] = 0. Needs a, b > 0.
void beta_recurrence(double a, double b, int q, std::vector<double>& diagonal,
                     std::vector<double>& offdiagonal);

// The q-point rule for Beta(a, b), a, b > 0, q >= 1: nodes from the
// eigenvalues of the Jacobi matrix, polished by Newton steps on the
// recurrence, weights from the orthonormal polynomials at the nodes.
// Throws std::invalid_argument for parameters outside that range.
beta_rule make_beta_rule(double a, double b, int q);

}  // namespace runzelk
