// The copy of a kept message onto a chunk's lanes, written once for every
// build: included only by the kernel's build files, after
// quadrature_steps.h, so that the vectors are that build's registers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engines/prune/quadrature_kernel.h"

namespace runzelk {
namespace {

// A run's lanes, a vector at a time where the run shares one point. A
// vector may pass the run's end into the next run's lanes, which that run
// writes afterwards, but never the end of the slot's row.
template <class V>
QUAD_INLINE void spread_run(const quad_run& r, const double* from, double* out,
                            int rows) {
    constexpr std::uint32_t width = sizeof(V) / sizeof(double);
    const std::uint32_t room = static_cast<std::uint32_t>(quad_lanes) - r.lane;
    double* to = out + r.lane;
    if (!r.same) {
        const double* point = from + 5 * std::size_t{r.from};
        for (std::uint32_t i = 0; i < r.length; ++i, point += 5)
            for (int x = 0; x < rows; ++x) to[x * quad_lanes + i] = point[x];
        return;
    }
    const double* point = from + 5 * std::size_t{r.from};
    // Five named vectors: as an array GCC kept them on the stack and
    // copied them out in halves.
    const V v0 = V{} + point[0], v1 = V{} + point[1], v2 = V{} + point[2];
    const V v3 = V{} + point[3], v4 = V{} + point[4];
    std::uint32_t i = 0;
    for (; i < r.length && i + width <= room; i += width) {
        __builtin_memcpy(to + i, &v0, sizeof v0);
        __builtin_memcpy(to + quad_lanes + i, &v1, sizeof v1);
        __builtin_memcpy(to + 2 * quad_lanes + i, &v2, sizeof v2);
        __builtin_memcpy(to + 3 * quad_lanes + i, &v3, sizeof v3);
        if (rows == 5)
            __builtin_memcpy(to + 4 * quad_lanes + i, &v4, sizeof v4);
    }
    for (; i < r.length; ++i)
        for (int x = 0; x < rows; ++x) to[x * quad_lanes + i] = point[x];
}

// The exponent row too where `rows` is 5, else the four message rows.
template <class V>
QUAD_INLINE void spread_rows(const quad_run* runs, std::size_t count,
                             const double* from, double* out, int rows) {
    if (rows == 5) {
        for (std::size_t k = 0; k < count; ++k)
            spread_run<V>(runs[k], from, out, 5);
    } else {
        for (std::size_t k = 0; k < count; ++k)
            spread_run<V>(runs[k], from, out, 4);
    }
}

}  // namespace
}  // namespace runzelk
