// The quadrature kernel built for the instruction set that every processor of
// the target runs (SSE2 on x86-64): two doubles to a vector.
#include "engines/prune/quadrature_steps.h"
#include "engines/prune/spread_steps.h"

namespace runzelk {

void quad_kernel_baseline(const quad_step* steps, std::size_t count,
                          const quad_input* inputs, const quad_chunk& chunk,
                          quad_root& root) {
    run_steps<two_doubles>(steps, count, inputs, chunk, root);
}

void quad_spread_baseline(const quad_run* runs, std::size_t count,
                          const double* from, double* out, int rows) {
    spread_rows<two_doubles>(runs, count, from, out, rows);
}

}  // namespace runzelk
