// The pruning engine: per column, Felsenstein pruning for the background
// likelihood and, for the foreground, the same pruning at the points of an
// exact Gauss rule for the Dirichlet(bg) prior on the equilibrium.
//
// For a fixed equilibrium pi the column likelihood L(pi) is, on the simplex,
// a polynomial in which state k has degree at most the number of leaves in
// state k (each present leaf's state is copied from above or drawn afresh
// once). In stick-breaking coordinates a tensor product of Beta rules
// integrates it exactly, so the foreground is exact up to rounding and
// costs polynomial, not exponential, time in the size of the tree. Most of
// that degree carries negligible weight: on big trees the scorer takes a
// far smaller rule where two sizes agree to 1e-13 (quadrature_scorer.h).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "runzelk/column_engine.h"
#include "model/flat_tree.h"
#include "numerics/gauss_jacobi.h"
#include "runzelk/ravezozo.h"

namespace runzelk {

// Beta rules for every coordinate of the stick-breaking map under every
// order of the four states, and of the split into two pairs of states,
// from 1 up to `max_points` points. Each rule is
// built the first time it is asked for (a 600-leaf tree could ask for any
// of 40 × 301, taking seconds to build them all) and kept; any thread may
// ask.
//
// `shown` (bit k for state k) names states the column shows: the
// likelihood then vanishes like pi_k wherever pi_k does (each shown state
// is drawn at least once), so every coordinate's rule may take the nodes
// of its Beta shifted by the shown states on each side, the weights
// divided back (make_shifted_beta_rule): exact for the same polynomials,
// its nodes where their weight lies. 0 shifts nothing.
class stick_rules {
public:
    stick_rules(const std::vector<double>& bg, int max_points);
    int max_points() const { return max_points_; }
    // v1 ~ Beta(a[first], sum of the other three).
    const beta_rule& first(int first, int q, unsigned shown = 0) const;
    // v2 ~ Beta(a[second], sum of the two not in {first, second}).
    const beta_rule& second(int first, int second, int q,
                            unsigned shown = 0) const;
    // v3 ~ Beta(a[third], a[fourth]).
    const beta_rule& third(int third, int fourth, int q,
                           unsigned shown = 0) const;
    // For the split into two pairs: u = pi_first + pi_second ~
    // Beta(a[first] + a[second], sum of the other two); within each pair
    // the share of its first state is a `third` rule.
    const beta_rule& pair(int first, int second, int q,
                          unsigned shown = 0) const;
    // Whether every rule keeps the precision that 1e-12 in the likelihoods
    // needs (beta_rule_trusted for every coordinate).
    bool trusted() const { return trusted_; }

private:
    // A rule once built is read without a lock; only keeping a new one
    // takes the mutex.
    using table = std::vector<std::atomic<const beta_rule*>>;
    // The shifts a coordinate can take: up to `most_s` states on the
    // share's side and `most_t` on the rest's (first 1 and 3, second 1 and
    // 2, third 1 and 1, pair 2 and 2).
    struct shift_room {
        int most_s, most_t;
        std::size_t kinds() const {
            return static_cast<std::size_t>((most_s + 1) * (most_t + 1));
        }
        std::size_t index(int s, int t) const {
            return static_cast<std::size_t>(s * (most_t + 1) + t);
        }
    };
    table make_table(std::size_t coordinates, const shift_room& room) const;
    const beta_rule& rule(table& rules, std::size_t index, long double a,
                          long double b, const shift_room& room, int s, int t,
                          int q) const;

    std::array<long double, 4> bg_;  // sums of three may pass DBL_MAX
    int max_points_;
    bool trusted_ = true;
    mutable std::mutex mutex_;
    mutable std::vector<std::unique_ptr<const beta_rule>> built_;
    mutable table first_;   // [first][shifts][q-1]
    mutable table second_;  // [first][second][shifts][q-1]
    mutable table third_;   // [third][fourth][shifts][q-1]
    mutable table pair_;    // [first][second][shifts][q-1]
    static constexpr shift_room first_room{1, 3};
    static constexpr shift_room second_room{1, 2};
    static constexpr shift_room third_room{1, 1};
    static constexpr shift_room pair_room{2, 2};
};

// How a scorer scores columns: `choose` takes quadrature where it is exact
// to rounding at the background and the exact cluster-count method
// (prune_clusters.h) elsewhere (see chosen_scorer.h); the others force one
// method, for tests and benchmarks (forced quadrature is exact to 1e-12
// only where the rules are trusted).
enum class prune_method { choose, quadrature, exact };

class prune_engine : public column_engine {
public:
    // Throws background_error unless every background value is a positive
    // finite number: they are the Dirichlet parameters.
    prune_engine(const ravezozo& model, const std::vector<double>& bg);
    // The background likelihood at `bg`, the foreground's prior
    // Dirichlet(alpha); both positive and finite (background_error).
    prune_engine(const ravezozo& model, const std::vector<double>& bg,
                 const std::vector<double>& alpha);
    std::unique_ptr<column_scorer> make_scorer() const override;

    // The rule for a run of columns is chosen from all but the last
    // `wildcards` leaves, with room for any states there, so that subtree
    // partials can be kept while only those leaves change.
    static constexpr int default_wildcards = 1;
    std::unique_ptr<column_scorer> make_scorer(
        int wildcards, prune_method method = prune_method::choose) const;

    // Throws background_error when the likelihoods of some column of the
    // tree can leave the normal range of a double (the table's numbers are
    // doubles); the scaled scores hold any size.
    static void check_double_range(const flat_tree& tree,
                                   const std::vector<double>& bg);

    const flat_tree& tree() const { return tree_; }
    const stick_rules& rules() const { return rules_; }
    const std::array<double, 4>& background() const { return bg_; }
    const std::array<double, 4>& prior() const { return alpha_; }

private:
    flat_tree tree_;
    std::array<double, 4> bg_;
    std::array<double, 4> alpha_;
    stick_rules rules_;
};

}  // namespace runzelk
