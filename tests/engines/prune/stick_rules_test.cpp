// The coordinates' rules under shifts: the grid the shifts are taken down
// to, and that a rule asked for with any shift is exact for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "engines/prune/prune_engine.h"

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

// E[v^j (1 - v)^k] under Beta(a, b), as a product of ratios.
double beta_moment(double a, double b, int j, int k) {
    double m = 1.0;
    for (int i = 0; i < j; ++i) m *= (a + i) / (a + b + i);
    for (int i = 0; i < k; ++i) m *= (b + i) / (a + b + j + i);
    return m;
}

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

}  // namespace
}  // namespace runzelk
