// The fast column engine: the reference scorer's arithmetic, operation for
// operation, without its strings and lists.
//
// Everything that depends only on a node and its states (the branch
// factors, the ratio retain / (1 - retain), the quotients of gamma-table
// entries) is tabled once when the engine is built. A scorer then visits
// the assignments of a column depth first in `allnodes` order, so that the
// running background product and the coefficient lists of neighbouring
// assignments are built once and shared, and it scores the columns that
// differ only in the last few leaves (the tail) together. Each
// assignment's two values are kept by their place in the reference's
// assignment order and the column's sums are added up in that order
// afterwards, so every sum is the reference's to the last bit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runzelk/column_engine.h"
#include "runzelk/ravezozo.h"

namespace runzelk {

// At most this many last leaves are scored together (4^4 columns). Their
// 5^4 columns are what the report writer's runs keep whole, so that no two
// threads score the same columns.
constexpr std::size_t max_tail = 4;

class enumerate_engine : public column_engine {
public:
    // Reads the model's public fields; keeps no reference to the model.
    // Throws std::invalid_argument when the model is not a tree as the
    // reader builds it (every node but the root registered exactly once,
    // as a leaf without children or as an ancestor with children), and
    // count_error when its columns or assignments cannot be counted.
    //
    // A scorer's depth-first pass keeps the values of at most
    // 4^passdigits assignments (times the tail's columns); the first
    // ancestors beyond that are run through in an outer loop. Only tests
    // have a reason to lower it.
    enumerate_engine(const ravezozo& model, const std::vector<double>& bg,
                     std::size_t passdigits = default_passdigits);
    static constexpr std::size_t default_passdigits = 8;

    std::unique_ptr<column_scorer> make_scorer() const override;
    // 5^tailleaves(): the columns a scorer's block holds.
    std::uint64_t blockcolumns() const override;

    // What one node other than the root contributes as a branch.
    struct branch {
        std::int32_t parent = 0;  // index in allnodes
        bool leaf = false;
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
    // How many of the last leaves are also the last nodes of allnodes, up
    // to max_tail: the leaves a scorer varies together.
    std::size_t tailleaves() const { return tail_; }
    std::size_t passdigits() const { return passdigits_; }
    // gammabase[k][j] / gammabase[k][0] and gammatotal[0] / gammatotal[j].
    const std::array<std::vector<double>, 4>& basequotients() const {
        return basequotients_;
    }
    const std::vector<double>& totalquotients() const {
        return totalquotients_;
    }

private:
    std::array<double, 4> bg_{};
    std::size_t tail_ = 0;
    std::size_t passdigits_ = default_passdigits;
    std::vector<branch> branches_;            // by allnodes index; 0 unused
    std::vector<std::int32_t> leafnodes_;     // leaf position -> allnodes index
    std::vector<std::int32_t> ancestornodes_; // ancestor position -> index
    std::array<std::vector<double>, 4> basequotients_;
    std::vector<double> totalquotients_;
};

}  // namespace runzelk
