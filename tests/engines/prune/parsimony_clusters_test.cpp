// Each state's clusters in a most parsimonious history: on small trees,
// against the histories worked out by hand.
#include "engines/prune/parsimony_clusters.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/model_fixture.h"

namespace runzelk {
namespace {

struct clusters_case {
    const char* tree;
    const char* column;  // ACGT per leaf in the tree's order, '-' missing
    std::array<int, 4> want;
};

std::vector<std::uint8_t> states(const std::string& text) {
    std::vector<std::uint8_t> c;
    for (char ch : text)
        c.push_back(static_cast<std::uint8_t>(std::string("ACGT-").find(ch)));
    return c;
}

TEST(ParsimonyClusters, CountsEachStatesClustersOfOneHistory) {
    const clusters_case cases[] = {
        // Two cherries of their own states: one cluster each.
        {"((a:1,b:1):1,(c:1,d:1):1);", "AACC", {1, 1, 0, 0}},
        // The root keeps the state most of its four children allow.
        {"(a:1,b:1,c:1,d:1);", "AAAC", {1, 1, 0, 0}},
        {"(a:1,b:1,c:1,d:1);", "GTGG", {0, 0, 1, 1}},
        // Alternating leaves: the root's A runs down to every C leaf.
        {"(((a:1,b:1):1,(c:1,d:1):1):1,((e:1,f:1):1,(g:1,h:1):1):1);",
         "ACACACAC",
         {1, 4, 0, 0}},
        // Missing leaves take no part, nor do subtrees of them alone.
        {"((a:1,b:1):1,(c:1,d:1):1);", "A-CC", {1, 1, 0, 0}},
        {"((a:1,b:1):1,(c:1,d:1):1);", "--GT", {0, 0, 1, 1}},
        {"((a:1,b:1):1,(c:1,d:1):1);", "----", {0, 0, 0, 0}},
        // A clade of one state inside another's.
        {"((a:1,(b:1,c:1):1):1,(d:1,e:1):1);", "TGGTT", {0, 0, 1, 1}},
    };
    for (const clusters_case& k : cases) {
        const auto model = testing::quiet(k.tree);
        const flat_tree tree = flatten(*model);
        parsimony_clusters parsimony(tree);
        // Leaves by column position: the tree's leaf order.
        const std::vector<std::uint8_t> column = states(k.column);
        EXPECT_EQ(parsimony.count(column.data()), k.want)
            << k.tree << " " << k.column;
    }
}

// The counts depend on the column alone, not on the one before.
TEST(ParsimonyClusters, GivesTheSameCountsWhateverCameBefore) {
    const auto model = testing::quiet("((a:1,b:1):1,(c:1,d:1):1,e:1);");
    const flat_tree tree = flatten(*model);
    parsimony_clusters fresh(tree), used(tree);
    for (const char* before : {"ACGTA", "TTTTT", "-----", "GG-CC"}) {
        const std::vector<std::uint8_t> b = states(before);
        used.count(b.data());
        const std::vector<std::uint8_t> c = states("CC-AC");
        EXPECT_EQ(used.count(c.data()), fresh.count(c.data())) << before;
    }
}

}  // namespace
}  // namespace runzelk
