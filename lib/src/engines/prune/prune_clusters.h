// The exact foreground of one column by counting clusters, with no
// quadrature and no cancellation at any positive background.
//
// Each present leaf's state was copied along its branch from the parent
// (probability r = e^-t) or drawn afresh from the equilibrium pi (1 - r),
// and the root's state was drawn from pi. The leaves that inherit one draw
// form a cluster and hold one state. For fixed pi the column likelihood is
// therefore a polynomial
//
//     L(pi) = sum over n of c_n pi_A^nA pi_C^nC pi_G^nG pi_T^nT
//
// where c_n >= 0 is the probability of the branch events that leave n_k
// clusters of state k (n_k at most the column's count of k). Draws that no
// present leaf inherits contribute sum(pi) = 1 on the simplex and drop out.
// The polynomial is carried up the tree per node, split by whether the
// node's own draw still reaches a leaf below (an open cluster, per state)
// or not; all its operations add and multiply nonnegative numbers. Its
// Dirichlet(alpha = bg) expectation is exact:
//
//     E[prod_k pi_k^n_k] = prod_k (alpha_k)_{n_k} / (alpha0)_N
//
// with rising factorials. The background likelihood is ordinary pruning at
// pi = bg (which need not sum to 1), in long double with a scale.
//
// The work grows with the product of (count + 1) over the four states of
// each subtree: small for conserved and two-state columns, large for
// diverse columns of big trees. `cost` estimates it. Against the
// vectorised quadrature it is still 2 to 10 times slower on every kind of
// column measured (bench/prune_methods), so the engine uses it where the
// quadrature rules cannot be trusted, not per column by cost.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/flat_tree.h"
#include "runzelk/column_engine.h"

namespace runzelk {

class cluster_scorer {
public:
    // `alpha`: the Dirichlet parameters, positive and finite (their sum may
    // exceed the largest double); `bg`: the composition of the background
    // likelihood, positive and finite. The tree must outlive the scorer.
    // One scorer per thread: it keeps scratch space.
    cluster_scorer(const flat_tree& tree, const std::array<double, 4>& alpha,
                   const std::array<double, 4>& bg);
    // The prior's parameters the background values themselves.
    cluster_scorer(const flat_tree& tree, const std::array<double, 4>& bg)
        : cluster_scorer(tree, bg, bg) {}

    // Multiply-adds that `score` spends on `column` (one state code per
    // leaf, 0 A, 1 C, 2 G, 3 T, 4 gap), within a small factor; linear in
    // the tree's size to compute.
    double cost(const std::uint8_t* column);

    // Both likelihoods of the column with their scale, each to a relative
    // 1e-13 or so of the exact value; the all-gap column scores 1 and 1.
    void score(const std::uint8_t* column, scaled& back, scaled& fore);

private:
    struct term {
        std::int64_t offset;  // into the parent's layout
        double value;
    };
    struct message {
        std::array<std::vector<term>, 4> open;  // r A^x of the child
        std::vector<term> closed;               // B + (1 - r) sum_y pi_y A^y
    };

    void count(const std::uint8_t* column);
    void layout(std::int32_t v);
    void prune_node(std::int32_t v, const std::uint8_t* column);
    template <typename open_sink, typename closed_sink>
    void message_terms(std::int32_t child, std::int32_t v,
                       const std::uint8_t* column, open_sink open,
                       closed_sink closed) const;
    void child_message(std::int32_t child, std::int32_t v,
                       const std::uint8_t* column, message& out);
    void first_message(std::int32_t child, std::int32_t v,
                       const std::uint8_t* column);
    void merge(std::int32_t v, const std::array<int, 4>& region,
               const message& m);
    scaled expectation(std::int32_t root);
    scaled background(const std::uint8_t* column);
    void rising_factorials(const std::array<int, 4>& up_to);

    const flat_tree& tree_;
    const std::array<double, 4> alpha_;
    const std::array<double, 4> bg_;
    const long double total_;  // alpha0, in a range wider than a double's

    std::int32_t nodecount_;
    std::vector<std::array<int, 4>> counts_;  // present leaves per state
    // Node v's polynomials: A^0..A^3 then B, each `size_[v]` coefficients
    // with strides `stride_[v]` over the exponents of A, C, G, T, times
    // 2^exponent_[v].
    std::vector<std::vector<double>> poly_;
    std::vector<std::array<std::int64_t, 4>> stride_;
    std::array<int, 4> order_{0, 1, 2, 3};  // the last runs fastest
    std::vector<std::int64_t> size_;
    std::vector<std::int64_t> exponent_;
    std::vector<double> scratch_;
    message message_;
    std::array<std::vector<scaled>, 4> rising_;  // (alpha_k)_n
    std::vector<scaled> falling_;                // 1 / (alpha0)_N
    std::vector<std::array<long double, 4>> back_;
    std::vector<std::int64_t> back_exponent_;
};

}  // namespace runzelk
