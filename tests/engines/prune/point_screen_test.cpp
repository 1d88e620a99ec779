// The screen of a climbing rule's points against what a peaked likelihood
// actually puts at each of them: a mixture of Dirichlet-like monomials, as
// a big tree's column gives, its value known exactly at every point.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engines/prune/point_screen.h"
#include "numerics/gauss_jacobi.h"

namespace runzelk {
namespace {

std::vector<std::uint32_t> screened(const root_values& last,
                                    const scaled& total,
                                    const tensor_rule& next) {
    screen_scratch scratch;
    std::vector<std::uint32_t> kept{7, 8, 9};  // replaced, not added to
    screen_points(last, total, next, -64.0, scratch, kept);
    return kept;
}

// log2 of sum_m c_m prod_b pi_b^k_mb.
struct mixture {
    std::vector<double> log2_coefficient;
    std::vector<std::array<int, 4>> powers;

    double log2_at(const double pi[4]) const {
        double top = -INFINITY;
        std::vector<double> terms;
        for (std::size_t m = 0; m < powers.size(); ++m) {
            double t = log2_coefficient[m];
            for (int b = 0; b < 4; ++b) t += powers[m][b] * std::log2(pi[b]);
            terms.push_back(t);
            top = std::max(top, t);
        }
        double sum = 0.0;
        for (double t : terms) sum += std::exp2(t - top);
        return top + std::log2(sum);
    }
};

// The stick-breaking rules of Dirichlet(bg) with q[a] points on axis a.
struct rule_set {
    std::array<beta_rule, 3> axes;
    tensor_rule rule;

    rule_set(const std::array<double, 4>& bg, const std::array<int, 3>& q) {
        axes[0] = make_beta_rule(bg[0], bg[1] + bg[2] + bg[3], q[0]);
        axes[1] = make_beta_rule(bg[1], bg[2] + bg[3], q[1]);
        axes[2] = make_beta_rule(bg[2], bg[3], q[2]);
        for (int a = 0; a < 3; ++a) rule.axis[a] = &axes[a];
        rule.order = {0, 1, 2, 3};
    }
    rule_set(const rule_set&) = delete;

    std::size_t points() const {
        return rule.size(0) * rule.size(1) * rule.size(2);
    }
    double log2_weight(std::size_t t) const {
        const std::size_t q2 = rule.size(1), q3 = rule.size(2);
        return std::log2(axes[0].weights[t / (q2 * q3)]) +
               std::log2(axes[1].weights[t / q3 % q2]) +
               std::log2(axes[2].weights[t % q3]);
    }
    double log2_likelihood(const mixture& f, std::size_t t) const {
        const std::size_t q2 = rule.size(1), q3 = rule.size(2);
        double pi[4];
        rule.composition(t / (q2 * q3), t / q3 % q2, t % q3, pi, 1);
        return f.log2_at(pi);
    }
};

// log2 of the sum of 2^x over xs.
double log2_sum(const std::vector<double>& xs) {
    const double top = *std::max_element(xs.begin(), xs.end());
    double sum = 0.0;
    for (double x : xs) sum += std::exp2(x - top);
    return top + std::log2(sum);
}

scaled as_scaled(double log2_value) {
    const double e = std::floor(log2_value);
    return {std::exp2(log2_value - e), static_cast<std::int64_t>(e)};
}

struct screen_case {
    std::array<double, 4> bg;
    std::array<int, 3> last_q;
    mixture f;
};

// Every point whose share of the integral reaches 2^-60 is kept, what is
// dropped adds up to less than 2^-52 of it, and a peaked likelihood loses
// a good share of the points: on one mode, two far apart, a rare base.
TEST(PointScreen, DropsOnlyPointsThatCarryNothing) {
    const std::vector<screen_case> cases = {
        {{0.3, 0.2, 0.2, 0.3}, {22, 16, 14}, {{0.0}, {{60, 14, 20, 80}}}},
        {{0.3, 0.2, 0.2, 0.3},
         {24, 18, 14},
         {{0.0, -12.0}, {{70, 10, 30, 40}, {10, 40, 60, 15}}}},
        {{0.02, 0.9, 0.3, 0.08}, {20, 16, 12}, {{0.0}, {{3, 120, 40, 9}}}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const screen_case& c = cases[k];
        const rule_set last(c.bg, c.last_q);
        root_values values;
        values.rule = last.rule;
        values.recorded = true;
        std::vector<double> last_terms;
        for (std::size_t t = 0; t < last.points(); ++t) {
            values.log2_value.push_back(last.log2_likelihood(c.f, t));
            last_terms.push_back(last.log2_weight(t) + values.log2_value[t]);
        }
        const scaled total = as_scaled(log2_sum(last_terms));
        const rule_set next(
            c.bg, {c.last_q[0] + 2, c.last_q[1] + 2, c.last_q[2] + 2});
        const std::vector<std::uint32_t> kept =
            screened(values, total, next.rule);
        ASSERT_TRUE(std::is_sorted(kept.begin(), kept.end())) << k;
        std::vector<double> all, dropped{-INFINITY};
        std::vector<char> is_kept(next.points(), 0);
        for (std::uint32_t t : kept) is_kept.at(t) = 1;
        for (std::size_t t = 0; t < next.points(); ++t) {
            all.push_back(next.log2_weight(t) + next.log2_likelihood(c.f, t));
            if (!is_kept[t]) dropped.push_back(all.back());
        }
        const double whole = log2_sum(all);
        for (std::size_t t = 0; t < next.points(); ++t) {
            if (all[t] - whole >= -60.0) {
                EXPECT_TRUE(is_kept[t]) << k << " " << t;
            }
        }
        EXPECT_LT(log2_sum(dropped) - whole, -52.0) << k;
        EXPECT_LT(kept.size(), next.points() * 8 / 10) << k;
    }
}

// A rule's coarse part holds both ends and every other node of each axis,
// and screens the rest of the rule as a last rule does: every other point
// whose share reaches 2^-60 is kept, what is dropped adds up to less than
// 2^-52, and the part and the kept points are well short of the rule.
TEST(PointScreen, CoarsePartScreensTheRestOfItsRule) {
    const std::vector<screen_case> cases = {
        {{0.3, 0.2, 0.2, 0.3}, {23, 16, 15}, {{0.0}, {{60, 14, 20, 80}}}},
        {{0.3, 0.2, 0.2, 0.3},
         {24, 19, 14},
         {{0.0, -12.0}, {{70, 10, 30, 40}, {10, 40, 60, 15}}}},
        {{0.02, 0.9, 0.3, 0.08}, {20, 17, 12}, {{0.0}, {{3, 120, 40, 9}}}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const screen_case& c = cases[k];
        const rule_set whole_rule(c.bg, c.last_q);
        coarse_part part;
        take_coarse_part(whole_rule.rule, part);
        for (int a = 0; a < 3; ++a) {
            const std::vector<double>& nodes = whole_rule.axes[a].nodes;
            EXPECT_EQ(part.axis[a].nodes.size(), (nodes.size() + 2) / 2) << k;
            EXPECT_EQ(part.axis[a].nodes.front(), nodes.front()) << k;
            EXPECT_EQ(part.axis[a].nodes.back(), nodes.back()) << k;
        }
        ASSERT_TRUE(std::is_sorted(part.points.begin(), part.points.end()));
        std::vector<char> in_part(whole_rule.points(), 0);
        for (std::uint32_t t : part.points) in_part.at(t) = 1;
        root_values values;
        values.rule = whole_rule.rule;
        values.recorded = true;
        values.log2_value.assign(whole_rule.points(), -INFINITY);
        std::vector<double> all, part_terms, dropped{-INFINITY};
        for (std::size_t t = 0; t < whole_rule.points(); ++t) {
            const double v = whole_rule.log2_likelihood(c.f, t);
            all.push_back(whole_rule.log2_weight(t) + v);
            if (!in_part[t]) continue;
            values.log2_value[t] = v;
            part_terms.push_back(all.back());
        }
        screen_scratch scratch;
        std::vector<std::uint32_t> kept{1, 2};  // replaced, not added to
        screen_rest(part, values, as_scaled(log2_sum(part_terms)),
                    whole_rule.rule, -64.0, scratch, kept);
        ASSERT_TRUE(std::is_sorted(kept.begin(), kept.end())) << k;
        std::vector<char> is_kept(whole_rule.points(), 0);
        for (std::uint32_t t : kept) {
            EXPECT_FALSE(in_part.at(t)) << k << " " << t;
            is_kept.at(t) = 1;
        }
        const double whole = log2_sum(all);
        for (std::size_t t = 0; t < whole_rule.points(); ++t) {
            if (in_part[t] || is_kept[t]) continue;
            dropped.push_back(all[t]);
            EXPECT_LT(all[t] - whole, -60.0) << k << " " << t;
        }
        EXPECT_LT(log2_sum(dropped) - whole, -52.0) << k;
        EXPECT_LT(kept.size() + part.points.size(),
                  whole_rule.points() * 8 / 10)
            << k;
    }
}

// Without an integral to measure against, or where the last rule found
// nothing, the screen keeps every point; points the last rule did not
// prune count as carrying nothing.
TEST(PointScreen, KeepsEverythingWithoutATotalAndNothingBesideUnprunedPoints) {
    const std::array<double, 4> bg{0.3, 0.2, 0.2, 0.3};
    const rule_set last(bg, {6, 5, 4});
    const rule_set next(bg, {8, 7, 6});
    root_values values;
    values.rule = last.rule;
    values.recorded = true;
    values.log2_value.assign(last.points(), -INFINITY);
    EXPECT_EQ(screened(values, scaled{}, next.rule).size(), next.points());
    EXPECT_TRUE(screened(values, scaled{0.5, -3}, next.rule).empty());
    // One pruned point: only the points of the next rule around it stay.
    values.log2_value[0] = 0.0;
    const std::vector<std::uint32_t> kept =
        screened(values, scaled{0.5, -3}, next.rule);
    ASSERT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), next.points() / 4);
    EXPECT_EQ(kept.front(), 0u);
}

}  // namespace
}  // namespace runzelk
