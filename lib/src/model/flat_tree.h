// The model's tree as index arrays, checked once: what every engine and
// the fuzz check read instead of walking the model's nodes.
#pragma once

#include <cstdint>
#include <vector>

#include "runzelk/ravezozo.h"

namespace runzelk {

// Nodes are numbered by their place in the model's allnodes, the root 0.
// Every node's parent comes before it, so walking the nodes backwards
// visits children before parents.
struct flat_tree {
    std::vector<std::int32_t> parent;       // -1 for the root
    std::vector<double> retain;             // exp(-branch length)
    std::vector<std::int32_t> leaf_index;   // column position, -1 if internal
    std::vector<std::int32_t> child_start;  // children of n: child_list
    std::vector<std::int32_t>
        child_list;  //   [child_start[n], child_start[n+1])
    std::vector<std::int32_t> last_leaf;  // highest column position below + 1
    std::vector<std::int32_t> leaves;     // column position -> node
    std::vector<std::int32_t> ancestors;  // the model's ancestor order -> node

    std::int32_t node_count() const {
        return static_cast<std::int32_t>(parent.size());
    }
    std::int32_t leaf_count() const {
        return static_cast<std::int32_t>(leaves.size());
    }
};

// Checks that the model is a tree as the reader builds it and flattens it.
// Throws std::invalid_argument, saying what is wrong, when its node lists
// and counts disagree, when a node other than the root is not registered
// exactly once (as a leaf without children or as an ancestor with
// children), or when a node does not follow its parent in allnodes or is
// not once among its parent's children.
flat_tree flatten(const ravezozo& model);

// Every node, children before parents, each node's children in their
// order.
std::vector<std::int32_t> children_first(const flat_tree& tree);

}  // namespace runzelk
