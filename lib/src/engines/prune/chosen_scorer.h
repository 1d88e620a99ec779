// The prune engine's scorer: per column, the exact cluster-count method or
// quadrature, whichever is sound and cheaper.
//
// Quadrature is exact to rounding only where its Beta rules keep their
// precision (stick_rules::trusted); elsewhere every column is counted
// exactly. Where both are sound, the cheaper by the cost estimates wins:
// counting on conserved and few-state columns, quadrature on diverse
// columns of big trees.
#pragma once

#include <cstdint>

#include "engines/prune/prune_clusters.h"
#include "engines/prune/prune_engine.h"
#include "engines/prune/quadrature_scorer.h"
#include "runzelk/column_engine.h"

namespace runzelk {

class chosen_scorer final : public column_scorer {
public:
    chosen_scorer(const prune_engine& engine, int wildcards,
                  prune_method method);

    void score(const std::uint8_t* column, double& back,
               double& fore) override;
    void score_scaled(const std::uint8_t* column, scaled& back,
                      scaled& fore) override;

private:
    bool exactfits(const std::uint8_t* column);
    double quadraturepoints(const std::uint8_t* column) const;

    const std::int32_t leafcount_;
    const std::int32_t wildcards_;
    const prune_method method_;
    // Keeps its partials for the columns it scores, whichever come between.
    quadrature_scorer quadrature_;
    cluster_scorer exact_;
};

}  // namespace runzelk
