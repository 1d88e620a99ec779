/*
 * Checks that flatten turns the pointer-linked model into parallel index arrays, and that it
 * throws std::invalid_argument for a model whose lists and links disagree. A node's index is its
 * place in allnodes, where parents come before their children. The refusal test damages a fresh
 * model in one way per case and expects the same message prefix each time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/flat_tree.h"
#include "support/model_fixture.h"

namespace runzelk {
namespace {

using testing::quiet;
using ints = std::vector<std::int32_t>;

TEST(FlatTree, IndexArraysOfANestedTree) {
    // allnodes: root, (((A,B),C) ...: root 0, outer group 1, inner group 2,
    // A 3, B 4, C 5, D 6.
    const auto model = quiet("(((A:1,B:0):0.5,C:2):1,D:0.25);");
    const flat_tree tree = flatten(*model);
    EXPECT_EQ(tree.node_count(), 7);
    EXPECT_EQ(tree.leaf_count(), 4);
    EXPECT_EQ(tree.parent, (ints{-1, 0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(tree.leaves, (ints{3, 4, 5, 6}));
    // Ancestors list the root first and then groups as they close, so inner group 2 precedes outer
    // group 1.
    EXPECT_EQ(tree.ancestors, (ints{0, 2, 1}));
    // This inverts leaves: node 3 is leaf 0, and internal nodes hold -1.
    EXPECT_EQ(tree.leaf_index, (ints{-1, -1, -1, 0, 1, 2, 3}));
    // The children of node k are the child_list entries from child_start[k] up to, not including,
    // child_start[k + 1]. Node 1 spans 2 to 4, giving nodes 2 and 5; a leaf's span is empty. The
    // extra eighth entry closes the span of the last node.
    EXPECT_EQ(tree.child_start, (ints{0, 2, 4, 6, 6, 6, 6, 6}));
    EXPECT_EQ(tree.child_list, (ints{1, 6, 2, 5, 3, 4}));
    // One past the highest leaf index below each node: group 1 covers leaves 0 to 2 and holds 3,
    // while B, leaf 1, holds 2.
    EXPECT_EQ(tree.last_leaf, (ints{4, 3, 2, 1, 2, 3, 4}));
    EXPECT_EQ(tree.retain[0], 0.0);
    EXPECT_EQ(tree.retain[2], std::exp(-0.5));
    // B has length 0, and exp(-0) is exactly 1.
    EXPECT_EQ(tree.retain[4], 1.0);
    EXPECT_EQ(tree.retain[6], std::exp(-0.25));
}

TEST(FlatTree, SingleChildChainsKeepEveryNode) {
    const auto model = quiet("(((A:1):1):1);");
    const flat_tree tree = flatten(*model);
    EXPECT_EQ(tree.parent, (ints{-1, 0, 1, 2}));
    EXPECT_EQ(tree.leaves, (ints{3}));
    // With one leaf in the tree, every node on the chain ends at leaf index 1.
    EXPECT_EQ(tree.last_leaf, (ints{1, 1, 1, 1}));
}

// Each damage leaves the model's own destructor sound: nodes are moved or
// relinked, never listed twice in allnodes.
TEST(FlatTree, RefusesModelsThatAreNotTheReadersTrees) {
    using node = ravezozo::node;
    const std::vector<std::pair<std::string, std::function<void(ravezozo&)>>>
        damages = {
            {"counts", [](ravezozo& m) { ++m.leafcount; }},
            {"no leaves",
             [](ravezozo& m) {
                 m.leaves.clear();
                 // Count and list are changed together here and in the later cases, so the
                 // mismatch tested by "counts" cannot be what triggers the refusal.
                 m.leafcount = 0;
             }},
            {"leaf twice",
             [](ravezozo& m) {
                 m.leaves.push_back(m.leaves[0]);
                 ++m.leafcount;
             }},
            {"ancestor as a leaf",
             [](ravezozo& m) {
                 m.leaves.push_back(m.ancestors[1]);
                 ++m.leafcount;
             }},
            {"leaf as an ancestor",
             [](ravezozo& m) {
                 m.ancestors.push_back(m.leaves[0]);
                 ++m.ancestorcount;
             }},
            {"unregistered node",
             [](ravezozo& m) {
                 // C stays in allnodes but is now in neither leaves nor ancestors.
                 m.leaves.pop_back();
                 --m.leafcount;
             }},
            {"child before its parent",
             [](ravezozo& m) { std::swap(m.allnodes[1], m.allnodes[2]); }},
            {"child twice",
             [](ravezozo& m) {
                 node* group = m.allnodes[1];
                 group->children.push_back(group->children[0]);
             }},
            {"wrong parent",
             [](ravezozo& m) { m.leaves.back()->parent = m.allnodes[1]; }},
            {"root with a parent",
             [](ravezozo& m) { m.root->parent = m.allnodes[1]; }},
        };
    for (const auto& damage : damages) {
        auto model = quiet("((A:1,B:1):1,C:1);");
        // The undamaged model must pass first, so a later throw is due to the damage.
        ASSERT_NO_THROW(flatten(*model));
        damage.second(*model);
        try {
            flatten(*model);
            ADD_FAILURE() << damage.first << ": accepted";
        } catch (const std::invalid_argument& e) {
            // Position 0 means the message starts with this text; what follows may differ by case.
            EXPECT_EQ(std::string(e.what()).find("the model is not a tree"), 0u)
                << damage.first << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace runzelk
