// The quadrature scorer on big trees, against the same quadrature done
// point by point in long double (whose exponent reaches 1e-4951, so a
// 600-leaf column needs no scaling there), and the equivalence of its
// builds and memory modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engines/prune/prune_engine.h"
#include "engines/prune/quadrature_kernel.h"
#include "engines/prune/quadrature_scorer.h"
#include "numerics/scaled_arith.h"
#include "numerics/scaled_sum.h"
#include "runzelk/ravezozo.h"
#include "support/exact_oracle.h"
#include "support/model_fixture.h"
#include "support/quadrature_oracle.h"
#include "support/random_tree.h"

namespace runzelk {
namespace {

using column = std::vector<std::uint8_t>;
using testing::likelihoods;
using testing::oracle;
using testing::root_likelihood;

long double value(const scaled& s) {
    return std::ldexp(static_cast<long double>(s.mantissa),
                      static_cast<int>(s.exponent));
}

long double relative(const scaled& got, long double want) {
    return std::fabs(value(got) - want) / want;
}

// Columns of a few kinds for an n-leaf tree.
column make_column(const std::string& kind, int n, std::mt19937_64& rng) {
    column c(n, 0);
    for (int j = 0; j < n; ++j) {
        if (kind == "two-state")
            c[j] = std::bernoulli_distribution(0.5)(rng) ? 0 : 2;
        else if (kind == "random with gaps")
            c[j] = static_cast<std::uint8_t>(
                std::uniform_int_distribution<int>(0, 4)(rng));
        else if (kind == "A, some G")
            c[j] = std::bernoulli_distribution(0.95)(rng) ? 0 : 2;
        else if (kind == "mostly A")
            c[j] = static_cast<std::uint8_t>(
                std::bernoulli_distribution(0.97)(rng)
                    ? 0
                    : std::uniform_int_distribution<int>(1, 4)(rng));
    }
    return c;
}

struct big_case {
    int leaves;
    int max_children;
    const char* kind;
    unsigned seed;
    // The likelihoods this case must reach below.
    double below;
    // Only `back`, at one point, where the whole rule would take the
    // long-double oracle minutes (and the scorer seconds: not under the
    // sanitizers).
    bool back_only = false;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

class QuadratureScaled : public ::testing::TestWithParam<big_case> {};

TEST_P(QuadratureScaled, AgreesWithLongDoubleQuadratureAtAnySize) {
    const big_case b = GetParam();
    if (b.back_only && sanitized)
        GTEST_SKIP() << "too slow under the sanitizers";
    testing::random_trees random(b.seed);
    testing::random_tree_shape shape;
    shape.leaves = b.leaves;
    shape.max_children = b.max_children;
    // No column impossible by zero-length branches: each case has a value.
    shape.zero_length = 0.0;
    auto model = testing::quiet(random.tree(shape));
    // A distribution, so that the likelihoods are probabilities.
    std::vector<double> bg = random.background();
    const double total = ((bg[0] + bg[1]) + bg[2]) + bg[3];
    for (double& v : bg) v /= total;
    const prune_engine engine(*model, bg);
    const column c = make_column(b.kind, b.leaves, random.rng());
    quadrature_scorer scorer(engine, 0);
    scaled back, fore;
    scorer.score_scaled(c.data(), back, fore);
    if (b.back_only) {
        std::array<long double, 4> pi;
        for (int k = 0; k < 4; ++k) pi[k] = bg[k];
        const long double want = root_likelihood(engine.tree(), c, pi);
        ASSERT_LT(want, b.below);
        EXPECT_LT(relative(back, want), 1e-12L)
            << value(back) << " vs " << want;
        return;
    }
    const likelihoods want = oracle(engine, c);
    ASSERT_GT(want.back, 0.0L);
    ASSERT_LT(want.back, b.below);
    ASSERT_LT(want.fore, b.below);
    EXPECT_LT(relative(back, want.back), 1e-12L)
        << value(back) << " vs " << want.back;
    EXPECT_LT(relative(fore, want.fore), 1e-12L)
        << value(fore) << " vs " << want.fore;
    // The double score is the same value where a double holds it.
    double dback, dfore;
    scorer.score(c.data(), dback, dfore);
    EXPECT_EQ(dback, to_double(back));
    EXPECT_EQ(dfore, to_double(fore));
}

INSTANTIATE_TEST_SUITE_P(
    Trees, QuadratureScaled,
    ::testing::Values(big_case{20, 2, "random with gaps", 1, 1.0},
                      big_case{20, 3, "two-state", 2, 1.0},
                      big_case{100, 2, "random with gaps", 3, 1e-40},
                      big_case{100, 4, "mostly A", 4, 1e-4},
                      big_case{600, 2, "mostly A", 5, 1e-40},
                      big_case{600, 3, "two-state", 6, 1e-200},
                      big_case{600, 5, "random with gaps", 8, 0x1p-1022, true}),
    [](const ::testing::TestParamInfo<big_case>& test_info) {
        std::string kind = test_info.param.kind;
        kind.erase(std::remove(kind.begin(), kind.end(), ' '), kind.end());
        kind.erase(std::remove(kind.begin(), kind.end(), '-'), kind.end());
        return std::to_string(test_info.param.leaves) + "Leaves" +
               std::to_string(test_info.param.max_children) + "Children" + kind;
    });

// A star whose branches all keep the state with chance r has a closed
// form: L(pi) = sum_x pi_x (r + (1 - r) pi_x)^n_x prod_{k != x} ((1 - r)
// pi_k)^n_k, whose Dirichlet moments are ratios of gamma functions. It
// checks the rule as well as the pruning, and on many leaves it multiplies
// hundreds of messages at one node, far below the smallest double.
long double log_moment(const std::vector<double>& a,
                       const std::array<int, 4>& e) {
    long double total = 0.0L, sum = 0.0L;
    for (int k = 0; k < 4; ++k) {
        total += a[k];
        sum += lgammal(a[k] + static_cast<long double>(e[k])) - lgammal(a[k]);
    }
    return sum + lgammal(total) - lgammal(total + (e[0] + e[1] + e[2] + e[3]));
}

// log of sum_i exp(terms_i).
long double log_sum(const std::vector<long double>& terms) {
    const long double top = *std::max_element(terms.begin(), terms.end());
    long double sum = 0.0L;
    for (long double t : terms) sum += expl(t - top);
    return top + logl(sum);
}

struct log_pair {
    long double back, fore;
};

log_pair star_closed_form(const std::vector<double>& bg, long double r,
                          const std::array<int, 4>& n) {
    std::vector<long double> back, fore;
    for (int x = 0; x < 4; ++x) {
        long double b = logl(bg[x]);
        for (int k = 0; k < 4; ++k)
            b += n[k] *
                 logl(k == x ? r + (1.0L - r) * bg[k] : (1.0L - r) * bg[k]);
        back.push_back(b);
        const int others = n[0] + n[1] + n[2] + n[3] - n[x];
        for (int i = 0; i <= n[x]; ++i) {
            std::array<int, 4> e = n;
            e[x] = i + 1;
            fore.push_back(lgammal(n[x] + 1.0L) - lgammal(i + 1.0L) -
                           lgammal(n[x] - i + 1.0L) + (n[x] - i) * logl(r) +
                           (i + others) * logl(1.0L - r) + log_moment(bg, e));
        }
    }
    return {log_sum(back), log_sum(fore)};
}

long double log_of(const scaled& s) {
    return logl(s.mantissa) + static_cast<long double>(s.exponent) * logl(2.0L);
}

struct star_case {
    int leaves;
    double length;
    const char* kind;
    bool heavy;  // seconds in an optimised build
};

class StarClosedForm : public ::testing::TestWithParam<star_case> {};

TEST_P(StarClosedForm, AgreesWithTheExactMoments) {
    const star_case sc = GetParam();
    if (sc.heavy && sanitized) GTEST_SKIP() << "too slow under the sanitizers";
    std::string text = "(";
    for (int j = 0; j < sc.leaves; ++j)
        text += (j ? ",L" : "L") + std::to_string(j) + ":" +
                std::to_string(sc.length);
    text += ");";
    auto model = testing::quiet(text);
    const std::vector<double> bg{0.3, 0.15, 0.2, 0.35};
    const prune_engine engine(*model, bg);
    std::mt19937_64 rng(static_cast<unsigned>(sc.leaves));
    const column c = make_column(sc.kind, sc.leaves, rng);
    std::array<int, 4> n{0, 0, 0, 0};
    for (std::uint8_t s : c)
        if (s < 4) ++n[s];
    // The branches' e^-t as the model rounded it.
    const log_pair want = star_closed_form(bg, model->leaves[0]->retain, n);
    quadrature_scorer scorer(engine, 0);
    scaled back, fore;
    scorer.score_scaled(c.data(), back, fore);
    EXPECT_LT(fabsl(log_of(back) - want.back), 1e-12L)
        << "log back " << log_of(back) << " vs " << want.back;
    EXPECT_LT(fabsl(log_of(fore) - want.fore), 1e-12L)
        << "log fore " << log_of(fore) << " vs " << want.fore;
    if (sc.heavy) {
        EXPECT_LT(want.fore, -1022 * logl(2.0L));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stars, StarClosedForm,
    ::testing::Values(star_case{12, 0.3, "random with gaps", false},
                      star_case{60, 1.5, "random with gaps", false},
                      star_case{300, 0.05, "mostly A", false},
                      star_case{700, 2.0, "random with gaps", true}),
    [](const ::testing::TestParamInfo<star_case>& test_info) {
        return std::to_string(test_info.param.leaves) + "Leaves" +
               std::to_string(test_info.index);
    });

// A balanced column takes the split into two pairs for its rule exact for
// the degree (21 x 11 x 11 points for 40 leaves, 10 of each base, against
// stick-breaking's 21 x 16 x 11), and its numbers are the closed form's.
// So are those of its sized rules, which the floors of a star (every leaf
// but the root's state draws afresh) shift almost to the degree.
TEST(StarClosedForm, ABalancedColumnSplitsIntoPairs) {
    std::string text = "(";
    for (int j = 0; j < 40; ++j)
        text += (j ? ",L" : "L") + std::to_string(j) + ":0.7";
    text += ");";
    auto model = testing::quiet(text);
    const std::vector<double> bg{0.3, 0.15, 0.2, 0.35};
    const prune_engine engine(*model, bg);
    column c(40);
    for (int j = 0; j < 40; ++j) c[j] = static_cast<std::uint8_t>(j % 4);
    const log_pair want =
        star_closed_form(bg, model->leaves[0]->retain, {10, 10, 10, 10});
    quadrature_scorer exact(engine, 0, quadrature_scorer::default_kept_bytes,
                            quad_kernel_for(chosen_instruction_set()),
                            rule_sizing::exact_degree);
    quadrature_scorer sized(engine, 0);
    for (quadrature_scorer* scorer : {&exact, &sized}) {
        scaled back, fore;
        scorer->score_scaled(c.data(), back, fore);
        EXPECT_LT(fabsl(log_of(back) - want.back), 1e-12L);
        EXPECT_LT(fabsl(log_of(fore) - want.fore), 1e-12L);
    }
    EXPECT_EQ(exact.points(), 1u + 21 * 11 * 11);
    EXPECT_LT(sized.points(), exact.points());
}

// Against the exact cluster-count oracle: not the same quadrature, so the
// rules are checked too. A 600-leaf tree with the structured columns the
// oracle scores quickly (evolved columns: sized_rules_test.cpp).
TEST(QuadratureExact, StructuredColumnsOfSixHundredLeaves) {
    if (sanitized) GTEST_SKIP() << "too slow under the sanitizers";
    testing::random_trees random(600);
    testing::random_tree_shape shape;
    shape.leaves = 600;
    shape.zero_length = 0.0;
    for (const char* kind : {"A, some G"}) {
        auto model = testing::quiet(random.tree(shape));
        const std::vector<double> bg{0.2, 0.3, 0.35, 0.15};
        const prune_engine engine(*model, bg);
        const column c = make_column(kind, 600, random.rng());
        const testing::oracle_column want =
            testing::exact_column(*model, c, bg);
        quadrature_scorer scorer(engine, 0);
        scaled back, fore;
        scorer.score_scaled(c.data(), back, fore);
        EXPECT_LT(testing::relative_error(back, want.back), 1e-12) << kind;
        EXPECT_LT(testing::relative_error(fore, want.fore), 1e-12) << kind;
    }
}

// Every build of the kernel gives the same bits on the same columns, with
// messages kept from column to column or only along the path; the two
// modes agree to rounding (only a kept rule has room for the wildcards).
TEST(QuadratureScaled, BuildsGiveTheSameBitsInEitherMemoryMode) {
    testing::random_trees random(11);
    testing::random_tree_shape shape;
    shape.leaves = 40;
    shape.max_children = 3;
    auto model = testing::quiet(random.tree(shape));
    const prune_engine engine(*model, random.background());
    std::vector<column> columns;
    for (const char* kind : {"random with gaps", "two-state", "mostly A"})
        for (int k = 0; k < 3; ++k) {
            columns.push_back(make_column(kind, 40, random.rng()));
            // Its neighbour differs in the last leaves only, so kept
            // messages are reused.
            columns.push_back(columns.back());
            columns.back()[39] =
                static_cast<std::uint8_t>((columns.back()[39] + 1) % 5);
        }
    quad_kernel_build builds[3];
    const std::size_t count = quad_kernel_builds(builds, 3);
    std::vector<std::array<scaled, 2>> first[2];
    for (std::size_t b = 0; b < count; ++b)
        for (int mode = 0; mode < 2; ++mode) {
            const std::size_t kept = mode == 0 ? 0 : std::size_t{1} << 30;
            quadrature_scorer scorer(engine, 1, kept, builds[b].kernel);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                std::array<scaled, 2> got;
                scorer.score_scaled(columns[i].data(), got[0], got[1]);
                if (first[mode].size() < columns.size()) {
                    first[mode].push_back(got);
                    continue;
                }
                for (int k = 0; k < 2; ++k) {
                    EXPECT_EQ(got[k].mantissa, first[mode][i][k].mantissa)
                        << builds[b].name << " kept " << kept << " column "
                        << i;
                    EXPECT_EQ(got[k].exponent, first[mode][i][k].exponent);
                }
            }
        }
    for (std::size_t i = 0; i < columns.size(); ++i)
        for (int k = 0; k < 2; ++k) {
            const long double a = value(first[0][i][k]),
                              b = value(first[1][i][k]);
            EXPECT_LT(fabsl(a - b) / b, 1e-13L) << "column " << i;
        }
}

}  // namespace
}  // namespace runzelk
