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
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runzelk/column_engine.h"
#include "runzelk/ravezozo.h"
#include "engines/enumerate/sums_build.h"

namespace runzelk {

// At most this many last leaves make a block: 5^6 columns, whose two sums
// take 250 KB.
constexpr std::size_t max_tail = 6;

class enumerate_engine : public column_engine {
public:
    // Reads the model's public fields; keeps no reference to the model.
    // Throws std::invalid_argument when the model is not a tree as the
    // reader builds it (every node but the root registered exactly once,
    // as a leaf without children or as an ancestor with children), and
    // count_error when its columns or assignments cannot be counted.
    //
    // `threads`: how many scorers will share the report, so that blocks
    // are few enough columns to go round. `tail`: the leaves of a block, 0
    // to choose from `threads`; only tests have a reason to set it, to
    // clear `tables`, which makes the scorers grow every coefficient list
    // as they need it, as they do for trees too big to table them, and to
    // pick a `build` of the foreground sums (std::invalid_argument when the
    // processor does not run it).
    enumerate_engine(const ravezozo& model, const std::vector<double>& bg,
                     unsigned threads = 1, std::size_t tail = 0,
                     bool tables = true,
                     sums_build build = sums_build::widest);

    std::unique_ptr<column_scorer> make_scorer() const override;
    // 5^tailleaves(): the columns a scorer's block holds.
    std::uint64_t blockcolumns() const override;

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
    const std::vector<std::int32_t>& leafnodes() const { return leafnodes_; }
    const std::vector<std::int32_t>& ancestornodes() const {
        return ancestornodes_;
    }
    const std::array<double, 4>& background() const { return bg_; }
    // How many of the last leaves a block varies.
    std::size_t tailleaves() const { return tail_; }
    // The build of the foreground sums that the scorers use (never widest).
    sums_build build() const { return build_; }
    // gammabase[k][j] / gammabase[k][0] and gammatotal[0] / gammatotal[j].
    const std::array<std::vector<double>, 4>& basequotients() const {
        return basequotients_;
    }
    const std::vector<double>& totalquotients() const {
        return totalquotients_;
    }
    // With at most `tabled_branches` nodes besides the root, the
    // coefficient list of every set of their ratios is tabled: bit i - 1 of
    // `set` stands for node i, and the list, getcoeff of the set's ratios
    // in allnodes order, has popcount(set) + 1 entries.
    static constexpr std::size_t tabled_branches = 14;
    bool tablescoefficients() const { return !coefficienttable_.empty(); }
    const double* coefficientlist(std::uint32_t set) const {
        return &coefficienttable_[set * branches_.size()];
    }

private:
    std::array<double, 4> bg_{};
    std::size_t tail_ = 0;
    sums_build build_ = sums_build::baseline;
    std::vector<branch> branches_;            // by allnodes index; 0 unused
    std::vector<std::int32_t> leafnodes_;     // leaf position -> allnodes index
    std::vector<std::int32_t> ancestornodes_; // ancestor position -> index
    std::array<std::vector<double>, 4> basequotients_;
    std::vector<double> totalquotients_;
    std::vector<double> coefficienttable_;  // branches_.size() per set
};

}  // namespace runzelk
