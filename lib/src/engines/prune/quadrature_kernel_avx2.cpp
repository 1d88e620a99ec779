// The quadrature kernel built for AVX2: four doubles to a vector.
#include "engines/prune/quadrature_steps.h"

namespace runzelk {

void quad_kernel_avx2(const quad_step* steps, std::size_t count,
                      const quad_input* inputs, const quad_chunk& chunk,
                      quad_root& root) {
    run_steps<four_doubles>(steps, count, inputs, chunk, root);
}

}  // namespace runzelk
