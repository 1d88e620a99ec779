#include "engines/enumerate/side_by_side.h"

#include <cstring>

namespace runzelk {

namespace {

typedef double four_doubles __attribute__((vector_size(32)));

__attribute__((always_inline)) inline void add_side_by_side(
    const double* before, std::size_t width, const double* factor,
    const double* values, double* backs, double* fores,
    const std::uint32_t* at) {
    four_doubles factors;
    std::memcpy(&factors, factor, sizeof factors);
    for (std::size_t l = 0; l < width; ++l) {
        const four_doubles each = {before[l], before[l], before[l], before[l]};
        double* b = backs + at[l * 4];
        double* f = fores + at[l * 4];
        four_doubles sum;
        four_doubles value;
        std::memcpy(&sum, b, sizeof sum);
        sum = sum + factors * each;
        std::memcpy(b, &sum, sizeof sum);
        std::memcpy(&sum, f, sizeof sum);
        std::memcpy(&value, values + l * 4, sizeof value);
        sum = value + sum;
        std::memcpy(f, &sum, sizeof sum);
    }
}

void add_side_by_side_baseline(const double* before, std::size_t width,
                               const double* factor, const double* values,
                               double* backs, double* fores,
                               const std::uint32_t* at) {
    add_side_by_side(before, width, factor, values, backs, fores, at);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void add_side_by_side_avx2(
    const double* before, std::size_t width, const double* factor,
    const double* values, double* backs, double* fores,
    const std::uint32_t* at) {
    add_side_by_side(before, width, factor, values, backs, fores, at);
}
#endif

}  // namespace

side_by_side_function side_by_side_for(instruction_set instructions) {
    if (instructions == instruction_set::widest)
        instructions = widest_instruction_set();
#if defined(__x86_64__)
    if (instructions != instruction_set::baseline) return add_side_by_side_avx2;
#endif
    return add_side_by_side_baseline;
}

}  // namespace runzelk
