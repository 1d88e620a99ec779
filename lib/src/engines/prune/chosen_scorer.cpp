// Choosing between counting clusters and quadrature for a background.
#include "engines/prune/chosen_scorer.h"

#include <algorithm>

#include "numerics/scaled_arith.h"

namespace runzelk {

namespace {

// Whether quadrature is exact to 1e-12 at the engine's background: its
// rules keep their precision, and no background value is so large that a
// product of a few of them overflows a double before the scorer's powers
// of two take it in (1e300 x4 does).
bool quadraturesound(const prune_engine& engine) {
    const auto& bg = engine.background();
    return engine.rules().trusted() &&
           *std::max_element(bg.begin(), bg.end()) <= 1e100;
}

}  // namespace

chosen_scorer::chosen_scorer(const prune_engine& engine, int wildcards,
                             prune_method method)
    : exact_only_(method == prune_method::exact || !quadraturesound(engine)),
      quadrature_(engine, wildcards),
      exact_(engine.tree(), engine.background()) {}

void chosen_scorer::score(const std::uint8_t* column, double& back,
                          double& fore) {
    scaled b, f;
    score_scaled(column, b, f);
    back = to_double(b);
    fore = to_double(f);
}

void chosen_scorer::score_scaled(const std::uint8_t* column, scaled& back,
                                 scaled& fore) {
    if (exact_only_)
        exact_.score(column, back, fore);
    else
        quadrature_.score_scaled(column, back, fore);
}

}  // namespace runzelk
