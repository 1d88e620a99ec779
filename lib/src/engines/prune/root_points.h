// The foreground's sum over one chunk of points: each point's likelihood
// at the root (value × 2^exponent) times its weight.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engines/prune/quadrature_kernel.h"
#include "numerics/powers_of_two.h"
#include "numerics/scaled_sum.h"

namespace runzelk {

// Adds the first `real` points of `root`, those of weight 0 left out, at
// the largest exponent among them.
inline void add_root_points(scaled_sum& sum, const quad_root& root,
                            const double* weight, std::size_t real) {
    double top = -INFINITY;
    bool mixed = false;
    for (std::size_t p = 0; p < real; ++p) {
        if (weight[p] == 0.0) continue;
        if (top != -INFINITY && root.exponent[p] != top) mixed = true;
        top = std::max(top, root.exponent[p]);
    }
    if (top == -INFINITY) return;
    double chunk_sum = 0.0;
    for (std::size_t p = 0; p < real; ++p) {
        if (weight[p] == 0.0) continue;
        double value = root.value[p];
        if (mixed)
            value = scaled_down(value, static_cast<int>(std::max(
                                           root.exponent[p] - top, -4096.0)));
        chunk_sum += weight[p] * value;
    }
    sum.add(chunk_sum, static_cast<std::int64_t>(top));
}

}  // namespace runzelk
