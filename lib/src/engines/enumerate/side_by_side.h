// The last lane level of a row whose last lane leaf is the block's last
// digit, so that its four columns lie side by side (private to the
// enumerate engine).
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/instruction_set.h"

namespace runzelk {

// Lane l * 4 + o is column at[l * 4] + o: its background sum gets
// factor[o] * before[l] and its foreground sum values[l * 4 + o], for l
// below `width`.
typedef void (*side_by_side_function)(const double* before, std::size_t width,
                                      const double* factor,
                                      const double* values, double* backs,
                                      double* fores, const std::uint32_t* at);

// The additions as the instruction set runs them (avx512 runs avx2's: four
// columns to an instruction); the same IEEE double operations in each.
side_by_side_function side_by_side_for(instruction_set instructions);

}  // namespace runzelk
