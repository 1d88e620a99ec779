#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "engines/enumerate/enumerate_engine.h"
#include "runzelk/errors.h"
#include "engines/prune/prune_engine.h"
#include "model/model_steps.h"
#include "report/report_writer.h"
#include "support/model_fixture.h"
#include "support/random_tree.h"

namespace runzelk {
namespace {

using testing::quiet;

// Both likelihoods of one column by the reference's own steps: its
// single-pattern call for `fore`, then its assignments and backmodel for
// `back`, summed in its order.
void reference_column(ravezozo& model, const std::vector<std::uint8_t>& column,
                      const std::vector<double>& bg, double& back,
                      double& fore) {
    std::string pattern;
    for (std::uint8_t s : column) pattern += static_cast<char>('0' + s);
    std::ostringstream sink;
    fore = model.get_owscore(pattern, "", bg, sink);
    if (model.root->flag == flag_absent) {
        back = 1.0;
        return;
    }
    const std::vector<std::string> assignments =
        allcombases(model.ancestors, model.innersymbols, model.ancestorcount,
                    model.innersymbols);
    back = 0.0;
    for (const std::string& a : assignments) {
        for (std::int32_t k = 0; k < model.ancestorcount; ++k)
            model.ancestors[k]->base = a[k] - '0';
        state_counts unchanged{0, 0, 0, 0}, changed{0, 0, 0, 0};
        state_ratios ratios;
        back = back + backmodel(model, unchanged, changed, ratios, bg).backprob;
    }
}

// Every column in report order: the first leaf slowest, gap last.
std::vector<std::vector<std::uint8_t>> all_columns(int leaves) {
    std::vector<std::vector<std::uint8_t>> columns;
    std::vector<std::uint8_t> c(leaves, 0);
    while (true) {
        columns.push_back(c);
        int j = leaves - 1;
        while (j >= 0 && c[j] == 4) c[j--] = 0;
        if (j < 0) break;
        ++c[j];
    }
    return columns;
}

// Relative difference, with both values under 1e-300 counting as equal, as
// do two NaNs (the ratio 0/0 of a column that zero-length branches make
// impossible).
double disagreement(double a, double b) {
    if (a == b || (std::isnan(a) && std::isnan(b))) return 0.0;
    if (std::isnan(a) || std::isnan(b)) return INFINITY;
    if (std::fabs(a) < 1e-300 && std::fabs(b) < 1e-300) return 0.0;
    return std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b));
}

struct worst_case {
    double difference = 0.0;
    std::string where;
    void note(double d, const std::string& tree, const std::string& what) {
        if (d > difference) {
            difference = d;
            where = what + " of " + tree;
        }
    }
};

std::string letters(const std::vector<std::uint8_t>& column) {
    std::string text;
    for (std::uint8_t s : column) text += "ACGT-"[s];
    return text;
}

// Which scorer the prune engine is checked against: the reference itself,
// or the enumerate engine, which gives the reference's bits much faster.
enum class oracle { reference, enumerate };

// Scores every column of the tree with the prune engine and the oracle and
// checks them against each other.
void compare_all_columns(const std::string& tree, const std::vector<double>& bg,
                         oracle against, worst_case& worst) {
    auto model = quiet(tree);
    const prune_engine engine(*model, bg);
    auto scorer = engine.make_scorer();
    const enumerate_engine fast(*model, bg);
    auto fast_scorer = fast.make_scorer();
    for (const auto& column : all_columns(model->leafcount)) {
        double back, fore, ref_back, ref_fore;
        scorer->score(column.data(), back, fore);
        if (against == oracle::reference)
            reference_column(*model, column, bg, ref_back, ref_fore);
        else
            fast_scorer->score(column.data(), ref_back, ref_fore);
        const double db = disagreement(back, ref_back);
        const double df = disagreement(fore, ref_fore);
        const double dr = disagreement(fore / back, ref_fore / ref_back);
        std::ostringstream what;
        what << "column " << letters(column) << ", bg " << bg[0] << " " << bg[1]
             << " " << bg[2] << " " << bg[3];
        worst.note(db, tree, "back, " + what.str());
        worst.note(df, tree, "fore, " + what.str());
        worst.note(dr, tree, "ratio, " + what.str());
        ASSERT_TRUE(db <= 1e-12 && df <= 1e-12 && dr <= 1e-12)
            << testing::describe_case(tree, bg) << ", column "
            << letters(column) << ": back " << back << " vs " << ref_back
            << ", fore " << fore << " vs " << ref_fore;
    }
}

struct tree_batch {
    int trees, leaves, max_children, max_internal;
    unsigned seed;
    oracle against;
    // Half a minute in an optimised build: too slow under the sanitizers,
    // which the other batches cover.
    bool heavy = false;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

class PruneAgreement : public ::testing::TestWithParam<tree_batch> {};

TEST_P(PruneAgreement, AgreesWithTheReferenceOnEveryColumnOfRandomTrees) {
    const tree_batch b = GetParam();
    if (b.heavy && sanitized) GTEST_SKIP() << "too slow under the sanitizers";
    testing::random_trees random(b.seed);
    worst_case worst;
    for (int t = 0; t < b.trees; ++t) {
        testing::random_tree_shape shape;
        shape.leaves = b.leaves;
        shape.max_children = b.max_children;
        shape.max_internal = b.max_internal;
        const std::string tree = random.tree(shape);
        compare_all_columns(tree, random.background(), b.against, worst);
        if (HasFatalFailure()) return;
    }
    // Every column is held to 1e-12 above; the worst of a batch was
    // 3.2e-14 when this was written, and a bound a few times that catches
    // a loss of precision long before it reaches the promise.
    EXPECT_LE(worst.difference, 2e-13) << worst.where;
}

// Mostly small trees; the larger ones are kept bushy, since the oracles'
// cost grows fourfold with every internal node. Binary (2 children at
// most), multifurcating, and single-child nodes throughout.
INSTANTIATE_TEST_SUITE_P(
    RandomTrees, PruneAgreement,
    ::testing::Values(
        // Against the reference itself, on trees it scores quickly.
        tree_batch{40, 1, 2, 3, 1, oracle::reference},
        tree_batch{60, 2, 3, 4, 2, oracle::reference},
        tree_batch{60, 3, 2, 4, 3, oracle::reference},
        tree_batch{60, 3, 3, 4, 4, oracle::reference},
        tree_batch{30, 4, 3, 3, 5, oracle::reference},
        // Against the enumerate engine, which has the reference's bits.
        tree_batch{50, 4, 2, 5, 6, oracle::enumerate},
        tree_batch{50, 4, 4, 5, 7, oracle::enumerate},
        tree_batch{20, 5, 2, 5, 8, oracle::enumerate},
        tree_batch{30, 5, 3, 5, 9, oracle::enumerate},
        tree_batch{8, 6, 3, 4, 10, oracle::enumerate},
        tree_batch{8, 6, 6, 4, 11, oracle::enumerate},
        tree_batch{1, 7, 4, 4, 12, oracle::enumerate},
        tree_batch{2, 7, 5, 3, 15, oracle::enumerate},
        tree_batch{2, 7, 7, 3, 13, oracle::enumerate},
        tree_batch{1, 7, 2, 6, 14, oracle::enumerate, true}),
    [](const ::testing::TestParamInfo<tree_batch>& test_info) {
        const tree_batch& b = test_info.param;
        return std::to_string(b.trees) + "Trees" + std::to_string(b.leaves) +
               "Leaves" + std::to_string(b.max_children) + "Children" +
               std::to_string(b.max_internal) + "Internal" +
               (b.against == oracle::reference ? "Reference" : "Enumerate");
    });

// Scores the given columns, in the given order, with one scorer.
std::vector<std::pair<double, double>> score_all(
    column_scorer& scorer,
    const std::vector<std::vector<std::uint8_t>>& columns) {
    std::vector<std::pair<double, double>> result;
    for (const auto& column : columns) {
        double back, fore;
        scorer.score(column.data(), back, fore);
        result.emplace_back(back, fore);
    }
    return result;
}

const char* const cache_trees[] = {
    "((A:0.1,B:0.2):0.3,(C:0.05,(D:0.4,E:0.01):0.2):0.1);",
    "(A:0.3,(B:0.1):0.2,((C:0.2,D:0):0.3,E:0.6,F:0.02):0.15);",
    "((((A:0.1,B:0.2):0.1,C:0.3):0.2,D:0.1):0.05,E:0.2);",
};

TEST(PruneScorer, KeptPartialsGiveTheSameBitsInAnyColumnOrder) {
    const std::vector<double> bg{0.3, 0.15, 0.35, 0.2};
    for (const char* tree : cache_trees) {
        auto model = quiet(tree);
        const prune_engine engine(*model, bg);
        const auto columns = all_columns(model->leafcount);
        const auto in_order = score_all(*engine.make_scorer(), columns);

        std::vector<std::size_t> order(columns.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937_64(7));
        std::vector<std::vector<std::uint8_t>> shuffled;
        for (std::size_t i : order) shuffled.push_back(columns[i]);
        const auto any_order = score_all(*engine.make_scorer(), shuffled);
        for (std::size_t k = 0; k < order.size(); ++k) {
            ASSERT_EQ(any_order[k], in_order[order[k]])
                << tree << " column " << letters(shuffled[k]);
        }
        // A fresh scorer per column keeps nothing at all.
        for (std::size_t i = 0; i < columns.size(); i += 37) {
            const auto alone = score_all(*engine.make_scorer(), {columns[i]});
            ASSERT_EQ(alone[0], in_order[i])
                << tree << " " << letters(columns[i]);
        }
    }
}

TEST(PruneScorer, EveryWildcardCountIntegratesExactly) {
    // Different counts pick different rules; all are exact, so they agree
    // to rounding, and 0 wildcards sizes each rule for its column alone.
    const std::vector<double> bg{0.7, 0.2, 0.45, 0.1};
    for (const char* tree : cache_trees) {
        auto model = quiet(tree);
        const prune_engine engine(*model, bg);
        const auto columns = all_columns(model->leafcount);
        const auto base = score_all(*engine.make_scorer(0), columns);
        for (int wildcards : {1, 2, 3, 5, 40}) {
            const auto other =
                score_all(*engine.make_scorer(wildcards), columns);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                EXPECT_LE(disagreement(other[i].first, base[i].first), 1e-13);
                ASSERT_LE(disagreement(other[i].second, base[i].second), 1e-13)
                    << tree << " wildcards " << wildcards << " column "
                    << letters(columns[i]);
            }
        }
    }
}

TEST(PruneScorer, TheAllGapColumnScoresExactlyOne) {
    auto model = quiet("((A:0.1,B:0.2):0.3,C:0.4);");
    const prune_engine engine(*model, {0.4, 0.3, 0.2, 0.5});
    auto scorer = engine.make_scorer();
    const std::uint8_t gaps[] = {4, 4, 4};
    const std::uint8_t some[] = {0, 4, 2};
    double back = 0, fore = 0;
    scorer->score(some, back, fore);
    scorer->score(gaps, back, fore);
    EXPECT_EQ(back, 1.0);
    EXPECT_EQ(fore, 1.0);
}

TEST(PruneScorer, OnePresentLeafScoresItsBackgroundValue) {
    // The other leaves and their branches drop out. One leaf's foreground
    // is the Dirichlet mean of its state, bg_s over the sum, whatever the
    // sum; its background is bg_s when the values sum to 1.
    auto model = quiet("((A:0.1,B:0.2):0.3,(C:0.4):0.1);");
    for (const std::vector<double>& bg :
         {std::vector<double>{0.4, 0.3, 0.2, 0.1},
          std::vector<double>{0.4, 0.3, 0.2, 0.6}}) {
        const double total = ((bg[0] + bg[1]) + bg[2]) + bg[3];
        const prune_engine engine(*model, bg);
        auto scorer = engine.make_scorer();
        for (int s = 0; s < 4; ++s)
            for (int at = 0; at < 3; ++at) {
                std::uint8_t column[] = {4, 4, 4};
                column[at] = static_cast<std::uint8_t>(s);
                double back, fore;
                scorer->score(column, back, fore);
                if (total == 1.0) {
                    EXPECT_NEAR(back, bg[s], 1e-16);
                }
                EXPECT_NEAR(fore, bg[s] / total, 1e-15);
            }
    }
}

TEST(PruneEngine, RefusesBackgroundValuesThatAreNoDirichletParameters) {
    auto model = quiet("(A:0.5,B:0.5);");
    struct refusal {
        std::vector<double> bg;
        const char* names;
    };
    const refusal refusals[] = {
        {{0.25, 0.25, 0.0, 0.5}, "for G is 0;"},
        {{-0.1, 0.25, 0.25, 0.5}, "for A is -0.1;"},
        {{0.25, -0.0, 0.25, 0.5}, "for C is -0;"},
        {{0.25, 0.25, 0.25, std::nan("")}, "for T is nan;"},
        {{0.25, INFINITY, 0.25, 0.5}, "for C is inf;"},
    };
    for (const refusal& r : refusals) {
        try {
            prune_engine engine(*model, r.bg);
            ADD_FAILURE() << "accepted " << r.names;
        } catch (const background_error& e) {
            EXPECT_NE(std::string(e.what()).find(r.names), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("positive"),
                      std::string::npos);
        }
    }
    EXPECT_NO_THROW(prune_engine(*model, {1e-300, 2.0, 0.25, 7.0}));
}

TEST(PruneEngine, WritesTheSameReportOnAnyNumberOfThreads) {
    // A scorer per thread, each keeping its own partials, and runs of
    // columns handed out in any interleaving: the bytes do not change, and
    // the lines are the reference's lines in form and order.
    auto model = quiet("((A:0.1,B:0.2):0.05,((C:0.3,D:0):0.2):0.1,E:0.4);");
    const std::vector<double> bg{0.35, 0.15, 0.3, 0.2};
    const prune_engine engine(*model, bg);
    std::ostringstream one;
    write_report(*model, engine, one, 1);
    for (unsigned threads : {2u, 3u, 8u}) {
        std::ostringstream many;
        write_report(*model, engine, many, threads);
        ASSERT_EQ(many.str(), one.str()) << threads << " threads";
    }
    const auto mine = testing::lines(one.str());
    const auto theirs = testing::lines(testing::report(*model, bg));
    ASSERT_EQ(mine.size(), theirs.size());
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const std::size_t tab = theirs[i].find('\t');
        EXPECT_EQ(mine[i].substr(0, tab), theirs[i].substr(0, tab));
    }
}

}  // namespace
}  // namespace runzelk
