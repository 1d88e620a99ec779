// The enumerate engine's vector code built for AVX-512: each tally's factors
// picked by one two-table permute.
#include "engines/enumerate/enumerate_kernels.h"
#include "engines/enumerate/tally_steps.h"

namespace runzelk {

void sum_listed_avx512(const term* first, const term* last,
                       const std::int32_t* unchanged, const double* total,
                       const double* const* c, const double* const* base,
                       const std::uint32_t* offsets, std::size_t count,
                       double weight, double* out) {
    sum_listed_in<RUNZELK_SELECTS>(first, last, unchanged, total, c, base,
                                   offsets, count, weight, out);
}

}  // namespace runzelk
