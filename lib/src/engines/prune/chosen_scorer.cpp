// Choosing, column by column, between counting clusters and quadrature.
#include "engines/prune/chosen_scorer.h"

#include <algorithm>
#include <array>
#include <functional>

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
    : leafcount_(engine.tree().leaf_count()),
      wildcards_(std::min(std::max(wildcards, 0), engine.tree().leaf_count())),
      method_(method == prune_method::choose && !quadraturesound(engine)
                  ? prune_method::exact
                  : method),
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
    if (exactfits(column))
        exact_.score(column, back, fore);
    else
        quadrature_.score_scaled(column, back, fore);
}

bool chosen_scorer::exactfits(const std::uint8_t* column) {
    if (method_ != prune_method::choose) return method_ == prune_method::exact;
    return exact_.cheaper_than_quadrature(column, quadraturepoints(column));
}

// The points of the quadrature's rule for the column: in stick-breaking
// coordinates taken in falling order of the states' counts, q points per
// coordinate for degree 2q - 1, room left for the wildcard leaves.
double chosen_scorer::quadraturepoints(const std::uint8_t* column) const {
    std::array<int, 4> count{0, 0, 0, 0};
    for (std::int32_t j = 0; j < leafcount_ - wildcards_; ++j)
        if (column[j] < 4) ++count[column[j]];
    std::sort(count.begin(), count.end(), std::greater<int>());
    double points = 1.0;
    int degree = wildcards_ + count[0] + count[1] + count[2] + count[3];
    for (int k = 0; k < 3; ++k) {
        points *= degree / 2 + 1;
        degree -= count[k];
    }
    return points;
}

}  // namespace runzelk
