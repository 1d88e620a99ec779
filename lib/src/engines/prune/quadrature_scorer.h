// The prune engine's quadrature scorer: per column, Felsenstein pruning at
// the background (for `back`) and at the points of a Gauss rule for the
// Dirichlet prior (for `fore`), a chunk of points at a time. The rule is
// exact for the column's degree where it is small enough to keep its
// messages; a bigger one is sized from the column's expected changes and
// checked (run_sized), the exact one deciding where the check fails.
//
// Each point's values carry a power of two of their own, so likelihoods far
// below the smallest double (a column of 600 leaves) keep every digit.
// Memory: the messages of one chunk along the current path, or, while a
// run of columns shares one small rule, every node's messages at every
// point, so that the next column recomputes only what its changed leaves
// reach.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engines/prune/cluster_floors.h"
#include "engines/prune/dimension_passes.h"
#include "engines/prune/lane_buffer.h"
#include "engines/prune/parsimony_clusters.h"
#include "engines/prune/prune_engine.h"
#include "engines/prune/quadrature_kernel.h"
#include "engines/prune/scaled_scorer.h"
#include "engines/prune/tensor_rule.h"

namespace runzelk {

// How a column's rule is sized: exact for the degree of its likelihood
// polynomial, or, where that rule is too big to keep, from the column's
// expected changes with an a-posteriori check (see run_sized).
enum class rule_sizing { exact_degree, checked };

class quadrature_scorer final : public scaled_scorer {
public:
    // Rules are chosen from all but the last `wildcards` leaves; see
    // prune_engine::make_scorer. `kept_bytes` bounds the messages kept
    // from one column to the next.
    quadrature_scorer(
        const prune_engine& engine, int wildcards,
        std::size_t kept_bytes = default_kept_bytes,
        quad_kernel kernel = quad_kernel_for(chosen_instruction_set()),
        rule_sizing sizing = rule_sizing::checked);

    void score_scaled(const std::uint8_t* column, scaled& back,
                      scaled& fore) override;

    // Enough for every rule of a table's tree (up to 10 leaves) to keep
    // its messages; on bigger trees the sized pairs cost less, and 8 MB a
    // thread only slowed the threads' start (their pages).
    static constexpr std::size_t default_kept_bytes = std::size_t{2} << 20;
    // The checked sizing's pair of rules differ by this many points per
    // coordinate, must agree to this relative difference, and are tried
    // this many times before the exact rule decides. With the error falling
    // about tenfold per point, the larger rule of an agreeing pair is
    // within about 1e-15; the exact rule of a 600-leaf column costs a
    // hundred pairs, so the pairs climb far before it decides.
    static constexpr int sized_step = 2;
    static constexpr double sized_tolerance = 1e-13;
    static constexpr int sized_tries = 5;
    // A pair reached by climbing counts only where the pair before it
    // agreed to this: on a column of hundreds of clusters the coordinates'
    // errors, of opposite signs and falling at their own rates, can cancel
    // in one pair far sooner than they vanish (a 700-leaf star: pairs 1e-8,
    // 6e-9, 1e-9, 1e-10 apart, then 1e-14, with the result 5e-12 off).
    // With the error falling fivefold or more from pair to pair, the
    // pair's larger rule is then within about 1e-13.
    static constexpr double sized_trend = 1e-12;
    // A climbing rule prunes only at the points whose estimated share of
    // the integral (see point_screen.h) is at least 2^-64 (about 5e-20);
    // so does the first sized rule beyond its coarse part, judged from the
    // part (0.95 of the time at 600 leaves).
    // Screened only where the rule has this many points or more: on
    // smaller rules the screen drops few points (5% of the second rules of
    // the 241-leaf benchmark, of about 2,000 points, where 600 leaves'
    // rules of 10,000 lose 40%) and costs more than it saves.
    static constexpr double screen_floor = -64.0;
    static constexpr std::size_t screen_least_points = 5000;

    // The column in the coordinates of `order` and `split` (see rule_key),
    // each coordinate's rule exact for its degree or held to its cap and
    // shifted by the column's cluster floors as the sized rules are, in
    // passes: what bench/rule_sizes --axes measures the sizing by.
    void score_in(const std::uint8_t* column, const std::array<int, 4>& order,
                  bool split, const std::array<int, 3>& caps, scaled& back,
                  scaled& fore);
    // Quadrature points of the rule in use (the background included).
    std::size_t points() const { return points_; }

    // The column with every coordinate's rule held to at most `cap`
    // points, fewer where its degree needs fewer: exact only where no
    // coordinate was held back.
    void score_capped(const std::uint8_t* column, int cap, scaled& back,
                      scaled& fore);

private:
    // Stick-breaking: pi_o0 = v1, pi_o1 = (1 - v1) v2, pi_o2 = (1 - v1)(1 -
    // v2) v3, pi_o3 the rest, with q1, q2, q3 points for v1, v2, v3. Split:
    // pi_o0 = u w, pi_o1 = u (1 - w), pi_o2 = (1 - u) z, pi_o3 = (1 - u)(1 -
    // z), with q1, q2, q3 points for u, w, z.
    struct rule_key {
        std::array<int, 4> order{};
        bool split = false;
        int q1 = 0, q2 = 0, q3 = 0;
        std::int32_t room = 0;  // the wildcard leaves it has room for
        // How far the column's likelihood vanishes at each coordinate's
        // ends, which shifts its rule (see stick_rules): from the column at
        // hand's cluster floors, for its sized rules only.
        std::array<rule_shift, 3> shifts{};
        bool operator==(const rule_key& o) const {
            return order == o.order && split == o.split && q1 == o.q1 &&
                   q2 == o.q2 && q3 == o.q3 && room == o.room &&
                   shifts == o.shifts;
        }
    };

    rule_key choose(const std::uint8_t* column, std::int32_t room) const;
    bool fits(const rule_key& key) const;
    static rule_key key_for(const std::array<int, 4>& count,
                            const std::array<int, 4>& order, bool split,
                            std::int32_t room);
    rule_key cheapest_system(const std::uint8_t* column);
    static rule_key capped(rule_key key, int cap);
    static rule_key capped(rule_key key, const std::array<int, 3>& caps);
    void count_clusters(const std::uint8_t* column);
    std::array<rule_shift, 3> shifts_of(const std::uint8_t* column,
                                        const rule_key& key);
    rule_key sized(const std::uint8_t* column, const rule_key& exact,
                   const std::array<int, 3>& caps);
    static std::size_t points_of(const rule_key& key);
    static bool screened(const rule_key& exact, const std::array<int, 3>& caps);
    static bool same_sizes(const rule_key& a, const rule_key& b);
    std::array<int, 3> first_caps(const std::uint8_t* column,
                                  const rule_key& key);
    bool sized_pair_smaller(const std::uint8_t* column, const rule_key& key);
    void set_points(const rule_key& key, bool may_keep);
    void run_sized(const std::uint8_t* column, scaled& back, scaled& fore);
    void run_in_parts(const std::uint8_t* column, scaled& back, scaled& fore);
    std::int32_t first_changed(const std::uint8_t* column);
    void mark_present(const std::uint8_t* column);
    void build_steps(const std::uint8_t* column, std::int32_t from);
    void fill_chunk(std::size_t chunk, double* pi, double* weight) const;
    std::size_t active_lanes(std::size_t chunk) const;
    void run_chunks(scaled& back, scaled& fore);

    const flat_tree& tree_;
    const stick_rules& rules_;
    const std::array<double, 4> bg_;
    const std::int32_t wildcards_;
    const std::int32_t nodecount_;
    const std::size_t kept_bytes_;
    const quad_kernel kernel_;
    const rule_sizing sizing_;
    std::vector<std::int32_t> postorder_;  // children before parents
    dimension_passes passes_;              // the sized rules' runs
    parsimony_clusters parsimony_;
    cluster_floors floors_;

    rule_key key_;
    tensor_rule tensor_;
    bool cached_ = false;   // the previous column's messages are kept
    bool keeping_ = false;  // the rule's messages fit in kept_bytes_
    bool pending_ = false;  // key_ is the exact rule, not yet set: sized
    double draws_ = 0.0;    // sum of 1 - e^-t on the present branches
    // The column's present leaves per state; its clusters and the draws
    // they hide per state, and its cluster floors per set of states, once
    // counted (count_clusters).
    std::array<int, 4> count_{};
    std::array<int, 4> shown_clusters_{};
    std::array<double, 4> hidden_draws_{};
    std::array<int, 16> floor_{};
    bool clusters_counted_ = false;
    std::size_t points_ = 0;
    std::size_t chunks_ = 0;
    // The points of every chunk while keeping, else of the chunk at hand.
    lane_doubles pi_;      // [chunk][state][lane]
    lane_doubles weight_;  // [chunk][lane]
    lane_doubles slots_;   // [chunk][node][slot] or [slot] (path)
    std::vector<quad_step> steps_;
    std::vector<quad_input> inputs_;
    std::vector<std::int32_t> slot_of_;
    std::int32_t slot_count_ = 0;
    std::vector<char> present_;
    std::vector<std::uint8_t> last_;
    // The root's likelihoods under the last two sized rules, and the
    // points the next one prunes at.
    root_values values_[2];
    std::vector<std::uint32_t> screened_;
    screen_scratch scratch_;
    coarse_part coarse_;
};

}  // namespace runzelk
