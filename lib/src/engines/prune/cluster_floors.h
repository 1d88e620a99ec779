// The fewest clusters a column's history can have of each set of states:
// how far the likelihood polynomial vanishes at the faces of the simplex.
//
// Every term of the likelihood (prune_clusters.h) is a history of draws,
// and the power of pi_k in it counts the clusters of state k the history
// leaves. So for a set S of states, sum over k in S of pi_k divides the
// polynomial as many times as the fewest clusters of a state in S that any
// history fitting the column leaves; the quadrature shifts its rules by
// these floors (stick_rules). A single state shown has a floor of 1 (the
// root draws it and every other leaf draws its own), but a set of states
// that the column shows scattered among the others can need many.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/flat_tree.h"

namespace runzelk {

class cluster_floors {
public:
    explicit cluster_floors(const flat_tree& tree);

    // Per set of states (bit k for state k), the fewest clusters of a
    // state in the set over the histories that fit the column: a dynamic
    // programme from the leaves up over each node's state, a child either
    // keeping its parent's state or drawing afresh. Every branch may take
    // a draw, whatever its length, so the floors never exceed the true
    // ones. Missing leaves (states 4 and up) take no part; a column with
    // no present leaf has floors of 0.
    const std::array<int, 16>& count(const std::uint8_t* column);

private:
    // Per state x of a node, per set S: the fewest clusters of S strictly
    // below the node, given x.
    using lanes = std::array<std::int32_t, 16>;
    using by_state = std::array<lanes, 4>;

    void add_node(const by_state& child, std::int32_t parent);
    void add_term(const by_state& term, std::int32_t parent);
    static lanes fresh(const by_state& h);

    const flat_tree& tree_;
    std::vector<by_state> below_;   // per node, summed over its children
    std::vector<char> reached_;     // per node: a present leaf below
    std::array<by_state, 4> leaf_;  // what a leaf of state z adds
    std::array<int, 16> floors_{};
};

}  // namespace runzelk
