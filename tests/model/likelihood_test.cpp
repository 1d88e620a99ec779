/*
 * Checks the two likelihoods of one fully assigned tree and the tables behind the second.
 * backmodel multiplies the root's background value by one factor per present branch, and sorts the
 * foreground branches into counts of unchanged and changed bases plus a list of ratios. foremodel
 * then takes those tallies and averages over random base frequencies, using gamma tables that
 * build_gamma_tables must have filled beforehand. The small trees keep the expected values
 * computable by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/model_fixture.h"

namespace runzelk {
namespace {

using testing::quiet;
using testing::uniform;

// The root and one leaf below it with retain 0.5.
struct OneBranch : ::testing::Test {
    testing::quiet_ptr model = quiet("(A:0.6931471805599453);");
    ravezozo::node* leaf() { return model->allnodes[1]; }
    state_counts unchanged{0, 0, 0, 0};
    state_counts changed{0, 0, 0, 0};
    state_ratios ratios;
    void SetUp() override {
        // The length is ln 2, but retain is set to 0.5 outright so that the products below are
        // exact in binary and can be compared with EXPECT_EQ.
        leaf()->retain = 0.5;
        model->root->base = 0;
    }
    back_result run(const std::vector<double>& bg = uniform) {
        return backmodel(*model, unchanged, changed, ratios, bg);
    }
};

TEST_F(OneBranch, UnchangedForegroundBranchGoesToTheRatios) {
    leaf()->base = 0;
    leaf()->flag = 1;
    const back_result r = run();
    // An unchanged branch has factor 0.5 + 0.5 * 0.25 = 0.625, and the root adds its 0.25: 0.625 *
    // 0.25 = 0.15625.
    EXPECT_EQ(r.backprob, 0.15625);
    EXPECT_EQ(r.bgpart, 1.0);
    EXPECT_FALSE(r.rigid_change);
    EXPECT_EQ(unchanged, (state_counts{1, 0, 0, 0}));
    EXPECT_EQ(changed, (state_counts{0, 0, 0, 0}));
    // The ratio is retain / (1 - retain) = 0.5 / 0.5, filed under the base that was kept.
    EXPECT_EQ(ratios[0], std::vector<double>{1.0});
}

TEST_F(OneBranch, ChangedForegroundBranchIsCounted) {
    leaf()->base = 1;
    leaf()->flag = 1;
    const back_result r = run();
    // A change has no retain term: 0.5 * 0.25 = 0.125, times the root's 0.25. It is counted under
    // the new base, here index 1, and leaves no ratio.
    EXPECT_EQ(r.backprob, 0.03125);
    EXPECT_EQ(r.bgpart, 1.0);
    EXPECT_EQ(changed, (state_counts{0, 1, 0, 0}));
    EXPECT_EQ(unchanged, (state_counts{0, 0, 0, 0}));
    for (const auto& list : ratios) EXPECT_TRUE(list.empty());
}

TEST_F(OneBranch, BackgroundOnlyBranchGoesToBgpart) {
    leaf()->base = 0;
    leaf()->flag = 0;
    const back_result r = run();
    EXPECT_EQ(r.backprob, 0.15625);
    // With flag 0 the factor 0.625 goes to bgpart as well as to backprob, and the tallies for
    // foremodel stay empty.
    EXPECT_EQ(r.bgpart, 0.625);
    EXPECT_EQ(unchanged, (state_counts{0, 0, 0, 0}));
    EXPECT_TRUE(ratios[0].empty());
}

TEST_F(OneBranch, AbsentBranchTakesNoPart) {
    leaf()->base = 4;
    leaf()->flag = flag_absent;
    const back_result r = run();
    // What remains is the root's 0.25, since an absent branch contributes a factor of 1.
    EXPECT_EQ(r.backprob, 0.25);
    EXPECT_EQ(r.bgpart, 1.0);
    EXPECT_EQ(unchanged, (state_counts{0, 0, 0, 0}));
    EXPECT_EQ(changed, (state_counts{0, 0, 0, 0}));
}

TEST(Backmodel, ParentInGapStateMakesAChangedBranch) {
    auto model = quiet("((A:1):1);");
    ravezozo::node* group = model->allnodes[1];
    ravezozo::node* leaf = model->allnodes[2];
    model->root->base = 0;
    group->base = 4;
    group->flag = flag_absent;
    leaf->base = 2;
    leaf->flag = 1;
    leaf->retain = 0.5;
    state_counts u{0, 0, 0, 0}, c{0, 0, 0, 0};
    state_ratios r;
    const back_result b = backmodel(*model, u, c, r, {0.1, 0.2, 0.3, 0.4});
    // The absent group adds no factor. Its child has base 2 under a parent in state 4, which
    // counts as a change: 0.5 * 0.3, then the root's 0.1. The brackets matter, because the
    // comparison is exact and rounding depends on the order of the products.
    EXPECT_EQ(b.backprob, (0.5 * 0.3) * 0.1);
    EXPECT_EQ(c, (state_counts{0, 0, 1, 0}));
}

TEST_F(OneBranch, TallyAccumulatesWhenNotCleared) {
    leaf()->base = 0;
    leaf()->flag = 1;
    run();
    // backmodel adds to the tallies it is given, so a caller that scores a new assignment has to
    // empty them first.
    run();
    EXPECT_EQ(unchanged, (state_counts{2, 0, 0, 0}));
    EXPECT_EQ(ratios[0], (std::vector<double>{1.0, 1.0}));
}

TEST_F(OneBranch, ZeroLengthForegroundBranch) {
    // With retain 1 the ratio would be 1 / 0, so the branch must stay out of the tallies. An
    // unchanged base is then certain, and a changed one is impossible, which rigid_change reports.
    leaf()->retain = 1.0;
    leaf()->flag = 1;
    leaf()->base = 0;
    back_result r = run();
    EXPECT_EQ(r.backprob, 0.25);  // factor exactly 1
    EXPECT_FALSE(r.rigid_change);
    EXPECT_EQ(unchanged, (state_counts{0, 0, 0, 0}));
    EXPECT_TRUE(ratios[0].empty());
    leaf()->base = 3;
    r = run();
    EXPECT_EQ(r.backprob, 0.0);
    EXPECT_TRUE(r.rigid_change);
    EXPECT_EQ(changed, (state_counts{0, 0, 0, 0}));
}

TEST(Backmodel, RootAloneGivesItsBackground) {
    auto model = quiet("(A:1);");
    model->allnodes[1]->flag = flag_absent;
    model->root->base = 2;
    state_counts u{0, 0, 0, 0}, c{0, 0, 0, 0};
    state_ratios r;
    const back_result b = backmodel(*model, u, c, r, {0.1, 0.2, 0.3, 0.4});
    EXPECT_EQ(b.backprob, 0.3);
    EXPECT_EQ(b.bgpart, 1.0);
}

TEST(Backmodel, RatiosAppendInNodeOrder) {
    auto model = quiet("((A:1,B:2):3,C:4);");
    for (ravezozo::node* n : model->allnodes) {
        n->base = 1;
        n->flag = 1;
    }
    state_counts u{0, 0, 0, 0}, c{0, 0, 0, 0};
    state_ratios r;
    backmodel(*model, u, c, r, uniform);
    ASSERT_EQ(r[1].size(), 4u);
    const auto& all = model->allnodes;
    // Entry k belongs to allnodes[k + 1] because the root has no branch above it.
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(r[1][k], all[k + 1]->retain / (1.0 - all[k + 1]->retain));
    EXPECT_EQ(u, (state_counts{0, 4, 0, 0}));
}

TEST(Getcoeff, ExpandsProductsOfLinearFactors) {
    auto model = quiet("(A:1);");
    using v = std::vector<double>;
    EXPECT_EQ(getcoeff({}), v{});
    EXPECT_EQ(getcoeff({2.0}), (v{2.0, 1.0}));
    // The result holds the coefficients of (x + 2)(x + 3) = 6 + 5x + x^2, lowest power first. No
    // factors at all give an empty list, not {1}.
    EXPECT_EQ(getcoeff({2.0, 3.0}), (v{6.0, 5.0, 1.0}));
    EXPECT_EQ(getcoeff({1.0, 2.0, 3.0}), (v{6.0, 11.0, 6.0, 1.0}));
    const v inf = getcoeff({std::numeric_limits<double>::infinity()});
    ASSERT_EQ(inf.size(), 2u);
    EXPECT_TRUE(std::isinf(inf[0]));
    // An infinite ratio spoils even the leading coefficient, which is why backmodel must not list
    // a branch whose retain is 1.
    EXPECT_TRUE(std::isnan(inf[1]));
}

struct Foreground : ::testing::Test {
    testing::quiet_ptr model = quiet("(A:1);");
    state_counts unchanged{0, 0, 0, 0};
    state_counts changed{0, 0, 0, 0};
    state_ratios ratios;
    void SetUp() override {
        // foremodel reads these tables, so they have to be built before the first call and rebuilt
        // when the background changes.
        build_gamma_tables(*model, uniform);
        model->root->base = 0;
    }
};

TEST_F(Foreground, EmptyTallyGivesTheRootsShare) {
    for (int s = 0; s < 4; ++s) {
        model->root->base = s;
        EXPECT_NEAR(foremodel(*model, unchanged, changed, ratios), 0.25, 1e-15);
    }
    // The background values act as Dirichlet parameters and need not sum to 1: base 2 has the
    // expected share 3 / 10.
    build_gamma_tables(*model, {1.0, 2.0, 3.0, 4.0});
    model->root->base = 2;
    EXPECT_NEAR(foremodel(*model, unchanged, changed, ratios), 0.3, 1e-15);
}

TEST_F(Foreground, OneUnchangedBranchIsTheExpectationOfPiTimesPiPlusRatio) {
    unchanged = {1, 0, 0, 0};
    ratios[0] = {1.0};
    // With parameters 0.25 that sum to 1, E[p * p] is 0.25 * 1.25 / (1 * 2) = 0.15625. Adding
    // ratio 1 times E[p] = 0.25 gives 0.40625.
    EXPECT_NEAR(foremodel(*model, unchanged, changed, ratios), 0.40625, 1e-15);
}

TEST_F(Foreground, OneChangedBranch) {
    changed = {0, 1, 0, 0};
    // The root has base 0 and the change leads to base 1: the expected product of two different
    // shares is 0.25 * 0.25 / (1 * 2) = 0.03125.
    EXPECT_NEAR(foremodel(*model, unchanged, changed, ratios), 0.03125, 1e-16);
}

TEST(GammaTables, HoldGammaValuesUpToTheReach) {
    auto model = quiet("(A:1);");
    build_gamma_tables(*model, uniform);
    ASSERT_EQ(model->gammatotal.size(), 5u);
    // gammatotal[j] is gamma(sum + j). The uniform values sum to 1, so the entries are j
    // factorial.
    const double factorials[] = {1, 1, 2, 6, 24};
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(model->gammatotal[j], factorials[j], 1e-12 * factorials[j]);
    ASSERT_EQ(model->gammabase.size(), 4u);
    for (const auto& row : model->gammabase) {
        ASSERT_EQ(row.size(), 5u);
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(row[j], std::exp(std::lgamma(0.25 + j)));
    }
    // A second build replaces every entry.
    build_gamma_tables(*model, {1, 1, 1, 1});
    ASSERT_EQ(model->gammatotal.size(), 5u);
    // The sum is now 4, so entry 0 is gamma(4) = 6, and gammabase[3][2] is gamma(1 + 2) = 2.
    EXPECT_NEAR(model->gammatotal[0], 6.0, 1e-12);
    EXPECT_EQ(model->gammabase[3].size(), 5u);
    EXPECT_NEAR(model->gammabase[3][2], 2.0, 1e-12);
}

TEST(GammaTables, ReachCoversSingleChildChains) {
    struct test_case {
        const char* text;
        std::int32_t reach;
    };
    // The reach is the larger of 2 * leaves + 2 and branches + 1. In the last case one leaf gives
    // 4 but eight branches give 9, so a bound from the leaves alone would leave the tables too
    // short.
    const test_case cases[] = {
        {"(A:1);", 4},                      // 2 * 1 + 2
        {"((A:1,B:1):1,C:1);", 8},          // 2 * 3 + 2
        {"(((((A:1):1):1):1):1,B:1);", 7},  // 6 branches + 1
        {"((((((((A:1):1):1):1):1):1):1):1);", 9},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.text);
        auto model = quiet(c.text);
        EXPECT_EQ(gamma_reach(*model), c.reach);
        build_gamma_tables(*model, uniform);
        EXPECT_EQ(model->gammatotal.size(), std::size_t(c.reach) + 1);
    }
}

}  // namespace
}  // namespace runzelk
