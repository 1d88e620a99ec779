/*
 * Picks the AVX2 additions for everything but baseline in x86 builds; without those builds, every
 * choice gets the baseline function.
 */
#include "engines/enumerate/side_by_side.h"

#include "engines/enumerate/enumerate_kernels.h"

namespace runzelk {

side_by_side_function side_by_side_for(instruction_set instructions) {
#if RUNZELK_X86_BUILDS
    if (instructions != instruction_set::baseline) return add_side_by_side_avx2;
#else
    (void)instructions;
#endif
    return add_side_by_side_baseline;
}

}  // namespace runzelk
