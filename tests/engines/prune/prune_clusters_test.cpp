/*
 * Checks the scorer that counts clusters against a slower oracle, after first checking the oracle
 * against a second method of its own. Trees are parsed into a model, flattened for the scorer, and
 * scored column by column; the oracle works from the model and the same background. Results travel
 * as a mantissa with a separate exponent, which lets the tests use backgrounds and tree sizes
 * whose likelihoods no double could hold. The last test looks at the scorer's cost estimate
 * instead of its scores.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engines/prune/prune_clusters.h"
#include "model/column_count.h"
#include "support/background_table.h"
#include "support/exact_oracle.h"
#include "support/model_fixture.h"
#include "support/report_columns.h"
#include "support/random_tree.h"

namespace runzelk {
namespace {

using testing::quiet;

using testing::column_at;
using testing::letters;

TEST(ExactOracle, TheClusterRecursionIsTheDefinition) {
    // The two methods of the oracle share nothing but the moments: one
    // expands every assignment's likelihood, the other counts clusters.
    testing::random_trees random(31);
    // Sizes cycle through 2, 3, 4 and 5 leaves, three trees of each. They stay small because
    // expanding every assignment grows exponentially with the tree.
    for (int t = 0; t < 12; ++t) {
        testing::random_tree_shape shape;
        shape.leaves = 2 + t % 4;
        shape.max_internal = 5;
        const std::string tree = random.tree(shape);
        auto model = quiet(tree);
        for (const std::vector<double>& bg :
             {random.background(), std::vector<double>{1e-9, 2.0, 1e-9, 0.3},
              std::vector<double>{1e200, 3.0, 1e150, 1.0}}) {
            // A step of 3 shares no factor with 5, so every leaf still meets every code, at a
            // third of the work.
            for (std::uint64_t i = 0; i < column_count(model->leafcount);
                 i += 3) {
                const auto column = column_at(i, model->leafcount);
                const auto a = testing::exact_column(*model, column, bg);
                const auto b = testing::definition_column(*model, column, bg);
                // The first argument is a scaled double, so one oracle's wide mantissa is rounded
                // before the comparison. That alone costs up to about 1.1e-16, which is why the
                // bound is 1e-15 and not tighter.
                const double db = testing::relative_error(
                    scaled{static_cast<double>(a.back.mantissa),
                           a.back.exponent},
                    b.back);
                const double df = testing::relative_error(
                    scaled{static_cast<double>(a.fore.mantissa),
                           a.fore.exponent},
                    b.fore);
                ASSERT_LE(db, 1e-15) << tree << " " << letters(column);
                ASSERT_LE(df, 1e-15) << tree << " " << letters(column);
            }
        }
    }
}

const char* const trees[] = {
    "(A:0.3,B:0.2);",
    "((A:0.1,B:0.2):0.3,(C:0.05,D:0.4):0.1);",
    "(((((A:0.1,B:0.2):0.05,C:0.3):0.1,D:0.2):0.15,E:0.1):0.2,F:0.4);",
    "((A:0.1,B:0.2,C:0):0.3,((D:0.4,E:0.01):0.2,(F:1.5):0.3):0.1);",
    ("(((A:0.01,B:0.02):0.01,(C:0.03,D:0.01):0.02):0.01,"
     "((E:0.02,F:0.01):0.03,(G:0.01,H:5):0.01):0.02);"),
};

TEST(ClusterScorer, IsExactAtEveryBackgroundOfTheTable) {
    for (const char* tree : trees) {
        auto model = quiet(tree);
        const flat_tree flat = flatten(*model);
        // Six leaves give 15625 columns, below the limit of 20000, so all are scored; eight give
        // 390625, of which a step of 97 takes 4028.
        const std::uint64_t all = column_count(model->leafcount);
        // Every column up to 6 leaves, a spread of them above.
        const std::uint64_t step = all > 20000 ? 97 : 1;
        for (const testing::background_case& c : testing::background_table()) {
            // One scorer serves all columns of a tree and background in turn, so anything left
            // over from one column would show up as an error in a later one.
            cluster_scorer scorer(flat, {c.bg[0], c.bg[1], c.bg[2], c.bg[3]});
            for (std::uint64_t i = 0; i < all; i += step) {
                const auto column = column_at(i, model->leafcount);
                scaled back, fore;
                scorer.score(column.data(), back, fore);
                const auto want = testing::exact_column(*model, column, c.bg);
                ASSERT_LE(testing::relative_error(back, want.back), 1e-13)
                    << c.name << " " << tree << " " << letters(column);
                ASSERT_LE(testing::relative_error(fore, want.fore), 1e-13)
                    << c.name << " " << tree << " " << letters(column);
            }
        }
    }
}

TEST(ClusterScorer, KeepsItsScaleOnSixHundredLeaves) {
    // A caterpillar of 600 long leaf branches: the likelihoods of a
    // conserved and of a two-state column lie below the smallest double.
    std::string tree = "(L0:0.3,L1:0.2)";
    // Branches of length 2 make the leaves nearly independent of their ancestors, so each leaf
    // multiplies the likelihood by roughly its letter's frequency, and 600 such factors sink far
    // below the range of a double.
    for (int j = 2; j < 600; ++j)
        tree = "(" + tree + ":0.05,L" + std::to_string(j) + ":2)";
    tree += ";";
    auto model = quiet(tree);
    const flat_tree flat = flatten(*model);
    const std::vector<double> bg{0.3, 0.2, 0.1, 0.4};
    cluster_scorer scorer(flat, {bg[0], bg[1], bg[2], bg[3]});
    std::vector<std::uint8_t> conserved(600, 2), two_state(600, 2);
    // The order of the two loops matters: leaf 0 is hit by both and ends as a gap. What remains is
    // 9 leaves of code 3, 55 gaps and 536 leaves of code 2.
    for (std::size_t j = 0; j < 600; j += 60) two_state[j] = 3;
    for (std::size_t j = 0; j < 600; j += 11) two_state[j] = 4;  // gaps
    for (const auto* column : {&conserved, &two_state}) {
        scaled back, fore;
        scorer.score(column->data(), back, fore);
        const auto want = testing::exact_column(*model, *column, bg);
        // Tests the premise on the oracle's value: a likelihood that fitted a double would say
        // nothing about keeping the scale.
        EXPECT_LT(want.back.exponent, -1022);
        EXPECT_LE(testing::relative_error(back, want.back), 1e-12);
        EXPECT_LE(testing::relative_error(fore, want.fore), 1e-12);
    }
}

TEST(ClusterScorer, CostsLittleOnConservedColumnsAndMuchOnDiverseOnes) {
    auto model = quiet(trees[4]);
    const flat_tree flat = flatten(*model);
    cluster_scorer scorer(flat, {0.3, 0.2, 0.2, 0.3});
    const std::uint8_t conserved[] = {0, 0, 0, 0, 0, 0, 0, 0};
    const std::uint8_t diverse[] = {0, 1, 2, 3, 0, 1, 2, 3};
    // Compares two estimates from the same scorer and tree, so only their ratio matters and not
    // the unit. Eight equal letters must come out at less than a fifth of the cost of four letters
    // used twice each.
    EXPECT_LT(5 * scorer.cost(conserved), scorer.cost(diverse));
}

}  // namespace
}  // namespace runzelk
