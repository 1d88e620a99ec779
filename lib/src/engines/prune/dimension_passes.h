// A column's quadrature in passes of rising dimension.
//
// A subtree's message depends on the composition only through the shares
// of the states its leaves show: the rows of the states it does not show
// are equal, so their shares enter only through their sum. Under the
// tensor rule each share depends on some of the three axes (stick-breaking:
// the first state on axis 0 alone, the second on axes 0 and 1), so the
// message of a subtree whose states need only some axes takes the same
// value at every point that shares those axes' coordinates. Each subtree
// is therefore pruned once per point of the axes it needs, the others held
// at their first node: a subtree of one state in 600-leaf columns at a few
// dozen points instead of thousands. A parent that needs more axes reads
// such a child's message, kept for every point of its axes, spread over
// its own points. The root's pass sums its points with the weights of its
// axes alone (each axis's weights sum to 1).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engines/prune/lane_buffer.h"
#include "engines/prune/point_screen.h"
#include "engines/prune/quadrature_kernel.h"
#include "engines/prune/tensor_rule.h"
#include "model/flat_tree.h"
#include "numerics/scaled_sum.h"
#include "runzelk/column_engine.h"

namespace runzelk {

class dimension_passes {
public:
    // `postorder`: children before parents. `held_bytes` bounds the
    // messages kept between passes: past it, subtrees that need two axes
    // are pruned at every point instead.
    dimension_passes(const flat_tree& tree,
                     const std::vector<std::int32_t>& postorder,
                     const std::array<double, 4>& bg, quad_kernel kernel,
                     std::size_t held_bytes = default_held_bytes);

    // `back` and `fore` of `column`, at least one of whose leaves is
    // present, under `rule`. Where the root needs all three axes, `only`
    // (when given: indices in the rule's tensor order, ascending) are the
    // points it prunes at, and `values` (when given) takes the root's
    // likelihood at each point; else both are left aside, and `values`
    // is marked as not recorded.
    void run(const std::uint8_t* column, const tensor_rule& rule, scaled& back,
             scaled& fore, const std::vector<std::uint32_t>* only = nullptr,
             root_values* values = nullptr);
    // After a run() whose root needed all three axes and was given `only`:
    // the root's pass again at the points `more` (none of them in `only`),
    // from the messages the run kept. `fore` takes the sum over both
    // runs' points, and `values` (when given) the likelihoods at `more`.
    void run_more(const std::vector<std::uint32_t>& more, scaled& fore,
                  root_values* values = nullptr);

    // The points at which run() prunes a node, summed over the nodes: the
    // measure of its cost, a parent spreading a child's message counting
    // spread_cost times its points (the copy costs more than pruning a
    // node at those points: on simulated columns of 100, 241 and 600
    // leaves, with each coordinate's rule sized from its states, 3 took
    // 0.92, 0.88 and 1.04 of the time 4 took, 2 more on 600). For the
    // column of the last count_states; `axes` of each state and `sizes` of
    // the axes as tensor_rule has them.
    void count_states(const std::uint8_t* column);
    double cost(const std::array<std::uint8_t, 4>& axes,
                const std::array<std::size_t, 3>& sizes);

    static constexpr std::size_t default_held_bytes = std::size_t{4} << 20;
    static constexpr double spread_cost = 3.0;

private:
    // A child's message, kept for every point of its axes, spread over the
    // points of its parent's pass into the input slot `slot`.
    struct spread {
        std::int32_t slot;
        std::size_t held;  // offset of the child's messages in held_
        std::uint8_t axes;
        std::int32_t node;  // the child
    };
    // A node whose parent needs more axes: its message, at slot `slot`
    // after each chunk, is kept from `held` on.
    struct kept {
        std::int32_t slot;
        std::size_t held;
        std::int32_t node;
    };
    // Steps [first_step, last_step) and the spreads they read.
    struct step_group {
        std::size_t first_step, last_step, first_spread, last_spread;
    };
    static constexpr std::size_t spread_room = 4;
    struct pass {
        std::uint8_t axes = 0;
        std::vector<quad_step> steps;
        std::vector<quad_input> inputs;
        std::vector<spread> spreads;
        std::vector<kept> keeps;
        std::vector<step_group> groups;
        std::int32_t slot_count = 0;
        unsigned spread_axes = 0;  // bit k: some spread child needs axes k

        void clear(std::uint8_t of_axes) {
            axes = of_axes;
            steps.clear();
            inputs.clear();
            spreads.clear();
            keeps.clear();
            groups.clear();
            slot_count = 0;
            spread_axes = 0;
        }
    };

    void mark_sets(const std::uint8_t* column);
    static std::array<std::uint8_t, 16> axes_by_set(
        const std::array<std::uint8_t, 4>& of_state);
    void mark_axes(const std::uint8_t* column,
                   std::array<std::uint8_t, 4> of_state, bool planes);
    std::size_t points_of(std::uint8_t axes) const;
    std::size_t plan(const std::uint8_t* column);
    void group_steps(pass& p);
    void add_step(std::int32_t v, const std::uint8_t* column, pass& p,
                  std::int32_t& top, std::size_t& held);
    bool through_one_child(std::int32_t v, const std::uint8_t* column, pass& p,
                           std::size_t& held);
    void keep_for_parent(std::int32_t v, pass& p, std::size_t& held);
    void fill_chunk(std::uint8_t axes, std::size_t chunk, bool weighted,
                    bool indexed);
    std::size_t first_lane(std::size_t chunk);
    void fill_listed(std::size_t chunk);
    void record_root(const quad_root& root, std::size_t chunk,
                     std::size_t real);
    struct line_fill {
        std::uint8_t axes;
        int fast;  // the last of the axes
        bool weighted, indexed;
    };
    void fill_line(const line_fill& how, const std::size_t at[3],
                   std::size_t lane, std::size_t count, bool along);
    void reduce_lanes(std::uint8_t axes);
    void spread_into(const spread& s, double* slots);
    void keep_chunk(const kept& k, std::size_t chunk, std::size_t real);
    void run_pass(const pass& p, scaled& back, scaled& fore);

    const flat_tree& tree_;
    const std::vector<std::int32_t>& postorder_;
    const std::array<double, 4> bg_;
    const quad_kernel kernel_;
    const quad_spreader spreader_;
    const std::size_t held_bytes_;

    const tensor_rule* rule_ = nullptr;
    // The root pass's points where it takes some of all three axes' (else
    // null), and where its likelihoods go (else null).
    const std::vector<std::uint32_t>* only_ = nullptr;
    root_values* values_ = nullptr;
    std::array<std::size_t, 3> size_{1, 1, 1};
    std::vector<std::uint8_t> axes_;     // per node; 0 where nothing is present
    std::vector<std::int32_t> slot_of_;  // per node, in its pass
    std::vector<std::size_t> held_of_;   // per node kept for a parent
    std::vector<std::uint8_t> set_;      // per node: the states below it
    // Per node of one present child (through_one_child): the leaf state it
    // stands for (else -1) and that leaf's retain times its own; the step
    // that writes its message.
    std::vector<std::int32_t> leaf_state_;
    std::vector<double> retain_of_;
    std::vector<std::size_t> step_of_;
    // Whether the background adds up to 1 (within 1e-15), as every
    // quadrature point does: only then are such nodes passed through.
    const bool through_;
    std::uint32_t nodes_of_set_[16] = {};
    std::uint32_t children_of_sets_[16][16] = {};
    // Rising dimension, the root's last: the first pass_count_ of them.
    std::vector<pass> passes_;
    std::size_t pass_count_ = 0;
    // The root's weighted sum over the points of run() and run_more().
    scaled_sum root_sum_;
    std::vector<double> held_;  // [kept node][point][row]
    // Per kept node: whether every power of two of its message is 1 (no
    // point was rescaled), so that a spread of it leaves a slot's exponent
    // row of zeros as it is. Per slot of the pass at hand: whether its
    // exponent row holds zeros at every lane.
    std::vector<char> plain_;
    std::vector<char> zero_exponents_;
    lane_doubles slots_;
    // The chunk at hand: its composition, weights and each lane's index on
    // every axis.
    alignas(cache_line) double pi_[4 * quad_lanes];
    alignas(cache_line) double weight_[quad_lanes];
    std::uint32_t index_[3][quad_lanes];
    // The chunk's lanes by the point of each set of axes they hold.
    std::vector<quad_run> runs_[8];
};

}  // namespace runzelk
