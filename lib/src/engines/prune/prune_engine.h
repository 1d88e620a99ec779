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
#include "engines/prune/tensor_rule.h"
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
// `shift` names how far the integrands vanish at the coordinate's ends:
// every rule may then take the nodes of its Beta shifted by them, the
// weights divided back (make_shifted_beta_rule): exact for the same
// polynomials, its nodes nearer where their weight lies. Shifts are taken
// down to a grid of four steps an octave past 8 (a smaller shift is exact
// as well), so that a run builds a few rules per coordinate and size
// rather than one per column. The default shift, none, is the plain rule.
class stick_rules {
public:
    // Shifts up to `most_shift` keep their own rules; larger ones take
    // the rule of `most_shift`.
    stick_rules(const std::vector<double>& bg, int max_points,
                int most_shift = 3);
    int max_points() const { return max_points_; }
    // v1 ~ Beta(a[first], sum of the other three).
    const beta_rule& first(int first, int q, rule_shift shift = {}) const;
    // v2 ~ Beta(a[second], sum of the two not in {first, second}).
    const beta_rule& second(int first, int second, int q,
                            rule_shift shift = {}) const;
    // v3 ~ Beta(a[third], a[fourth]).
    const beta_rule& third(int third, int fourth, int q,
                           rule_shift shift = {}) const;
    // For the split into two pairs: u = pi_first + pi_second ~
    // Beta(a[first] + a[second], sum of the other two); within each pair
    // the share of its first state is a `third` rule.
    const beta_rule& pair(int first, int second, int q,
                          rule_shift shift = {}) const;
    // Whether every rule keeps the precision that 1e-12 in the likelihoods
    // needs (beta_rule_trusted for every coordinate).
    bool trusted() const { return trusted_; }

    // The grid of shifts: the level of a shift (its own up to 7, then four
    // an octave), and the shift a level stands for, at most the shift.
    static int level_of(int shift);
    static int shift_at(int level);

private:
    // A rule once built is read without a lock; only keeping a new one
    // takes the mutex. Per coordinate and pair of shift levels, a
    // directory of blocks of 16 sizes, each made when first asked for: a
    // run asks for few shifts of the big rules, and for few sizes of each.
    using slot = std::atomic<const beta_rule*>;
    using block = std::array<slot, 16>;
    using directory = std::atomic<block*>[];
    // Where each kind of coordinate's rules start in the table: first by
    // its state, second, third and pair by their two states (4 × first +
    // second).
    static constexpr std::size_t first_at = 0, second_at = 4, third_at = 20,
                                 pair_at = 36, coordinates = 52;
    const beta_rule& rule(std::size_t coordinate, long double a, long double b,
                          rule_shift shift, int q) const;
    slot& slot_of(std::size_t kind, int q) const;

    std::array<long double, 4> bg_;  // sums of three may pass DBL_MAX
    int max_points_;
    int most_shift_;
    int levels_;
    bool trusted_ = true;
    mutable std::mutex mutex_;
    mutable std::vector<std::unique_ptr<const beta_rule>> built_;
    mutable std::vector<std::unique_ptr<directory>> directories_;
    mutable std::vector<std::unique_ptr<block>> blocks_;
    // [coordinate][s level][t level] -> [(q - 1) / 16] -> [(q - 1) % 16]
    mutable std::vector<std::atomic<std::atomic<block*>*>> rules_;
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
