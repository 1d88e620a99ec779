// The inner loop of the quadrature scorer: one column's pruning at one
// chunk of quadrature points, all points of the chunk side by side.
//
// The scorer turns a column into a list of steps, one per internal node to
// recompute, children before parents; the kernel runs that list on one
// chunk. A step multiplies its present children's messages (a leaf's formed
// on the spot, an internal child's read from its slot), rescales the points
// whose values have grown small, and writes its own message to its parent
// into its slot; the root's step writes the column's likelihood per point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/instruction_set.h"

namespace runzelk {

// Quadrature points per chunk: a slot (four message rows and one exponent
// row of this many doubles) is 2.5 KB, so the slots of a path from the
// root stay in the first- or second-level cache; 64 ran the 100-leaf
// benchmark's simulated columns about 10% faster than 32.
constexpr int quad_lanes = 64;

// Doubles in one slot.
constexpr std::size_t quad_slot_doubles = 5 * quad_lanes;

// One present child of a step.
struct quad_input {
    std::int32_t slot;   // an internal child's slot, or -1 for a leaf
    std::int32_t state;  // a leaf's state, 0-3
    double retain;       // a leaf's e^-t
};

// One internal node to recompute.
struct quad_step {
    std::int32_t out;          // slot of its message, -1 for the root
    std::int32_t first, last;  // its children: inputs [first, last)
    double retain;             // e^-t of its own branch
};

// One chunk's quadrature points and the slots of its messages. Each
// message's value is its row times 2^exponent (per point).
struct quad_chunk {
    const double* pi;  // [4][quad_lanes]: the composition at each point
    double* slots;     // [slot][5][quad_lanes]
    // The lanes that hold points, rounded up to a multiple of 8: a small
    // rule's one chunk spends nothing on the rest (steps of more than
    // three children run every lane).
    int active = quad_lanes;
};

// The root's result per point: the column's likelihood is value × 2^exponent.
struct alignas(64) quad_root {
    double value[quad_lanes];
    double exponent[quad_lanes];
};

using quad_kernel = void (*)(const quad_step* steps, std::size_t count,
                             const quad_input* inputs, const quad_chunk& chunk,
                             quad_root& root);

// The builds, each in a file of its own compiled for its instruction set;
// the AVX ones exist on x86-64 only (RUNZELK_X86_BUILDS).
void quad_kernel_baseline(const quad_step* steps, std::size_t count,
                          const quad_input* inputs, const quad_chunk& chunk,
                          quad_root& root);
void quad_kernel_avx2(const quad_step* steps, std::size_t count,
                      const quad_input* inputs, const quad_chunk& chunk,
                      quad_root& root);
void quad_kernel_avx512(const quad_step* steps, std::size_t count,
                        const quad_input* inputs, const quad_chunk& chunk,
                        quad_root& root);

// The kernel built for `set`, which the processor must run.
quad_kernel quad_kernel_for(instruction_set set);

// A run of a chunk's lanes reading a message kept for fewer points than
// the chunk's: from its point `from` on, each lane the next point, or
// every lane point `from` (`same`).
struct quad_run {
    std::uint32_t lane, length, from, same;
};

// Writes a kept message (its five values point after point) at a chunk's
// lanes, run by run, into the slot `out`: its first `rows` values (5, or 4
// to leave the slot's exponent row as it is). The runs cover the chunk's
// lanes in order. Copies only: every build writes the same bits.
using quad_spreader = void (*)(const quad_run* runs, std::size_t count,
                               const double* from, double* out, int rows);
void quad_spread_baseline(const quad_run* runs, std::size_t count,
                          const double* from, double* out, int rows);
void quad_spread_avx2(const quad_run* runs, std::size_t count,
                      const double* from, double* out, int rows);
void quad_spread_avx512(const quad_run* runs, std::size_t count,
                        const double* from, double* out, int rows);
quad_spreader quad_spreader_for(instruction_set set);

// Every build of the kernel this processor runs, baseline first; each does
// the same IEEE operations in the same order.
struct quad_kernel_build {
    const char* name;
    quad_kernel kernel;
};
std::size_t quad_kernel_builds(quad_kernel_build* out, std::size_t room);

}  // namespace runzelk
