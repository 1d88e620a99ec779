// The enumerate engine's vector code built for AVX2: four doubles to a vector,
// each tally's factors picked by a few permutes.
#include "engines/enumerate/enumerate_kernels.h"
#include "engines/enumerate/side_by_side_steps.h"
#include "engines/enumerate/tally_steps.h"

namespace runzelk {

void sum_listed_avx2(const term* first, const term* last,
                     const std::int32_t* unchanged, const double* total,
                     const double* const* c, const double* const* base,
                     const std::uint32_t* offsets, std::size_t count,
                     double weight, double* out) {
    sum_listed_in<RUNZELK_SELECTS>(first, last, unchanged, total, c, base,
                                   offsets, count, weight, out);
}

void add_side_by_side_avx2(const double* before, std::size_t width,
                           const double* factor, const double* values,
                           double* backs, double* fores,
                           const std::uint32_t* at) {
    add_side_by_side(before, width, factor, values, backs, fores, at);
}

}  // namespace runzelk
