// The prune engine's scorer: quadrature where it is exact to rounding at
// the background, else the exact cluster count for every column.
//
// Quadrature is exact to rounding only where its Beta rules keep their
// precision (stick_rules::trusted) and the background values are not so
// large that its doubles overflow; there it is also the faster method on
// every kind of column measured (bench/prune_methods). A column that the
// exact count would take minutes for is refused with background_error.
#pragma once

#include <cstdint>

#include "engines/prune/prune_clusters.h"
#include "engines/prune/prune_engine.h"
#include "engines/prune/quadrature_scorer.h"
#include "engines/prune/scaled_scorer.h"

namespace runzelk {

class chosen_scorer final : public scaled_scorer {
public:
    chosen_scorer(const prune_engine& engine, int wildcards,
                  prune_method method);

    void score_scaled(const std::uint8_t* column, scaled& back,
                      scaled& fore) override;

private:
    int present_leaves(const std::uint8_t* column) const;

    const std::int32_t leaf_count_;
    const bool exact_only_;
    // Keeps its partials for the columns it scores, whichever come between.
    quadrature_scorer quadrature_;
    cluster_scorer exact_;
};

}  // namespace runzelk
