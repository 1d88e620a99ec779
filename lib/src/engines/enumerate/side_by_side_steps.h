// The side-by-side additions, written once for every build.
//
// Included only by the engine's build files (enumerate_kernels_*.cpp),
// each compiled with the instruction set of its build; no
// standard-library templates, and internal linkage, so that no build's
// copy serves another's callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace runzelk {
namespace {

typedef double four_doubles __attribute__((vector_size(32)));

__attribute__((always_inline)) inline void add_side_by_side(
    const double* before, std::size_t width, const double* factor,
    const double* values, double* backs, double* fores,
    const std::uint32_t* at) {
    four_doubles factors;
    std::memcpy(&factors, factor, sizeof factors);
    for (std::size_t l = 0; l < width; ++l) {
        const four_doubles each = {before[l], before[l], before[l], before[l]};
        double* b = backs + at[l * 4];
        double* f = fores + at[l * 4];
        four_doubles sum;
        four_doubles value;
        std::memcpy(&sum, b, sizeof sum);
        sum = sum + factors * each;
        std::memcpy(b, &sum, sizeof sum);
        std::memcpy(&sum, f, sizeof sum);
        std::memcpy(&value, values + l * 4, sizeof value);
        sum = value + sum;
        std::memcpy(f, &sum, sizeof sum);
    }
}

}  // namespace
}  // namespace runzelk
