// The quadrature scorer's kernel, built for the baseline instruction set,
// AVX2 and AVX-512 from one source. Every loop runs over the points of a
// chunk with a fixed count, so each build turns it into vector
// instructions of its own width; the operations on each point are the
// same IEEE double operations in the same order in every build, never
// fused.
#include "engines/prune/quadrature_kernel.h"

#include <cmath>

#if defined(__GNUC__)
#define QUAD_INLINE inline __attribute__((always_inline))
#else
#define QUAD_INLINE inline
#endif

namespace runzelk {

namespace {

constexpr int lanes = quad_lanes;

// A point whose largest value falls below this is brought back to [0.5, 1)
// and its exponent notes the power of two: far enough above the smallest
// normal double that the product of two such messages stays normal.
constexpr double small_value = 0x1p-256;

// The product of a step's children: four rows (the node's states) and the
// exponent of each point.
struct alignas(64) product {
    double row[4][lanes];
    double exponent[lanes];
};

// P(x -> s) = r [x = s] + (1 - r) pi_s for the leaf's state s.
QUAD_INLINE void leaf_start(product& a, const double* pi,
                            const quad_input& in) {
    const double* ps = pi + in.state * lanes;
    const double cr = in.retain;
    const double cd = 1.0 - cr;
    for (int x = 0; x < 4; ++x) {
        const double same = x == in.state ? cr : 0.0;
        for (int p = 0; p < lanes; ++p) a.row[x][p] = cd * ps[p] + same;
    }
    for (int p = 0; p < lanes; ++p) a.exponent[p] = 0.0;
}

QUAD_INLINE void leaf_times(product& a, const double* pi,
                            const quad_input& in) {
    const double* ps = pi + in.state * lanes;
    const double cr = in.retain;
    const double cd = 1.0 - cr;
    for (int x = 0; x < 4; ++x) {
        const double same = x == in.state ? cr : 0.0;
        for (int p = 0; p < lanes; ++p) a.row[x][p] *= cd * ps[p] + same;
    }
}

QUAD_INLINE void slot_start(product& a, const double* slot) {
    for (int x = 0; x < 4; ++x)
        for (int p = 0; p < lanes; ++p) a.row[x][p] = slot[x * lanes + p];
    for (int p = 0; p < lanes; ++p) a.exponent[p] = slot[4 * lanes + p];
}

QUAD_INLINE void slot_times(product& a, const double* slot) {
    for (int x = 0; x < 4; ++x)
        for (int p = 0; p < lanes; ++p) a.row[x][p] *= slot[x * lanes + p];
    for (int p = 0; p < lanes; ++p) a.exponent[p] += slot[4 * lanes + p];
}

QUAD_INLINE double largest(const product& a, int p) {
    const double m01 = a.row[0][p] > a.row[1][p] ? a.row[0][p] : a.row[1][p];
    const double m23 = a.row[2][p] > a.row[3][p] ? a.row[2][p] : a.row[3][p];
    return m01 > m23 ? m01 : m23;
}

// Powers of two only, so the rescaled values are the same numbers.
void rescale_points(product& a) {
    for (int p = 0; p < lanes; ++p) {
        const double m = largest(a, p);
        if (!(m < small_value && m > 0.0)) continue;
        int e = 0;
        std::frexp(m, &e);
        for (int x = 0; x < 4; ++x) a.row[x][p] = std::ldexp(a.row[x][p], -e);
        a.exponent[p] += e;
    }
}

QUAD_INLINE void rescale_small(product& a) {
    int any = 0;
    for (int p = 0; p < lanes; ++p) {
        const double m = largest(a, p);
        any |= static_cast<int>(m < small_value) & static_cast<int>(m > 0.0);
    }
    if (any) rescale_points(a);
}

QUAD_INLINE void multiply_children(product& a, const double* pi,
                                   const quad_input* in, std::int32_t count,
                                   const double* slots) {
    if (in[0].slot < 0)
        leaf_start(a, pi, in[0]);
    else
        slot_start(a, slots + in[0].slot * quad_slot_doubles);
    for (std::int32_t k = 1; k < count; ++k) {
        if (in[k].slot < 0)
            leaf_times(a, pi, in[k]);
        else
            slot_times(a, slots + in[k].slot * quad_slot_doubles);
        // Many children can take a product below any double: rescale
        // after every second.
        if (k % 2 == 1 && k + 1 < count) rescale_small(a);
    }
    rescale_small(a);
}

// The message to the parent: sum_y P(x -> y) L(y) = r L(x) + (1 - r) sum_y
// pi_y L(y).
QUAD_INLINE void message_out(const product& a, const double* pi, double r,
                             double* out) {
    const double d = 1.0 - r;
    const double* p0 = pi;
    const double* p1 = pi + lanes;
    const double* p2 = pi + 2 * lanes;
    const double* p3 = pi + 3 * lanes;
    for (int p = 0; p < lanes; ++p) {
        const double fresh =
            d * (((p0[p] * a.row[0][p] + p1[p] * a.row[1][p]) +
                  p2[p] * a.row[2][p]) +
                 p3[p] * a.row[3][p]);
        for (int x = 0; x < 4; ++x) out[x * lanes + p] = r * a.row[x][p] + fresh;
        out[4 * lanes + p] = a.exponent[p];
    }
}

// The root: sum_x pi_x L(x).
QUAD_INLINE void root_out(const product& a, const double* pi, quad_root& root) {
    const double* p0 = pi;
    const double* p1 = pi + lanes;
    const double* p2 = pi + 2 * lanes;
    const double* p3 = pi + 3 * lanes;
    for (int p = 0; p < lanes; ++p) {
        root.value[p] = ((p0[p] * a.row[0][p] + p1[p] * a.row[1][p]) +
                         p2[p] * a.row[2][p]) +
                        p3[p] * a.row[3][p];
        root.exponent[p] = a.exponent[p];
    }
}

QUAD_INLINE void run_steps(const quad_step* steps, std::size_t count,
                           const quad_input* inputs, const quad_chunk& chunk,
                           quad_root& root) {
    product a;
    for (std::size_t i = 0; i < count; ++i) {
        const quad_step& s = steps[i];
        multiply_children(a, chunk.pi, inputs + s.first, s.last - s.first,
                          chunk.slots);
        if (s.out < 0)
            root_out(a, chunk.pi, root);
        else
            message_out(a, chunk.pi, s.retain,
                        chunk.slots + s.out * quad_slot_doubles);
    }
}

void kernel_baseline(const quad_step* steps, std::size_t count,
                     const quad_input* inputs, const quad_chunk& chunk,
                     quad_root& root) {
    run_steps(steps, count, inputs, chunk, root);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void kernel_avx2(
    const quad_step* steps, std::size_t count, const quad_input* inputs,
    const quad_chunk& chunk, quad_root& root) {
    run_steps(steps, count, inputs, chunk, root);
}

#if defined(__clang__)
#define QUAD_AVX512 "avx512f"
#else
#define QUAD_AVX512 "avx512f,prefer-vector-width=512"
#endif
__attribute__((target(QUAD_AVX512))) void kernel_avx512(
    const quad_step* steps, std::size_t count, const quad_input* inputs,
    const quad_chunk& chunk, quad_root& root) {
    run_steps(steps, count, inputs, chunk, root);
}
#endif

}  // namespace

std::size_t quad_kernel_builds(quad_kernel_build* out, std::size_t room) {
    std::size_t n = 0;
    if (n < room) out[n++] = {"baseline", kernel_baseline};
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && n < room)
        out[n++] = {"avx2", kernel_avx2};
    if (__builtin_cpu_supports("avx512f") && n < room)
        out[n++] = {"avx512", kernel_avx512};
#endif
    return n;
}

quad_kernel quad_kernel_widest() {
    quad_kernel_build builds[3];
    const std::size_t n = quad_kernel_builds(builds, 3);
    return builds[n - 1].kernel;
}

}  // namespace runzelk
