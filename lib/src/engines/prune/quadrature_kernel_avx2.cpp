// The quadrature kernel built for AVX2: four doubles to a vector.
#include "engines/prune/quadrature_steps.h"
#include "engines/prune/spread_steps.h"

namespace runzelk {

void quad_kernel_avx2(const quad_step* steps, std::size_t count,
                      const quad_input* inputs, const quad_chunk& chunk,
                      quad_root& root) {
    run_steps<four_doubles>(steps, count, inputs, chunk, root);
}

void quad_spread_avx2(const quad_run* runs, std::size_t count,
                      const double* from, double* out, int rows) {
    spread_rows<four_doubles>(runs, count, from, out, rows);
}

}  // namespace runzelk
