// The builds of the enumerate engine's vector code, each in a file of its
// own compiled for its instruction set (enumerate_kernels_*.cpp); the AVX
// ones exist on x86-64 only (RUNZELK_X86_BUILDS). tally_terms.cpp and
// side_by_side.cpp pick among them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engines/enumerate/tally_terms.h"

namespace runzelk {

// sum_kinds over the listed terms [first, last) of the tallies' loop
// bounds (see sum_kinds_function).
void sum_listed_baseline(const term* first, const term* last,
                         const std::int32_t* unchanged, const double* total,
                         const double* const* c, const double* const* base,
                         const std::uint32_t* offsets, std::size_t count,
                         double weight, double* out);
void sum_listed_avx2(const term* first, const term* last,
                     const std::int32_t* unchanged, const double* total,
                     const double* const* c, const double* const* base,
                     const std::uint32_t* offsets, std::size_t count,
                     double weight, double* out);
void sum_listed_avx512(const term* first, const term* last,
                       const std::int32_t* unchanged, const double* total,
                       const double* const* c, const double* const* base,
                       const std::uint32_t* offsets, std::size_t count,
                       double weight, double* out);

// The side-by-side additions (see side_by_side_function); avx512 runs
// avx2's, four columns to an instruction.
void add_side_by_side_baseline(const double* before, std::size_t width,
                               const double* factor, const double* values,
                               double* backs, double* fores,
                               const std::uint32_t* at);
void add_side_by_side_avx2(const double* before, std::size_t width,
                           const double* factor, const double* values,
                           double* backs, double* fores,
                           const std::uint32_t* at);

}  // namespace runzelk
