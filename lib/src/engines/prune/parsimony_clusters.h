// The clusters of leaves that share a draw, per state, in one most
// parsimonious history of a column: how many fresh draws of each state the
// column shows at least. The quadrature sizes each coordinate's rule from
// the clusters of the states it splits.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/flat_tree.h"

namespace runzelk {

class parsimony_clusters {
public:
    explicit parsimony_clusters(const flat_tree& tree);

    // Fitch's sets from the leaves up (a node of many children keeps the
    // states most of its children allow), then states from the root down,
    // each node keeping its parent's where its set allows it. A node whose
    // state differs from its parent's starts a cluster, and so does the
    // root. Missing leaves (states 4 and up) take no part; a column with no
    // present leaf has no clusters.
    std::array<int, 4> count(const std::uint8_t* column);

    // The draws that the history of the last count() hides, per state: on
    // each present branch whose ends keep one state, the chance that its
    // state was drawn afresh from `bg` (normalised) rather than kept,
    // (1 - r) p / (r + (1 - r) p) for retain r and share p.
    std::array<double, 4> hidden(const std::array<double, 4>& bg) const;

private:
    const flat_tree& tree_;
    std::vector<std::uint8_t> set_;    // per node: bit s for state s
    std::vector<std::uint8_t> state_;  // per node, from the root down
};

}  // namespace runzelk
