// foremodel's arithmetic for the enumerate engine (private to the
// library): coefficient lists grown as getcoeff grows them, and the sums
// of foremodel's terms, with foremodel's operands in foremodel's order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "simd/instruction_set.h"

namespace runzelk {

// Multiplies the coefficient list run[0..length] (length + 1 entries) by
// (x + z) in place, the way getcoeff grows its running list; afterwards it
// has length + 2 entries, so run must have room for them.
inline void grow_coefficients(double* run, std::int32_t length, double x) {
    run[length + 1] = 0.0;
    for (std::int32_t i = length + 1; i > 0; --i)
        run[i] = x * run[i] + run[i - 1];
    run[0] = x * run[0];
}

// One term of foremodel's loops: the m of each state and their sum, and
// where the term's factor of each state lies in a block of factors that
// holds, state after state, the factors of m = 0 to the bound (in bytes,
// for factors of four doubles).
struct term {
    std::uint8_t m[4];
    std::uint8_t total;
    std::uint16_t at[4];
};

// foremodel's terms for loop bounds (the unchanged counts) below `bound`,
// in foremodel's order, tabled as they are first asked for.
class term_shapes {
public:
    static constexpr std::int32_t bound = 8;
    term_shapes() : shapes_(bound * bound * bound * bound) {}
    // Null when a bound is too large for the table.
    const std::vector<term>* find(const std::int32_t* unchanged) {
        if ((unchanged[0] | unchanged[1] | unchanged[2] | unchanged[3]) >=
            bound)
            return nullptr;
        std::vector<term>& terms =
            shapes_[((unchanged[0] * bound + unchanged[1]) * bound +
                     unchanged[2]) *
                        bound +
                    unchanged[3]];
        if (terms.empty()) fill(terms, unchanged);
        return &terms;
    }

private:
    static void fill(std::vector<term>& terms, const std::int32_t* unchanged);
    std::vector<std::vector<term>> shapes_;
};

// The same for `count` tallies and loop bounds of any size: the terms from
// four nested loops.
void sum_loops(const std::int32_t* unchanged, const double* total,
               const double* const* c, const std::array<const double*, 4>* g,
               std::size_t count, double weight, double* out);

// sum_kinds: sum_terms for `count` tallies, whatever their loop bounds.
// Tally j's gamma quotients of state k start byte k of offsets[j] (below
// 8) past base[k], and base[k] has 8 entries more than the tallies read.
// offsets[count] to offsets[count + 6] must be readable and repeat
// offsets[count - 1].
typedef void (*sum_kinds_function)(term_shapes& shapes,
                                   const std::int32_t* unchanged,
                                   const double* total, const double* const* c,
                                   const double* const* base,
                                   const std::uint32_t* offsets,
                                   std::size_t count, double weight,
                                   double* out);

// sum_kinds as the instruction set runs it; `build` must be one the
// processor runs.
sum_kinds_function sum_kinds_for(instruction_set build);

}  // namespace runzelk
