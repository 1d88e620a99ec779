// Choosing between counting clusters and quadrature for a background.
#include "engines/prune/chosen_scorer.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <string>

#include "numerics/scaled_arith.h"
#include "runzelk/errors.h"

namespace runzelk {

namespace {

// Whether quadrature is exact to 1e-12 at the engine's background and
// prior: its rules keep their precision, and no value is so large that a
// product of a few of them overflows a double before the scorer's powers
// of two take it in (1e300 x4 does).
bool quadrature_sound(const prune_engine& engine) {
    const auto& bg = engine.background();
    const auto& alpha = engine.prior();
    return engine.rules().trusted() &&
           *std::max_element(bg.begin(), bg.end()) <= 1e100 &&
           *std::max_element(alpha.begin(), alpha.end()) <= 1e100;
}

std::string scientific(double x) {
    std::ostringstream text;
    text << std::setprecision(2) << x;
    return text.str();
}

}  // namespace

int chosen_scorer::present_leaves(const std::uint8_t* column) const {
    int present = 0;
    for (std::int32_t j = 0; j < leaf_count_; ++j) present += column[j] < 4;
    return present;
}

chosen_scorer::chosen_scorer(const prune_engine& engine, int wildcards,
                             prune_method method)
    : leaf_count_(engine.tree().leaf_count()),
      exact_only_(method == prune_method::exact || !quadrature_sound(engine)),
      quadrature_(engine, wildcards),
      exact_(engine.tree(), engine.prior(), engine.background()) {}

void chosen_scorer::score_scaled(const std::uint8_t* column, scaled& back,
                                 scaled& fore) {
    if (exact_only_) {
        // About 1e11 multiply-adds take minutes: a diverse column of a tree
        // of several hundred leaves, at a background quadrature cannot
        // serve.
        const double work = exact_.cost(column);
        if (work > 1e11)
            throw background_error(
                "at this background the prune engine counts clusters "
                "exactly, and a column of this tree with " +
                std::to_string(present_leaves(column)) +
                " present leaves would take about " + scientific(work) +
                " operations; background values whose pairs add up to at "
                "least 1e-15, none more than 1e12 times another and none "
                "above 1e100 let it integrate by quadrature");
        exact_.score(column, back, fore);
    } else
        quadrature_.score_scaled(column, back, fore);
}

}  // namespace runzelk
