#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "numerics/gauss_jacobi.h"
#include "support/beta_rule_oracle.h"

namespace runzelk {
namespace {

using testing::beta_moment;

struct beta_case {
    double a, b;
};

// The q-point rule for Beta(a, b) against every moment v^j (1 - v)^k of
// degree up to 2q - 1, to a relative `tolerance`.
void expect_moments(const beta_rule& rule, const beta_case& c, int q,
                    double tolerance) {
    for (int j = 0; j <= 2 * q - 1; ++j)
        for (int k = 0; j + k <= 2 * q - 1; ++k) {
            double sum = 0.0;
            for (int i = 0; i < q; ++i)
                sum += rule.weights[i] * std::pow(rule.nodes[i], j) *
                       std::pow(rule.complements[i], k);
            EXPECT_NEAR(sum / beta_moment(c.a, c.b, j, k), 1.0, tolerance)
                << "Beta(" << c.a << ", " << c.b << "), q = " << q
                << ", moment v^" << j << " (1-v)^" << k;
        }
}

// Sums to 1 (the cancelled first coefficient), to 2 (the cancelled mean
// term), tiny and lopsided parameters, and plain ones.
const beta_case cases[] = {{0.3, 0.7},   {0.25, 0.75}, {0.1, 0.9},  {1.0, 1.0},
                           {0.5, 1.5},   {0.02, 0.9},  {3.5, 0.05}, {2.0, 5.0},
                           {0.05, 0.05}, {7.25, 0.6},  {0.4, 0.35}};

TEST(BetaRule, IntegratesEveryMomentUpToItsDegreeExactly) {
    for (const beta_case& c : cases)
        for (int q = 1; q <= 9; ++q) {
            const beta_rule rule = make_beta_rule(c.a, c.b, q);
            ASSERT_EQ(rule.nodes.size(), static_cast<std::size_t>(q));
            expect_moments(rule, c, q, 5e-14);
        }
}

// A rule shifted by s and t integrates v^(s + j) (1 - v)^(t + k) against
// Beta(a, b) exactly for j + k up to 2q - 1, the integrand's own degree
// past the shift; shifts below 0 are refused.
TEST(BetaRule, ShiftedIntegratesWhatVanishesAtTheEndsExactly) {
    struct shift {
        int s, t;
    };
    for (const beta_case& c : cases)
        for (const shift sh :
             {shift{1, 0}, shift{0, 2}, shift{1, 1}, shift{2, 2}, shift{1, 3},
              shift{3, 0}, shift{1, 40}, shift{16, 12}, shift{1, 320}})
            for (int q = 1; q <= 7; ++q) {
                const beta_rule rule =
                    make_shifted_beta_rule(c.a, c.b, sh.s, sh.t, q);
                ASSERT_EQ(rule.nodes.size(), static_cast<std::size_t>(q));
                for (int j = 0; j <= 2 * q - 1; ++j)
                    for (int k = 0; j + k <= 2 * q - 1; ++k) {
                        double sum = 0.0;
                        for (int i = 0; i < q; ++i)
                            sum += rule.weights[i] *
                                   std::pow(rule.nodes[i], sh.s + j) *
                                   std::pow(rule.complements[i], sh.t + k);
                        const double want =
                            beta_moment(c.a, c.b, sh.s + j, sh.t + k);
                        EXPECT_NEAR(sum / want, 1.0, 5e-14)
                            << "Beta(" << c.a << ", " << c.b << ") shifted "
                            << sh.s << "/" << sh.t << ", q = " << q
                            << ", moment v^" << sh.s + j << " (1-v)^"
                            << sh.t + k;
                    }
            }
    EXPECT_THROW(make_shifted_beta_rule(0.3, 0.7, -1, 0, 3),
                 std::invalid_argument);
}

TEST(BetaRule, KeepsItsPrecisionForTinyParameters) {
    // Tiny background values put nodes within 1e-6 of the ends; the
    // recurrence must not lose the parameters against the integers.
    // Nodes to 20 digits from a 60-digit computation of the same rule.
    const beta_rule rule = make_beta_rule(1e-5, 3e-5, 4);
    EXPECT_NEAR(rule.nodes[0] / 8.333263889618047285e-7, 1.0, 1e-10);
    EXPECT_NEAR(rule.complements[3] / 2.5000041663298688178e-6, 1.0, 1e-10);
    EXPECT_NEAR(rule.weights[1] / 1.5624542365155158739e-5, 1.0, 1e-10);
    for (const beta_case& c :
         {beta_case{1e-5, 3e-5}, beta_case{2e-5, 1e-5}, beta_case{1e-4, 0.3}})
        for (int q = 2; q <= 6; ++q) {
            expect_moments(make_beta_rule(c.a, c.b, q), c, q, 1e-10);
        }
}

TEST(BetaRule, KeepsTheCornerNodesDownToParameterSumsOf1e15) {
    // Built in double, the node next to 0 (or 1) of such a rule carries a
    // relative error of about 1e-16 / (a + b): 10% here. References from a
    // 60-digit eigenvalue computation of the same Jacobi matrices.
    struct corner {
        double a, b;
        int q;
        double first, last_complement;
    };
    const corner corners[] = {
        {1e-15, 3e-15, 4, 8.3333333333333270364e-17, 2.5000000000000002822e-16},
        {2e-13, 1e-14, 5, 1.0000000000000475304e-14, 4.9999999999997624941e-16},
    };
    for (const corner& c : corners) {
        const beta_rule rule = make_beta_rule(c.a, c.b, c.q);
        EXPECT_NEAR(rule.nodes[0] / c.first, 1.0, 1e-13) << c.a << " " << c.b;
        EXPECT_NEAR(rule.complements[static_cast<std::size_t>(c.q - 1)] /
                        c.last_complement,
                    1.0, 1e-13)
            << c.a << " " << c.b;
        EXPECT_TRUE(beta_rule_trusted(c.a, c.b));
    }
    EXPECT_FALSE(beta_rule_trusted(1e-16, 1e-17));
    EXPECT_FALSE(beta_rule_trusted(1.0, 1e-13));
}

// |value - exact| in units in the last place of the exact value's double.
double ulps_off(double value, testing::quad exact) {
    const double rounded = static_cast<double>(exact);
    if (rounded == 0.0) return value == 0.0 ? 0.0 : HUGE_VAL;
    int exponent;
    std::frexp(rounded, &exponent);
    const testing::quad off = value - exact;
    return static_cast<double>(off < 0 ? -off : off) /
           std::ldexp(1.0, exponent - 53);
}

// The rule's doubles against the oracle's, to one unit in the last place
// (half a unit is correct rounding).
void expect_oracle_rule(long double a, long double b, int q) {
    const beta_rule rule = make_beta_rule(a, b, q);
    const testing::oracle_rule exact = testing::beta_rule_oracle(a, b, q);
    for (std::size_t i = 0; i < rule.nodes.size(); ++i) {
        ASSERT_LE(ulps_off(rule.nodes[i], exact.nodes[i]), 1.0)
            << "a = " << a << ", b = " << b << ", q = " << q << ", node " << i;
        ASSERT_LE(ulps_off(rule.complements[i], exact.complements[i]), 1.0)
            << "a = " << a << ", b = " << b << ", q = " << q << ", complement "
            << i;
        ASSERT_LE(ulps_off(rule.weights[i], exact.weights[i]), 1.0)
            << "a = " << a << ", b = " << b << ", q = " << q << ", weight "
            << i;
    }
}

TEST(BetaRule, AgreesWithA113BitBisectionToTheLastPlace) {
    // Parameter sums from 1e-12 to 1e9, on both sides of 2^-30 and 2^30,
    // shares of the sum from 1e-12 to 1 - 1e-6, and rule sizes up to those
    // that trees of hundreds of leaves ask for.
    const double sums[] = {1e-12, 1e-9, 0x1p-30 * 0.9, 0x1p-30 * 1.1,
                           1e-6,  1e-3, 0.1,           0.5,
                           1.0,   2.0,  3.7,           100.0,
                           1e4,   1e6,  0x1p30 * 0.9,  0x1p30 * 1.1};
    const double shares[] = {1e-12, 1e-4, 0.2, 0.5, 0.77, 1 - 1e-6};
    for (double sum : sums)
        for (double share : shares)
            for (int q : {1, 2, 3, 5, 8, 13, 21, 34}) {
                const long double a = sum * share, b = sum - a;
                if (beta_rule_trusted(a, b)) expect_oracle_rule(a, b, q);
            }
    for (const beta_case& c : {beta_case{0.2, 0.8}, beta_case{0.5, 0.3}})
        for (int q : {80, 150}) expect_oracle_rule(c.a, c.b, q);
}

TEST(BetaRule, TakesParameterSumsBeyondTheLargestDouble) {
    // Three background values of 1e308 add up past DBL_MAX; the rule
    // concentrates at the mean 1/4 with a spread of about 1e-154.
    const beta_rule rule = make_beta_rule(1e308L, 3e308L, 4);
    double total = 0.0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(rule.nodes[i], 0.25, 1e-15);
        EXPECT_NEAR(rule.complements[i], 0.75, 1e-15);
        total += rule.weights[i];
    }
    EXPECT_NEAR(total, 1.0, 1e-15);
}

TEST(BetaRule, GivesARuleForEveryPositiveFiniteParameterPair) {
    // Whatever the eigenvalue iteration does, a rule comes back: nodes in
    // [0, 1] (a mean below the smallest double rounds to 0), positive
    // weights adding up to 1; nothing thrown.
    for (double ea = -300; ea <= 300; ea += 37.5)
        for (double eb = -300; eb <= 300; eb += 37.5)
            for (int q : {1, 2, 5, 12}) {
                const long double a = std::pow(10.0L, ea);
                const long double b = std::pow(10.0L, eb);
                beta_rule rule;
                ASSERT_NO_THROW(rule = make_beta_rule(a, b, q))
                    << ea << " " << eb;
                double total = 0.0;
                for (int i = 0; i < q; ++i) {
                    const std::size_t at = static_cast<std::size_t>(i);
                    ASSERT_TRUE(rule.nodes[at] >= 0.0 && rule.nodes[at] <= 1.0)
                        << ea << " " << eb << " " << q;
                    ASSERT_TRUE(rule.complements[at] >= 0.0 &&
                                rule.complements[at] <= 1.0);
                    ASSERT_GE(rule.weights[at], 0.0);
                    total += rule.weights[at];
                }
                ASSERT_NEAR(total, 1.0, 1e-14) << ea << " " << eb << " " << q;
            }
}

TEST(BetaRule, MissesTheFirstMomentPastItsDegree) {
    // Exactness stops at 2q - 1: the rule is a Gauss rule, not something
    // that happens to integrate everything.
    const beta_rule rule = make_beta_rule(0.3, 0.7, 3);
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        sum += rule.weights[i] * std::pow(rule.nodes[i], 6);
    EXPECT_GT(std::fabs(sum / beta_moment(0.3, 0.7, 6, 0) - 1.0), 1e-6);
}

TEST(BetaRule, NodesAscendInsideTheIntervalWithPositiveWeights) {
    for (const beta_case& c : cases)
        for (int q = 1; q <= 9; ++q) {
            const beta_rule rule = make_beta_rule(c.a, c.b, q);
            double total = 0.0;
            for (int i = 0; i < q; ++i) {
                EXPECT_GT(rule.nodes[i], 0.0);
                EXPECT_LT(rule.nodes[i], 1.0);
                EXPECT_GT(rule.complements[i], 0.0);
                EXPECT_NEAR(rule.nodes[i] + rule.complements[i], 1.0, 4e-16);
                EXPECT_GT(rule.weights[i], 0.0);
                if (i > 0) {
                    EXPECT_LT(rule.nodes[i - 1], rule.nodes[i]);
                }
                total += rule.weights[i];
            }
            EXPECT_NEAR(total, 1.0, 1e-14);
        }
}

TEST(BetaRule, OnePointIsTheMean) {
    const beta_rule rule = make_beta_rule(0.3, 0.45, 1);
    EXPECT_DOUBLE_EQ(rule.nodes[0], 0.3 / 0.75);
    EXPECT_DOUBLE_EQ(rule.weights[0], 1.0);
}

TEST(BetaRule, MirroredParametersMirrorTheNodes) {
    const beta_rule rule = make_beta_rule(0.2, 1.3, 6);
    const beta_rule mirror = make_beta_rule(1.3, 0.2, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(rule.nodes[i], mirror.complements[5 - i],
                    1e-15 * rule.nodes[i]);
        EXPECT_NEAR(rule.weights[i], mirror.weights[5 - i], 1e-14);
    }
}

TEST(BetaRecurrence, UsesTheCancelledFormsWhereTheGeneralOnesAreZeroOverZero) {
    std::vector<double> diagonal, off_diagonal;
    // a + b = 1: the first off-diagonal coefficient is the Beta variance.
    beta_recurrence(0.3, 0.7, 3, diagonal, off_diagonal);
    EXPECT_DOUBLE_EQ(diagonal[0], 0.3);
    EXPECT_DOUBLE_EQ(off_diagonal[1], 0.3 * 0.7 / 2.0);
    EXPECT_TRUE(std::isfinite(off_diagonal[2]));
    // a + b = 2: the first diagonal coefficient is the mean.
    beta_recurrence(0.5, 1.5, 3, diagonal, off_diagonal);
    EXPECT_DOUBLE_EQ(diagonal[0], 0.25);
    EXPECT_DOUBLE_EQ(off_diagonal[1], 0.5 * 1.5 / 12.0);
    for (double x : diagonal) EXPECT_TRUE(std::isfinite(x));
    // Next to either point the general forms agree with the cancelled ones.
    std::vector<double> near, near_off;
    beta_recurrence(0.3, 0.7 + 1e-9, 3, near, near_off);
    beta_recurrence(0.3, 0.7, 3, diagonal, off_diagonal);
    for (int n = 0; n < 3; ++n) {
        EXPECT_NEAR(near[n], diagonal[n], 1e-8);
        EXPECT_NEAR(near_off[n], off_diagonal[n], 1e-8);
    }
}

TEST(BetaRule, RefusesParametersOutsideItsRange) {
    EXPECT_THROW(make_beta_rule(0.0, 1.0, 2), std::invalid_argument);
    EXPECT_THROW(make_beta_rule(1.0, -0.5, 2), std::invalid_argument);
    EXPECT_THROW(make_beta_rule(std::nan(""), 1.0, 2), std::invalid_argument);
    EXPECT_THROW(make_beta_rule(1.0, 1.0, 0), std::invalid_argument);
}

}  // namespace
}  // namespace runzelk
