// The coordinates' rules under shifts: the grid the shifts are taken down
// to, and that a rule asked for with any shift is exact for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "engines/prune/prune_engine.h"
#include "support/beta_rule_oracle.h"

namespace runzelk {
namespace {

TEST(StickRules, TakeEachShiftDownToTheGrid) {
    int last = -1;
    for (int shift = 0; shift <= 5000; ++shift) {
        const int level = stick_rules::level_of(shift);
        const int taken = stick_rules::shift_at(level);
        ASSERT_LE(taken, shift);
        // Four steps an octave: a fifth of the shift at most is lost.
        ASSERT_GE(5 * taken, 4 * shift) << shift;
        ASSERT_GE(level, last) << shift;
        ASSERT_EQ(stick_rules::level_of(taken), level) << shift;
        last = level;
    }
    EXPECT_EQ(stick_rules::shift_at(stick_rules::level_of(7)), 7);
    EXPECT_EQ(stick_rules::shift_at(stick_rules::level_of(19)), 16);
}

using testing::beta_moment;

// The first coordinate's rule for shifts off the grid and beyond the
// largest kept is the rule of the grid point below: exact for what
// vanishes as far as the shift asked for, up to the degree the shift lost
// short of 2q - 1. Shifts that take the same grid point share one rule.
TEST(StickRules, AreExactForTheShiftAskedFor) {
    const std::vector<double> bg{0.3, 0.2, 0.2, 0.3};
    const stick_rules rules(bg, 12, 100);
    const int q = 6;
    for (const rule_shift shift :
         {rule_shift{1, 19}, rule_shift{0, 9}, rule_shift{3, 100}}) {
        const beta_rule& rule = rules.first(0, q, shift);
        const int lost =
            shift.t -
            std::min(stick_rules::shift_at(stick_rules::level_of(shift.t)),
                     100);
        ASSERT_LE(lost, 2 * q - 2) << shift.t;
        for (int j = 0; j <= 2 * q - 1 - lost; ++j) {
            const int k = 2 * q - 1 - lost - j;
            double sum = 0.0;
            for (int i = 0; i < q; ++i)
                sum += rule.weights[i] * std::pow(rule.nodes[i], shift.s + j) *
                       std::pow(rule.complements[i], shift.t + k);
            EXPECT_NEAR(sum / beta_moment(0.3, 0.7, shift.s + j, shift.t + k),
                        1.0, 5e-14)
                << shift.s << "/" << shift.t << " moment " << j;
        }
    }
    EXPECT_EQ(&rules.first(0, q, {1, 19}), &rules.first(0, q, {1, 17}));
    EXPECT_NE(&rules.first(0, q, {1, 19}), &rules.first(0, q, {1, 20}));
    EXPECT_EQ(&rules.first(0, q, {3, 130}), &rules.first(0, q, {3, 100}));
    EXPECT_THROW(rules.first(0, 13), std::out_of_range);
}

// Shifts as big as a 600-leaf star's, on a skewed background: the weights
// stay positive normal doubles and the moments exact. Shifts whose weights
// would leave the doubles' range take smaller ones.
TEST(StickRules, KeepBigShiftsOnSkewedBackgroundsExact) {
    const std::vector<double> bg{0.001, 0.6, 0.299, 0.1};
    const stick_rules rules(bg, 12, 600);
    const int q = 12;
    struct shifted {
        int first;
        rule_shift shift;
        double a, b;
    };
    const stick_rules huge(bg, 12, 40000);
    for (const rule_shift shift :
         {rule_shift{1, 40000}, rule_shift{20000, 20000}})
        for (const double w : huge.first(0, q, shift).weights)
            ASSERT_TRUE(std::isnormal(w)) << shift.t;
    for (const shifted& c :
         {shifted{0, {1, 512}, 0.001, 0.999}, shifted{1, {256, 320}, 0.6, 0.4},
          shifted{3, {96, 448}, 0.1, 0.9}}) {
        const beta_rule& rule = rules.first(c.first, q, c.shift);
        for (const double w : rule.weights) {
            ASSERT_TRUE(std::isnormal(w)) << c.shift.s << "/" << c.shift.t;
            ASSERT_GT(w, 0.0);
        }
        for (int j = 0; j <= 2 * q - 1; j += 3) {
            const int k = 2 * q - 1 - j;
            long double sum = 0.0L;
            for (int i = 0; i < q; ++i)
                sum += rule.weights[i] *
                       std::pow(static_cast<long double>(rule.nodes[i]),
                                c.shift.s + j) *
                       std::pow(static_cast<long double>(rule.complements[i]),
                                c.shift.t + k);
            const long double want = beta_moment<long double>(
                c.a, c.b, c.shift.s + j, c.shift.t + k);
            EXPECT_NEAR(static_cast<double>(sum / want), 1.0, 1e-13)
                << c.shift.s << "/" << c.shift.t << " moment " << j;
        }
    }
}

}  // namespace
}  // namespace runzelk
