// The fast column engine: the reference scorer's arithmetic, operation for
// operation, without its strings and lists.
//
// Everything that depends only on a node and its states (the branch
// factors, the ratio retain / (1 - retain), the quotients of gamma-table
// entries) is tabled once when the engine is built. A scorer takes the
// columns in blocks that share every leaf but the last few (the tail) and
// turns the loops round: for each assignment of the ancestors, in the
// reference's order, it runs through every column of the block, adding
// that assignment's two values to each column's sums. Each column still
// receives its values in assignment order, so every sum is the
// reference's to the last bit; what is shared are the running products of
// neighbouring columns and the foreground values of equal branch tallies.
// A block's columns of different gap patterns share nothing, so several
// threads can score one block side by side, each its own parts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runzelk/column_engine.h"
#include "runzelk/ravezozo.h"
#include "simd/instruction_set.h"

namespace runzelk {

// At most this many last leaves make a block: 5^6 columns, whose two sums
// take 250 KB.
constexpr std::size_t max_tail = 6;

// One part of a block: the columns of one gap pattern (bit j: tail leaf j
// is present). Parts share no column and no work, so threads can score one
// block's parts side by side.
struct block_part {
    std::uint32_t pattern = 0;
};

class enumerate_engine : public column_engine {
public:
    // Reads the model's public fields; keeps no reference to the model.
    // Throws std::invalid_argument when the model is not a tree as the
    // reader builds it (every node but the root registered exactly once,
    // as a leaf without children or as an ancestor with children), and
    // count_error when its columns or assignments cannot be counted.
    //
    // `tail`: the leaves of a block, 0 for as many as a block holds; only
    // tests have a reason to set it, to clear `tables`, which makes the
    // scorers grow every coefficient list as they need it, as they do for
    // trees too big to table them, and to pick the `instructions` of the
    // vector code (std::invalid_argument when the processor does not run
    // them).
    enumerate_engine(const ravezozo& model, const std::vector<double>& bg,
                     std::size_t tail = 0, bool tables = true,
                     instruction_set instructions = chosen_instruction_set());

    std::unique_ptr<column_scorer> make_scorer() const override;
    // 5^tail_leaves(): the columns a scorer's block holds.
    std::uint64_t block_columns() const override;
    std::size_t block_parts() const override { return parts_.size(); }
    std::unique_ptr<block_part_scorer> make_part_scorer() const override;

    // What one node other than the root contributes as a branch.
    struct branch {
        std::int32_t parent = 0;  // index in allnodes
        // retain == 1.0: the branch cannot change state (see backmodel).
        bool rigid = false;
        double ratio = 0.0;  // retain / (1 - retain)
        double keep = 0.0;   // 1 - retain, the factor of changeprod
        // (bg[p] * d + r) when the state p is kept, (d * bg[o]) when the
        // node takes the other state o.
        std::array<double, 4> unchanged{};
        std::array<double, 4> changed{};
    };

    const std::vector<branch>& branches() const { return branches_; }
    const std::vector<std::int32_t>& leaf_nodes() const { return leaf_nodes_; }
    const std::vector<std::int32_t>& ancestor_nodes() const {
        return ancestor_nodes_;
    }
    const std::array<double, 4>& background() const { return bg_; }
    // How many of the last leaves a block varies.
    std::size_t tail_leaves() const { return tail_; }
    // The instruction set of the vector code that the scorers use (never
    // widest).
    instruction_set instructions() const { return instructions_; }
    // A block's parts, the largest first.
    const std::vector<block_part>& parts() const { return parts_; }
    // gammabase[k][j] / gammabase[k][0] and gammatotal[0] / gammatotal[j].
    const std::array<std::vector<double>, 4>& base_quotients() const {
        return base_quotients_;
    }
    const std::vector<double>& total_quotients() const {
        return total_quotients_;
    }
    // With at most `tabled_branches` nodes besides the root, the
    // coefficient list of every set of their ratios is tabled: bit i - 1 of
    // `set` stands for node i, and the list, getcoeff of the set's ratios
    // in allnodes order, has popcount(set) + 1 entries.
    static constexpr std::size_t tabled_branches = 14;
    bool tables_coefficients() const { return !coefficient_table_.empty(); }
    const double* coefficient_list(std::uint32_t set) const {
        return &coefficient_table_[set * branches_.size()];
    }

private:
    void choose_instructions(instruction_set instructions);
    void table_branches(const ravezozo& model);
    void choose_tail(std::size_t tail);
    void table_gamma_quotients(const ravezozo& model);
    void table_coefficient_lists();
    void plan_parts();

    std::array<double, 4> bg_{};
    std::size_t tail_ = 0;
    instruction_set instructions_ = instruction_set::baseline;
    std::vector<branch> branches_;          // by allnodes index; 0 unused
    std::vector<std::int32_t> leaf_nodes_;  // leaf position -> allnodes index
    std::vector<std::int32_t> ancestor_nodes_;  // ancestor position -> index
    std::array<std::vector<double>, 4> base_quotients_;
    std::vector<double> total_quotients_;
    std::vector<double> coefficient_table_;  // branches_.size() per set
    std::vector<block_part> parts_;
};

}  // namespace runzelk
