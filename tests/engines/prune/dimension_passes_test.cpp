// The passes against pruning at every point of the same tensor rule in
// long double: a subtree pruned at the points of its axes alone, and
// spread over its parent's, must give the rule's sum, in every system of
// coordinates, for columns of one to four states with missing leaves, on
// big trees, with and without the messages that need two axes kept.
#include "engines/prune/dimension_passes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engines/prune/prune_engine.h"
#include "engines/prune/tensor_rule.h"
#include "model/flat_tree.h"
#include "support/evolved_column.h"
#include "support/model_fixture.h"
#include "support/quadrature_oracle.h"
#include "support/random_tree.h"

namespace runzelk {
namespace {

using testing::random_tree_shape;

using column = std::vector<std::uint8_t>;

long double value(const scaled& v) {
    return std::ldexp(static_cast<long double>(v.mantissa),
                      static_cast<int>(v.exponent));
}

double relative(const scaled& got, long double want) {
    return static_cast<double>(std::fabs(value(got) - want) / want);
}

// The rule's sum, point by point, the composition as the passes take it.
long double rule_sum(const flat_tree& tree, const column& c,
                     const tensor_rule& rule) {
    long double sum = 0.0L;
    double pi[4];
    for (std::size_t i = 0; i < rule.size(0); ++i)
        for (std::size_t j = 0; j < rule.size(1); ++j)
            for (std::size_t l = 0; l < rule.size(2); ++l) {
                rule.composition(i, j, l, pi, 1);
                const std::array<long double, 4> at{pi[0], pi[1], pi[2], pi[3]};
                const long double w =
                    static_cast<long double>(rule.axis[0]->weights[i]) *
                    rule.axis[1]->weights[j] * rule.axis[2]->weights[l];
                sum += w * testing::root_likelihood(tree, c, at);
            }
    return sum;
}

// Every stick-breaking order that differs in its first two states, and
// the three splits into pairs, with 7, 6 and 5 points on the axes.
std::vector<tensor_rule> systems(const stick_rules& rules) {
    std::vector<tensor_rule> all;
    const auto add = [&](std::array<int, 4> o, bool split) {
        tensor_rule r;
        r.order = o;
        r.split = split;
        r.axis[0] = split ? &rules.pair(o[0], o[1], 7) : &rules.first(o[0], 7);
        r.axis[1] =
            split ? &rules.third(o[0], o[1], 6) : &rules.second(o[0], o[1], 6);
        r.axis[2] = &rules.third(o[2], o[3], 5);
        all.push_back(r);
    };
    for (const coordinate_system& s : coordinate_systems())
        add(s.order, s.split);
    return all;
}

// A rule's system of coordinates, for a failure's message.
std::string system_name(const tensor_rule& rule) {
    std::string name = "order ";
    for (const int s : rule.order) name += std::to_string(s);
    return name + (rule.split ? " split" : " stick");
}

// An evolved column folded onto its first `states` states.
column folded(column c, int states) {
    for (std::uint8_t& s : c)
        if (s < 4) s = static_cast<std::uint8_t>(s % states);
    return c;
}

const std::vector<double> ordinary{0.3, 0.2, 0.2, 0.3};
// A node of one present child is passed through only where the
// background adds up to 1, as the points do; the model takes others too.
const std::vector<double> skewed{0.05, 0.6, 0.25, 0.1};
const std::vector<double> unnormalised{0.02, 0.9, 0.3, 0.08};

struct passes_case {
    int leaves;
    int states;
    std::size_t held_bytes;
    // Up to four children, nodes of one child and branches of length 0,
    // rather than a coalescent tree.
    bool odd_shapes = false;
    const std::vector<double>* bg = &ordinary;
};

class DimensionPasses : public ::testing::TestWithParam<passes_case> {};

TEST_P(DimensionPasses, GiveTheRuleSumInEverySystem) {
    const passes_case p = GetParam();
    testing::random_trees random(static_cast<unsigned>(p.leaves));
    random_tree_shape shape;
    shape.leaves = p.leaves;
    shape.max_children = 4;
    const auto model = testing::quiet(
        p.odd_shapes ? random.tree(shape) : random.coalescent(p.leaves, 0.05));
    const std::vector<double>& bg = *p.bg;
    const prune_engine engine(*model, bg);
    const flat_tree& tree = engine.tree();
    const std::vector<std::int32_t> order = children_first(tree);
    dimension_passes passes(tree, order, engine.background(),
                            quad_kernel_for(chosen_instruction_set()),
                            p.held_bytes);
    std::mt19937_64 rng(7);
    const column c = folded(testing::evolved(*model, bg, rng), p.states);
    std::array<long double, 4> at_bg;
    for (int k = 0; k < 4; ++k) at_bg[k] = bg[k];
    const long double back = testing::root_likelihood(tree, c, at_bg);
    for (const tensor_rule& rule : systems(engine.rules())) {
        scaled b, f;
        passes.run(c.data(), rule, b, f);
        EXPECT_LT(relative(b, back), 1e-13) << system_name(rule);
        EXPECT_LT(relative(f, rule_sum(tree, c, rule)), 1e-13)
            << system_name(rule);
    }
}

// A root of three axes pruned at some points and then at the others, from
// the messages its first run kept, sums the whole rule and records the
// likelihood at every point; a root of fewer axes takes every point at
// once.
TEST_P(DimensionPasses, SumTheRuleInTwoParts) {
    const passes_case p = GetParam();
    testing::random_trees random(static_cast<unsigned>(p.leaves));
    const auto model = testing::quiet(random.coalescent(p.leaves, 0.05));
    const prune_engine engine(*model, *p.bg);
    const flat_tree& tree = engine.tree();
    const std::vector<std::int32_t> order = children_first(tree);
    dimension_passes passes(tree, order, engine.background(),
                            quad_kernel_for(chosen_instruction_set()),
                            p.held_bytes);
    std::mt19937_64 rng(11);
    const column c = folded(testing::evolved(*model, *p.bg, rng), p.states);
    for (const tensor_rule& rule : systems(engine.rules())) {
        std::vector<std::uint32_t> part[2];
        const std::size_t points = rule.size(0) * rule.size(1) * rule.size(2);
        for (std::uint32_t t = 0; t < points; ++t)
            part[t % 3 == 1].push_back(t);
        scaled b, f;
        root_values values;
        passes.run(c.data(), rule, b, f, &part[0], &values);
        if (values.recorded) {
            passes.run_more(part[1], f, &values);
            for (std::size_t t = 0; t < points; ++t)
                EXPECT_TRUE(std::isfinite(values.log2_value[t])) << t;
        }
        EXPECT_LT(relative(f, rule_sum(tree, c, rule)), 1e-13)
            << system_name(rule);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Columns, DimensionPasses,
    ::testing::Values(
        passes_case{241, 1, dimension_passes::default_held_bytes},
        passes_case{241, 2, dimension_passes::default_held_bytes},
        passes_case{241, 3, dimension_passes::default_held_bytes},
        passes_case{241, 4, dimension_passes::default_held_bytes},
        passes_case{600, 4, dimension_passes::default_held_bytes},
        passes_case{241, 4, 0}, passes_case{600, 2, 0},
        passes_case{150, 2, dimension_passes::default_held_bytes, true},
        passes_case{150, 4, dimension_passes::default_held_bytes, true},
        passes_case{241, 4, dimension_passes::default_held_bytes, false,
                    &skewed},
        passes_case{150, 3, dimension_passes::default_held_bytes, true,
                    &skewed},
        passes_case{150, 4, dimension_passes::default_held_bytes, true,
                    &unnormalised}),
    [](const ::testing::TestParamInfo<passes_case>& test_info) {
        return std::to_string(test_info.param.leaves) + "Leaves" +
               std::to_string(test_info.param.states) + "States" +
               (test_info.param.held_bytes == 0 ? "NothingKept" : "") +
               (test_info.param.odd_shapes ? "OddShapes" : "") +
               (test_info.param.bg == &skewed         ? "Skewed"
                : test_info.param.bg == &unnormalised ? "Unnormalised"
                                                      : "");
    });

}  // namespace
}  // namespace runzelk
