// Which build of the quadrature kernel runs: the one of the instruction
// set chosen for the run.
#include "engines/prune/quadrature_kernel.h"

namespace runzelk {

quad_kernel quad_kernel_for(instruction_set set) {
#if RUNZELK_X86_BUILDS
    if (set == instruction_set::avx512) return quad_kernel_avx512;
    if (set == instruction_set::avx2) return quad_kernel_avx2;
#else
    (void)set;
#endif
    return quad_kernel_baseline;
}

quad_spreader quad_spreader_for(instruction_set set) {
#if RUNZELK_X86_BUILDS
    if (set == instruction_set::avx512) return quad_spread_avx512;
    if (set == instruction_set::avx2) return quad_spread_avx2;
#else
    (void)set;
#endif
    return quad_spread_baseline;
}

std::size_t quad_kernel_builds(quad_kernel_build* out, std::size_t room) {
    std::size_t n = 0;
    for (instruction_set set : runnable_instruction_sets())
        if (n < room) out[n++] = {name_of(set), quad_kernel_for(set)};
    return n;
}

}  // namespace runzelk
