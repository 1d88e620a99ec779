// The quadrature's rules sized from each column's changes, on the trees of
// real alignments (100 to 600 leaves), against the mathematics: the exact
// cluster count where it is quick (columns of up to three states), and the
// quadrature exact for the column's degree, point by point in long double,
// on diverse columns. The sized rules' own check is not the oracle here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engines/prune/prune_engine.h"
#include "engines/prune/quadrature_scorer.h"
#include "runzelk/ravezozo.h"
#include "support/evolved_column.h"
#include "support/exact_oracle.h"
#include "support/model_fixture.h"
#include "support/quadrature_oracle.h"
#include "support/random_tree.h"

namespace runzelk {
namespace {

using column = std::vector<std::uint8_t>;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// The published trees, or a coalescent tree of `leaves` leaves with mean
// branch length `mean_length` (0.05: a mammalian alignment's).
testing::quiet_ptr big_tree(const std::string& name, int leaves, unsigned seed,
                            double mean_length = 0.05) {
    if (!name.empty())
        return testing::quiet(
            read_tree_file(std::string(FIXTURES_DIR) + "/" + name));
    testing::random_trees random(seed);
    return testing::quiet(random.coalescent(leaves, mean_length));
}

const std::vector<double> ordinary{0.3, 0.2, 0.2, 0.3};
// Skewed: one base rare, one common, not adding up to 1.
const std::vector<double> skewed{0.02, 0.9, 0.3, 0.08};

// An evolved column folded onto fewer states, keeping the phylogeny's
// structure: every base read as A (one state), C and T as A and G (two),
// or T as G (three).
column folded(column c, int states) {
    for (std::uint8_t& s : c) {
        if (s == 4) continue;
        if (states == 1) s = 0;
        if (states <= 2 && s == 1) s = 0;
        if (states <= 3 && s == 3) s = 2;
    }
    return c;
}

double relative(const scaled& got, long double want) {
    const long double value = std::ldexp(static_cast<long double>(got.mantissa),
                                         static_cast<int>(got.exponent));
    return static_cast<double>(std::fabs(value - want) / want);
}

long double to_long_double(const scaled& v) {
    return std::ldexp(static_cast<long double>(v.mantissa),
                      static_cast<int>(v.exponent));
}

// The points of the smallest rule exact for the degree of column `c`
// (state k of degree at most its count) in any stick-breaking order or
// split into pairs, the background included.
std::size_t smallest_exact_rule(const column& c) {
    int count[4] = {0, 0, 0, 0};
    for (const std::uint8_t s : c)
        if (s < 4) ++count[s];
    const auto q = [](int degree) { return std::size_t(degree / 2 + 1); };
    const int all = count[0] + count[1] + count[2] + count[3];
    std::size_t least = SIZE_MAX;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            if (a == b) continue;
            const int last = all - count[a] - count[b];
            least = std::min(least, 1 + q(all) * q(all - count[a]) * q(last));
            least =
                std::min(least, 1 + q(all) * q(count[a] + count[b]) * q(last));
        }
    return least;
}

struct exact_case {
    const char* tree;  // a fixture, or "" for a coalescent tree
    int leaves;
    int states;  // 1 to 3: folded evolved columns; 4: as evolved
    double missing;
    const std::vector<double>* bg;
    int columns;
};

class SizedRulesExact : public ::testing::TestWithParam<exact_case> {};

TEST_P(SizedRulesExact, AgreeWithTheExactClusterCount) {
    const exact_case e = GetParam();
    // The oracle's polynomials take it seconds a column on 600 leaves.
    if (sanitized && e.leaves >= 600)
        GTEST_SKIP() << "too slow under the sanitizers";
    const auto model = big_tree(e.tree, e.leaves, 7);
    const prune_engine engine(*model, *e.bg);
    quadrature_scorer scorer(engine, 1);
    std::mt19937_64 rng(static_cast<unsigned>(e.leaves * 10 + e.states));
    for (int k = 0; k < (sanitized ? 1 : e.columns); ++k) {
        const column c =
            folded(testing::evolved(*model, *e.bg, rng, e.missing), e.states);
        const testing::oracle_column want =
            testing::exact_column(*model, c, *e.bg);
        scaled back, fore;
        scorer.score_scaled(c.data(), back, fore);
        EXPECT_LT(testing::relative_error(back, want.back), 1e-12)
            << "column " << k;
        EXPECT_LT(testing::relative_error(fore, want.fore), 1e-12)
            << "column " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, SizedRulesExact,
    ::testing::Values(exact_case{"vertebrates-100.nh", 0, 4, 0.3, &ordinary, 8},
                      exact_case{"vertebrates-100.nh", 0, 3, 0.3, &ordinary, 6},
                      exact_case{"vertebrates-100.nh", 0, 2, 0.3, &skewed, 6},
                      exact_case{"mammals-241.nh", 0, 3, 0.3, &skewed, 4},
                      exact_case{"", 241, 2, 0.3, &ordinary, 4},
                      exact_case{"", 600, 1, 0.3, &ordinary, 2},
                      exact_case{"", 600, 2, 0.7, &skewed, 1},
                      exact_case{"", 600, 3, 0.8, &ordinary, 1}),
    [](const ::testing::TestParamInfo<exact_case>& test_info) {
        const exact_case& e = test_info.param;
        return std::string(e.leaves ? "Coalescent" + std::to_string(e.leaves)
                           : e.tree[0] == 'v' ? "Vertebrates"
                                              : "Mammals") +
               std::to_string(e.states) + "States" +
               (e.bg == &ordinary ? "Ordinary" : "Skewed");
    });

// A prior of another strength, Dirichlet(C * bg), in one engine: the
// background likelihood is the exact one at bg, the foreground the exact
// one under the prior, by quadrature and by counting clusters.
struct prior_case {
    const char* tree;
    int states;
    double strength;
    const std::vector<double>* bg;
    prune_method method;
};

class SizedRulesPrior : public ::testing::TestWithParam<prior_case> {};

TEST_P(SizedRulesPrior, BackgroundAtBgForegroundUnderThePrior) {
    const prior_case p = GetParam();
    const auto model = big_tree(p.tree, 0, 7);
    std::vector<double> alpha = *p.bg;
    for (double& v : alpha) v *= p.strength;
    const prune_engine engine(*model, *p.bg, alpha);
    const std::unique_ptr<column_scorer> scorer =
        engine.make_scorer(1, p.method);
    std::mt19937_64 rng(static_cast<unsigned>(p.states * 100 + p.strength));
    for (int k = 0; k < (sanitized ? 1 : 4); ++k) {
        column c = folded(testing::evolved(*model, *p.bg, rng, 0.3), p.states);
        if (k == 0)  // one leaf present
            for (std::size_t j = 1; j < c.size(); ++j) c[j] = 4;
        const testing::oracle_column at_bg =
            testing::exact_column(*model, c, *p.bg);
        const testing::oracle_column at_alpha =
            testing::exact_column(*model, c, alpha);
        scaled back, fore;
        scorer->score_scaled(c.data(), back, fore);
        EXPECT_LT(testing::relative_error(back, at_bg.back), 1e-12)
            << "column " << k;
        EXPECT_LT(testing::relative_error(fore, at_alpha.fore), 1e-12)
            << "column " << k;
        if (k > 0) {  // E[pi_x] is the same at every strength
            EXPECT_GT(testing::relative_error(fore, at_bg.fore), 1e-6)
                << "column " << k << ": the prior's strength was not used";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Strengths, SizedRulesPrior,
    ::testing::Values(
        prior_case{"vertebrates-100.nh", 3, 4.0, &ordinary,
                   prune_method::choose},
        prior_case{"vertebrates-100.nh", 2, 0.35, &skewed,
                   prune_method::choose},
        prior_case{"mammals-241.nh", 2, 0.35, &ordinary, prune_method::choose},
        prior_case{"vertebrates-100.nh", 2, 4.0, &skewed, prune_method::exact}),
    [](const ::testing::TestParamInfo<prior_case>& test_info) {
        const prior_case& p = test_info.param;
        return std::string(p.tree[0] == 'v' ? "Vertebrates" : "Mammals") +
               std::to_string(p.states) + "States" +
               (p.strength > 1 ? "Strong" : "Weak") +
               (p.method == prune_method::exact ? "Counted" : "Chosen");
    });

struct diverse_case {
    int leaves;
    double missing;
    const std::vector<double>* bg;
    int columns;
};

class SizedRulesDiverse : public ::testing::TestWithParam<diverse_case> {};

// Columns of all four bases as evolved on the tree; on 600 leaves more of
// them missing, so that the long-double oracle's exact rule stays within
// seconds. From 241 leaves on, each column must have taken a rule smaller
// than the exact one, or the test would not test the sizing (on 100
// leaves most exact rules are small enough to keep).
TEST_P(SizedRulesDiverse, AgreeWithTheExactDegreeInLongDouble) {
    if (sanitized) GTEST_SKIP() << "too slow under the sanitizers";
    const diverse_case d = GetParam();
    const auto model = big_tree("", d.leaves, 11);
    const prune_engine engine(*model, *d.bg);
    quadrature_scorer scorer(engine, 1);
    std::mt19937_64 rng(static_cast<unsigned>(d.leaves));
    for (int k = 0; k < d.columns; ++k) {
        const column c = testing::evolved(*model, *d.bg, rng, d.missing);
        int count[4] = {0, 0, 0, 0};
        for (std::uint8_t s : c)
            if (s < 4) ++count[s];
        const testing::likelihoods want = testing::oracle(engine, c);
        scaled back, fore;
        scorer.score_scaled(c.data(), back, fore);
        EXPECT_LT(relative(back, want.back), 1e-12) << "column " << k;
        EXPECT_LT(relative(fore, want.fore), 1e-12)
            << "column " << k << ": " << count[0] << "/" << count[1] << "/"
            << count[2] << "/" << count[3];
        if (d.leaves >= 241) {
            EXPECT_LT(scorer.points(), want.points) << "column " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, SizedRulesDiverse,
    ::testing::Values(diverse_case{100, 0.3, &ordinary, 12},
                      diverse_case{241, 0.3, &ordinary, 10},
                      diverse_case{241, 0.3, &skewed, 6},
                      diverse_case{600, 0.6, &ordinary, 1},
                      diverse_case{600, 0.6, &skewed, 3}),
    [](const ::testing::TestParamInfo<diverse_case>& test_info) {
        return std::to_string(test_info.param.leaves) + "Leaves" +
               (test_info.param.bg == &ordinary ? "Ordinary" : "Skewed");
    });

// Random states: hundreds of clusters. On a tree of mammal-like branches
// some columns defeat the sized pairs, which climb until the rule exact
// for the degree decides. On one whose every branch all but surely draws
// afresh, the cluster floors come close to the degree and the shifted
// pairs agree on few points. Either way the result agrees with the
// exact-degree scorer's to rounding, and where the exact rule decided, the
// scorer's last rule has at least the points of the smallest exact rule in
// any coordinates.
TEST(SizedRules, FallBackToTheExactRuleWhereTheCheckFails) {
    struct case_t {
        double mean_length;
        int decided_at_least;  // of the six columns
    };
    for (const case_t& t : {case_t{0.05, 1}, case_t{1.0, 0}}) {
        const auto model = big_tree("", 100, 3, t.mean_length);
        const prune_engine engine(*model, ordinary);
        quadrature_scorer sized(engine, 1);
        quadrature_scorer exact(engine, 1,
                                quadrature_scorer::default_kept_bytes,
                                quad_kernel_for(chosen_instruction_set()),
                                rule_sizing::exact_degree);
        std::mt19937_64 rng(5);
        int decided = 0;
        for (int k = 0; k < 6; ++k) {
            column c(100);
            for (std::uint8_t& s : c)
                s = static_cast<std::uint8_t>(
                    std::uniform_int_distribution<int>(0, 4)(rng));
            scaled b1, f1, b2, f2;
            sized.score_scaled(c.data(), b1, f1);
            exact.score_scaled(c.data(), b2, f2);
            EXPECT_LT(relative(f1, to_long_double(f2)), 1e-13)
                << "branches " << t.mean_length << ", column " << k;
            decided += sized.points() >= smallest_exact_rule(c);
        }
        EXPECT_GE(decided, t.decided_at_least) << "branches " << t.mean_length;
    }
}

// A column's rule and numbers depend on the column alone, not on the
// columns the scorer met before: the same bits on any thread.
TEST(SizedRules, TheSameBitsWhateverCameBefore) {
    const auto model = big_tree("", 241, 9);
    const prune_engine engine(*model, ordinary);
    std::mt19937_64 rng(9);
    std::vector<column> columns;
    for (int k = 0; k < 4; ++k)
        columns.push_back(testing::evolved(*model, ordinary, rng));
    std::vector<scaled> alone;
    for (const column& c : columns) {
        quadrature_scorer fresh(engine, 1);
        scaled back, fore;
        fresh.score_scaled(c.data(), back, fore);
        alone.push_back(fore);
    }
    quadrature_scorer one(engine, 1);
    for (std::size_t k = columns.size(); k-- > 0;) {
        scaled back, fore;
        one.score_scaled(columns[k].data(), back, fore);
        EXPECT_EQ(fore.mantissa, alone[k].mantissa) << "column " << k;
        EXPECT_EQ(fore.exponent, alone[k].exponent) << "column " << k;
    }
}

}  // namespace
}  // namespace runzelk
