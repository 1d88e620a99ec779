#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "runzelk/errors.h"
#include "runzelk/prune_engine.h"
#include "support/model_fixture.h"
#include "support/random_tree.h"

namespace runzelk {
namespace {

using testing::quiet;

// Both likelihoods of one column by the reference's own steps: its
// single-pattern call for `fore`, then its assignments and backmodel for
// `back`, summed in its order.
void referencecolumn(ravezozo& model, const std::vector<std::uint8_t>& column,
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
        model.allcombases(model.ancestors, model.innersymbols,
                          model.ancestorcount, model.innersymbols);
    back = 0.0;
    for (const std::string& a : assignments) {
        for (std::int32_t k = 0; k < model.ancestorcount; ++k)
            model.ancestors[k]->base = a[k] - '0';
        statecounts unchanged{0, 0, 0, 0}, changed{0, 0, 0, 0};
        stateratios ratios;
        back = back + model.backmodel(unchanged, changed, ratios, bg).backprob;
    }
}

// Every column in report order: the first leaf slowest, gap last.
std::vector<std::vector<std::uint8_t>> allcolumns(int leaves) {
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

struct worstcase {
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

// Scores every column of the tree with both engines and checks them
// against each other; returns how many columns were compared.
void compareallcolumns(const std::string& tree, const std::vector<double>& bg,
                       worstcase& worst) {
    auto model = quiet(tree);
    const prune_engine engine(*model, bg);
    auto scorer = engine.make_scorer();
    for (const auto& column : allcolumns(model->leafcount)) {
        double back, fore, refback, reffore;
        scorer->score(column.data(), back, fore);
        referencecolumn(*model, column, bg, refback, reffore);
        const double db = disagreement(back, refback);
        const double df = disagreement(fore, reffore);
        const double dr = disagreement(fore / back, reffore / refback);
        const std::string what = "column " + letters(column);
        worst.note(db, tree, "back, " + what);
        worst.note(df, tree, "fore, " + what);
        worst.note(dr, tree, "ratio, " + what);
        ASSERT_TRUE(db <= 1e-12 && df <= 1e-12 && dr <= 1e-12)
            << tree << " bg " << bg[0] << " " << bg[1] << " " << bg[2] << " "
            << bg[3] << " column " << letters(column) << ": back " << back
            << " vs " << refback << ", fore " << fore << " vs " << reffore;
    }
}

struct treebatch {
    int trees, leaves, maxchildren, maxinternal;
    unsigned seed;
};

class PruneAgreement : public ::testing::TestWithParam<treebatch> {};

TEST_P(PruneAgreement, AgreesWithTheReferenceOnEveryColumnOfRandomTrees) {
    const treebatch b = GetParam();
    testing::randomtrees random(b.seed);
    worstcase worst;
    for (int t = 0; t < b.trees; ++t) {
        testing::randomtreeshape shape;
        shape.leaves = b.leaves;
        shape.maxchildren = b.maxchildren;
        shape.maxinternal = b.maxinternal;
        const std::string tree = random.tree(shape);
        compareallcolumns(tree, random.background(), worst);
        if (HasFatalFailure()) return;
    }
    std::cout << "worst relative difference " << worst.difference << " ("
              << worst.where << ")\n";
}

// Mostly small trees; the larger ones are kept bushy, since the reference's
// cost grows fourfold with every internal node. Binary (2 children at
// most), multifurcating, and single-child nodes throughout.
INSTANTIATE_TEST_SUITE_P(
    RandomTrees, PruneAgreement,
    ::testing::Values(treebatch{40, 1, 2, 3, 1}, treebatch{60, 2, 3, 4, 2},
                      treebatch{70, 3, 2, 4, 3}, treebatch{70, 3, 3, 4, 4},
                      treebatch{50, 4, 2, 4, 5}, treebatch{50, 4, 4, 4, 6},
                      treebatch{10, 5, 2, 4, 7}, treebatch{10, 5, 2, 4, 14},
                      treebatch{20, 5, 3, 4, 8},
                      treebatch{3, 6, 3, 3, 9}, treebatch{3, 6, 6, 3, 10},
                      treebatch{1, 7, 4, 3, 11}, treebatch{1, 7, 7, 2, 12},
                      treebatch{1, 7, 3, 3, 13}));

}  // namespace
}  // namespace runzelk
