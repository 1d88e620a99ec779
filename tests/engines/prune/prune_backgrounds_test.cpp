// The prune engine against the mathematics at every background of the
// table: within 1e-12 of a long-double oracle, or refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engines/prune/prune_engine.h"
#include "runzelk/errors.h"
#include "support/background_table.h"
#include "support/exact_oracle.h"
#include "support/model_fixture.h"
#include "support/report_columns.h"

namespace runzelk {
namespace {

using testing::quiet;

using testing::column_at;
using testing::letters;

// Two to eight leaves, chosen for shape: a balanced tree, a caterpillar, nodes with one and three
// children, a branch of length zero, and very short branches beside one of length 5.
const char* const trees[] = {
    "(A:0.3,B:0.2);",
    "((A:0.1,B:0.2):0.3,(C:0.05,D:0.4):0.1);",
    "(((((A:0.1,B:0.2):0.05,C:0.3):0.1,D:0.2):0.15,E:0.1):0.2,F:0.4);",
    "((A:0.1,B:0.2,C:0):0.3,((D:0.4,E:0.01):0.2,(F:1.5):0.3):0.1);",
    ("(((A:0.01,B:0.02):0.01,(C:0.03,D:0.01):0.02):0.01,"
     "((E:0.02,F:0.01):0.03,(G:0.01,H:5):0.01):0.02);"),
};

// Every `step`-th column of the tree, in report order.
template <typename check>
void for_columns(const ravezozo& model, std::uint64_t step, check each) {
    // A column has one of five codes per leaf, so there are 5^leaves of them: 25 for two leaves,
    // 390625 for eight.
    std::uint64_t all = 1;
    for (int j = 0; j < model.leafcount; ++j) all *= 5;
    for (std::uint64_t i = 0; i < all; i += step)
        each(column_at(i, model.leafcount));
}

std::uint64_t step_for(const ravezozo& model) {
    // Only the eight-leaf tree is thinned, to 12601 columns. A step of 31 shares no factor with 5,
    // so the last leaves still run through all their codes; a multiple of 5 would freeze the last
    // one.
    return model.leafcount > 6 ? 31 : 1;
}

TEST(PruneBackgrounds, ScaledScoresAreExactAtEveryPositiveBackground) {
    for (const char* tree : trees) {
        auto model = quiet(tree);
        for (const testing::background_case& c : testing::background_table()) {
            const prune_engine engine(*model, c.bg);
            auto scorer = engine.make_scorer();
            for_columns(*model, step_for(*model), [&](const auto& column) {
                scaled back, fore;
                // A scaled result carries its exponent separately, so this test needs no range
                // check and skips no background, however small or large its values.
                scorer->score_scaled(column.data(), back, fore);
                const auto want = testing::exact_column(*model, column, c.bg);
                // A failed assertion inside the lambda returns from the lambda alone; the loop
                // goes on, and each further bad column is reported too.
                ASSERT_LE(testing::relative_error(back, want.back), 1e-12)
                    << c.name << " " << tree << " " << letters(column);
                ASSERT_LE(testing::relative_error(fore, want.fore), 1e-12)
                    << c.name << " " << tree << " " << letters(column);
            });
        }
    }
}

TEST(PruneBackgrounds, TheTableIsExactOrRefusedWithAReason) {
    int refused = 0, written = 0;
    for (const char* tree : trees) {
        auto model = quiet(tree);
        for (const testing::background_case& c : testing::background_table()) {
            const prune_engine engine(*model, c.bg);
            try {
                // Comes before any scoring, because score() returns plain doubles and the check
                // refuses backgrounds whose scores might not fit them. It throws for the tree and
                // background as a whole, so no column of a refused pair is scored.
                prune_engine::check_double_range(engine.tree(), c.bg);
            } catch (const background_error& e) {
                // The reason has to name the double range, so that a background_error thrown for
                // something else does not pass as this refusal.
                EXPECT_NE(std::string(e.what()).find("double"),
                          std::string::npos);
                ++refused;
                continue;
            }
            ++written;
            auto scorer = engine.make_scorer();
            for_columns(*model, step_for(*model), [&](const auto& column) {
                double back, fore;
                scorer->score(column.data(), back, fore);
                const auto want = testing::exact_column(*model, column, c.bg);
                const testing::wide ratio = want.fore / want.back;
                ASSERT_LE(testing::relative_error(back, want.back), 1e-12)
                    << c.name << " " << tree << " " << letters(column);
                ASSERT_LE(testing::relative_error(fore, want.fore), 1e-12)
                    << c.name << " " << tree << " " << letters(column);
                // A background score of zero has no ratio to compare. Elsewhere the ratio is held
                // to 1e-12 itself, which is stricter than the two checks above: errors of 1e-12 in
                // each score could add up to about 2e-12 in the quotient.
                if (want.back.mantissa > 0.0L) {
                    ASSERT_LE(testing::relative_error(fore / back, ratio),
                              1e-12)
                        << c.name << " " << tree << " " << letters(column);
                }
            });
        }
    }
    // Both outcomes occur in the table.
    EXPECT_GT(refused, 0);
    // Guards against a table, or a range check, that sends every case one way and leaves half of
    // this test idle.
    EXPECT_GT(written, 0);
}

TEST(PruneBackgrounds, QuadratureIsExactWhereverItsRulesAreTrusted) {
    // Rules built in 113-bit arithmetic keep the corner nodes' precision
    // down to parameter sums near 1e-15; below, the engine counts clusters.
    int trusted = 0;
    for (const char* tree : trees) {
        auto model = quiet(tree);
        for (const testing::background_case& c : testing::background_table()) {
            const prune_engine engine(*model, c.bg);
            // Pairs are left out when the engine itself distrusts its rules, or when a background
            // value above 1e100 is involved. The exactness asserted below is claimed for the
            // remaining ones only.
            if (!engine.rules().trusted() ||
                *std::max_element(c.bg.begin(), c.bg.end()) > 1e100)
                continue;
            try {
                prune_engine::check_double_range(engine.tree(), c.bg);
            } catch (const background_error&) {
                continue;
            }
            ++trusted;
            // The method is named here so that quadrature does the work on every column; the tests
            // above leave the choice to the engine's default.
            auto scorer = engine.make_scorer(prune_engine::default_wildcards,
                                             prune_method::quadrature);
            for_columns(*model, step_for(*model), [&](const auto& column) {
                double back, fore;
                scorer->score(column.data(), back, fore);
                const auto want = testing::exact_column(*model, column, c.bg);
                ASSERT_LE(testing::relative_error(back, want.back), 1e-12)
                    << c.name << " " << tree << " " << letters(column);
                ASSERT_LE(testing::relative_error(fore, want.fore), 1e-12)
                    << c.name << " " << tree << " " << letters(column);
            });
        }
    }
    // Counts pairs of tree and background, not columns. If nearly all were skipped by the
    // conditions above, the loop would pass without having tested the rules.
    EXPECT_GT(trusted, 10);
}

}  // namespace
}  // namespace runzelk

namespace runzelk {
namespace {

TEST(PruneBackgrounds, RefusesAColumnTheExactCountWouldTakeMinutesFor) {
    // At 1e-20 x4 quadrature cannot serve: a conserved column of 600 leaves
    // is counted in moments, a random one would take hours and is refused.
    std::string tree = "(L0:0.3,L1:0.2)";
    // Each pass wraps the tree in one more node with one more leaf, giving a caterpillar: after j
    // = 2 it reads ((L0:0.3,L1:0.2):0.05,L2:0.4). The closing semicolon is added only when the
    // tree is parsed.
    for (int j = 2; j < 600; ++j)
        tree = "(" + tree + ":0.05,L" + std::to_string(j) + ":0.4)";
    auto model = testing::quiet(tree + ";");
    const std::vector<double> bg{1e-20, 1e-20, 1e-20, 1e-20};
    const prune_engine engine(*model, bg);
    auto scorer = engine.make_scorer();
    std::vector<std::uint8_t> column(600, 1);
    scaled back, fore;
    scorer->score_scaled(column.data(), back, fore);
    // A positive score shows that the conserved column was really counted, so size alone is not
    // what gets a column refused.
    EXPECT_GT(fore.mantissa, 0.0);
    // A fixed pattern, the same on every run: the codes go 0, 2, 4, 1, 3 and repeat, so each of
    // the five occurs 120 times and no letter dominates.
    for (std::size_t j = 0; j < column.size(); ++j)
        column[j] = static_cast<std::uint8_t>(j * 7 % 5);
    try {
        scorer->score_scaled(column.data(), back, fore);
        ADD_FAILURE() << "a random column of 600 leaves was counted";
    } catch (const background_error& e) {
        // The refusal must give the cluster count as its reason; a background_error about the
        // double range would not do.
        EXPECT_NE(std::string(e.what()).find("counts clusters"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace runzelk
