// Which build of the quadrature kernel runs: the widest vector
// instructions the processor has.
#include "engines/prune/quadrature_kernel.h"

namespace runzelk {

std::size_t quad_kernel_builds(quad_kernel_build* out, std::size_t room) {
    std::size_t n = 0;
    if (n < room) out[n++] = {"baseline", quad_kernel_baseline};
#if RUNZELK_QUAD_X86_BUILDS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && n < room)
        out[n++] = {"avx2", quad_kernel_avx2};
    if (__builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512dq") && n < room)
        out[n++] = {"avx512", quad_kernel_avx512};
#endif
    return n;
}

quad_kernel quad_kernel_widest() {
    quad_kernel_build builds[3];
    const std::size_t n = quad_kernel_builds(builds, 3);
    return builds[n - 1].kernel;
}

}  // namespace runzelk
