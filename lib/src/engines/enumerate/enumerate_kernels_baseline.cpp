// The enumerate engine's vector code built for the instruction set that every
// processor of the target runs (SSE2 on x86-64): two doubles to a vector.
#include "engines/enumerate/enumerate_kernels.h"
#include "engines/enumerate/side_by_side_steps.h"
#include "engines/enumerate/tally_steps.h"

namespace runzelk {

void sum_listed_baseline(const term* first, const term* last,
                         const std::int32_t* unchanged, const double* total,
                         const double* const* c, const double* const* base,
                         const std::uint32_t* offsets, std::size_t count,
                         double weight, double* out) {
    sum_listed_in<false>(first, last, unchanged, total, c, base, offsets, count,
                         weight, out);
}

void add_side_by_side_baseline(const double* before, std::size_t width,
                               const double* factor, const double* values,
                               double* backs, double* fores,
                               const std::uint32_t* at) {
    add_side_by_side(before, width, factor, values, backs, fores, at);
}

}  // namespace runzelk
