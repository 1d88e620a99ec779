// The fewest clusters of each set of states: against every placement of
// fresh draws on the branches of small random trees, and on cases worked
// out by hand.
#include "engines/prune/cluster_floors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/model_fixture.h"
#include "support/random_tree.h"

namespace runzelk {
namespace {

std::vector<std::uint8_t> states(const std::string& text) {
    std::vector<std::uint8_t> c;
    for (char ch : text)
        c.push_back(static_cast<std::uint8_t>(std::string("ACGT-").find(ch)));
    return c;
}

// Every subset of the branches drawing afresh (the root always draws):
// each draw's cluster is the nodes below it up to the next draws; a
// cluster whose present leaves show two states cannot be, one of no
// present leaf may take a state outside any set.
std::array<int, 16> every_history(const flat_tree& tree,
                                  const std::uint8_t* column) {
    const std::int32_t n = tree.node_count();
    std::array<int, 16> best;
    best.fill(1 << 30);
    std::vector<std::int32_t> top(n);
    std::vector<int> shown(n);  // bits of the states in each cluster
    for (std::uint32_t draws = 0; draws < 1u << (n - 1); ++draws) {
        std::fill(shown.begin(), shown.end(), 0);
        for (std::int32_t v = 0; v < n; ++v)
            top[v] = v == 0 || (draws >> (v - 1) & 1) ? v : top[tree.parent[v]];
        for (std::int32_t v = 0; v < n; ++v) {
            const std::int32_t leaf = tree.leaf_index[v];
            if (leaf >= 0 && column[leaf] < 4)
                shown[top[v]] |= 1 << column[leaf];
        }
        bool fits = true;
        for (int bits : shown) fits = fits && (bits & (bits - 1)) == 0;
        if (!fits) continue;
        for (int s = 0; s < 16; ++s) {
            int clusters = 0;
            for (int bits : shown) clusters += (bits & s) != 0;
            best[s] = std::min(best[s], clusters);
        }
    }
    return best;
}

TEST(ClusterFloors, AreTheFewestOverEveryPlacementOfDraws) {
    testing::random_trees trees(7);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> state(0, 5);  // 4 and 5 missing
    int checked = 0;
    while (checked < 300) {
        testing::random_tree_shape shape;
        shape.leaves = 2 + checked % 7;
        const auto model = testing::quiet(trees.tree(shape));
        const flat_tree tree = flatten(*model);
        if (tree.node_count() > 17) continue;  // 2^16 placements at most
        cluster_floors floors(tree);
        for (int c = 0; c < 4; ++c) {
            std::vector<std::uint8_t> column(tree.leaf_count());
            for (auto& x : column) x = static_cast<std::uint8_t>(state(rng));
            ASSERT_EQ(floors.count(column.data()),
                      every_history(tree, column.data()))
                << "column " << c;
        }
        ++checked;
    }
}

TEST(ClusterFloors, CountWorkedCases) {
    struct floors_case {
        const char* tree;
        const char* column;
        int set;  // bit k for state k
        int want;
    };
    const char* eight =
        "(((a:1,b:1):1,(c:1,d:1):1):1,((e:1,f:1):1,(g:1,h:1):1):1);";
    const floors_case cases[] = {
        // One state alone: the root draws it, every other leaf its own.
        {eight, "ACACACAC", 0b0001, 1},
        {eight, "ACACACAC", 0b0010, 1},
        // Both states: a cherry of two states needs two clusters, and the
        // four cherries share none.
        {eight, "ACACACAC", 0b0011, 5},
        {eight, "ACACACAC", 0b0101, 1},
        {eight, "ACACACAC", 0b1100, 0},
        // C scattered in A's clade and in G's: with A or G at the root,
        // the other's clade needs its own draw.
        {eight, "ACAAGCGG", 0b0101, 2},
        {eight, "ACAAGCGG", 0b0111, 4},
        // Missing leaves take no part; a column of none has no clusters.
        {eight, "A-A-G-G-", 0b0101, 2},
        {eight, "--------", 0b1111, 0},
        // A node of one child.
        {"((a:1):1,b:1);", "AC", 0b0011, 2},
        {"(a:1);", "T", 0b1000, 1},
    };
    for (const floors_case& k : cases) {
        const auto model = testing::quiet(k.tree);
        const flat_tree tree = flatten(*model);
        cluster_floors floors(tree);
        const std::vector<std::uint8_t> column = states(k.column);
        EXPECT_EQ(floors.count(column.data())[k.set], k.want)
            << k.tree << " " << k.column << " set " << k.set;
    }
}

}  // namespace
}  // namespace runzelk
