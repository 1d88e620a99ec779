// The foreground's sum over one chunk of points: each point's likelihood
// at the root (value × 2^exponent) times its weight.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engines/prune/quadrature_kernel.h"
#include "numerics/scaled_sum.h"

namespace runzelk {

// 2^k for k from -1074 (the smallest subnormal) up to 1023, exactly.
inline double power_of_two(int k) {
    const std::uint64_t bits = k >= -1022
                                   ? static_cast<std::uint64_t>(k + 1023) << 52
                                   : std::uint64_t{1} << (k + 1074);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// value × 2^k for k <= 0, as std::ldexp rounds it: a product by an exact
// power of two is rounded once, as ldexp's result is, and costs no call.
inline double scaled_down(double value, int k) {
    return k >= -1074 ? value * power_of_two(k) : std::ldexp(value, k);
}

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
