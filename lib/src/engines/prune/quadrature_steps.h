// The steps of the quadrature kernel, written once for every build.
//
// Included only by the kernel's build files (quadrature_kernel_*.cpp),
// each compiled with the instruction set of its build, so that the vector
// types below become that set's registers: every loop runs over the points
// of a chunk with a fixed count, and the operations on each point are the
// same IEEE double operations in the same order in every build, never
// fused. No standard-library templates here: an instance built for one
// instruction set could be picked by the linker for another's callers.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engines/prune/quadrature_kernel.h"
#include "numerics/powers_of_two.h"

#if defined(__GNUC__)
#define QUAD_INLINE inline __attribute__((always_inline))
#else
#define QUAD_INLINE inline
#endif

namespace runzelk {
// Internal linkage: each build's file has its own copy, compiled for its
// instruction set, which the linker never merges with another's.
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
        for (int x = 0; x < 4; ++x) a.row[x][p] = scaled_up(a.row[x][p], -e);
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
        const double fresh = d * (((p0[p] * a.row[0][p] + p1[p] * a.row[1][p]) +
                                   p2[p] * a.row[2][p]) +
                                  p3[p] * a.row[3][p]);
        for (int x = 0; x < 4; ++x)
            out[x * lanes + p] = r * a.row[x][p] + fresh;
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

// Steps of at most three children, the common case, run a vector of points
// at a time from the first child to the message out, the product in
// registers. Loads and stores go through memcpy: the rows need no more
// than a double's alignment. Vectors pass by reference only: by value the
// baseline build's calling convention would differ from the others'.
template <class V>
struct vector_steps {
    static constexpr int width = static_cast<int>(sizeof(V) / sizeof(double));

    static QUAD_INLINE void load(V& v, const double* p) {
        __builtin_memcpy(&v, p, sizeof v);
    }
    static QUAD_INLINE void store(double* p, const V& v) {
        __builtin_memcpy(p, &v, sizeof v);
    }

    // A child's kind, known when a step's loop is compiled: its leaf's
    // state (0-3), an internal child, or none (the second of a step of
    // one child).
    static constexpr int internal = -1;
    static constexpr int none = -2;

    // Multiplies (or, first, sets) the product by the message of a child
    // of kind `kind`: `rows` is its slot, or the composition's row of the
    // leaf's state and `cr` the leaf's retain.
    template <int kind, bool first>
    static QUAD_INLINE void take_as(V a[5], const double* rows, double cr,
                                    int at) {
        if constexpr (kind == internal) {
            for (int x = 0; x < 5; ++x) {
                V m;
                load(m, rows + x * lanes + at);
                a[x] = first ? m : (x < 4 ? a[x] * m : a[x] + m);
            }
        } else {
            const double cd = 1.0 - cr;
            V t;
            load(t, rows + at);
            t *= cd;
            // t + 0 would be t itself (t is not -0): only the leaf's own
            // state adds its retain.
            for (int x = 0; x < 4; ++x) {
                const V f = x == kind ? t + cr : t;
                a[x] = first ? f : a[x] * f;
            }
            if (first) a[4] = V{};
        }
    }

    // The same for any child, its kind read at each call.
    template <bool first>
    static QUAD_INLINE void take(V a[5], const quad_input& in, const double* pi,
                                 const double* slots, int at) {
        if (in.slot >= 0)
            return take_as<internal, first>(
                a, slots + in.slot * quad_slot_doubles, 0.0, at);
        const double* rows = pi + in.state * lanes;
        switch (in.state) {
            case 0:
                return take_as<0, first>(a, rows, in.retain, at);
            case 1:
                return take_as<1, first>(a, rows, in.retain, at);
            case 2:
                return take_as<2, first>(a, rows, in.retain, at);
            default:
                return take_as<3, first>(a, rows, in.retain, at);
        }
    }

    // sum_x pi_x a_x.
    static QUAD_INLINE void weighted(V& sum, const V a[5], const double* pi,
                                     int at) {
        // Four named loads: as an array GCC copied the rows through the
        // stack in halves, and every product then waited on a failed
        // store-to-load forward.
        V p0, p1, p2, p3;
        load(p0, pi + at);
        load(p1, pi + lanes + at);
        load(p2, pi + 2 * lanes + at);
        load(p3, pi + 3 * lanes + at);
        sum = ((p0 * a[0] + p1 * a[1]) + p2 * a[2]) + p3 * a[3];
    }

    // Returns whether some point's message fell below small_value.
    static QUAD_INLINE bool step(const quad_step& s, const quad_input* in,
                                 const quad_chunk& chunk, quad_root& root) {
        const std::int32_t count = s.last - s.first;
        const double r = s.retain;
        const double d = 1.0 - r;
        double* out =
            s.out < 0 ? nullptr : chunk.slots + s.out * quad_slot_doubles;
        V lowest = V{} + 1.0;
        for (int at = 0; at < chunk.active; at += width) {
            V a[5];
            take<true>(a, in[0], chunk.pi, chunk.slots, at);
            for (std::int32_t k = 1; k < count; ++k)
                take<false>(a, in[k], chunk.pi, chunk.slots, at);
            V fresh;
            weighted(fresh, a, chunk.pi, at);
            if (out == nullptr) {
                store(root.value + at, fresh);
                store(root.exponent + at, a[4]);
                continue;
            }
            message_at(out, a, fresh, r, d, at, lowest);
        }
        return any_small(lowest);
    }

    // The message to the parent at points [at, at + width) from the product
    // `a` and fresh = sum_x pi_x a_x, keeping the smallest fresh of each
    // lane in `lowest`. The largest message value is at least fresh (pi
    // sums to 1): where no fresh is small, no value needs rescaling. (A
    // fresh of 0, all of the point's values 0, asks for a rescaling that
    // leaves them as they are: one minimum is cheaper than telling it
    // apart.)
    static QUAD_INLINE void message_at(double* out, const V a[5], V& fresh,
                                       double r, double d, int at, V& lowest) {
        lowest = fresh < lowest ? fresh : lowest;
        fresh *= d;
        for (int x = 0; x < 4; ++x)
            store(out + x * lanes + at, r * a[x] + fresh);
        store(out + 4 * lanes + at, a[4]);
    }

    static QUAD_INLINE bool any_small(const V& lowest) {
        for (int k = 0; k < width; ++k)
            if (lowest[k] < small_value) return true;
        return false;
    }

    // step() for a step of one or two children (kinds k0, k1) that is not
    // the root's: the same operations, the children's kinds chosen once
    // per step. (Read in the points' loop, they cost a branch per child
    // and vector, and a mispredicted one at nearly every step's start: a
    // third of the 600-leaf benchmark's time.)
    template <int k0, int k1>
    static bool fixed_step(const quad_input* in, double r, double* out,
                           const double* pi, const double* slots, int active) {
        const double d = 1.0 - r;
        const double* rows0 = k0 == internal
                                  ? slots + in[0].slot * quad_slot_doubles
                                  : pi + k0 * lanes;
        const double* rows1 = k1 == internal
                                  ? slots + in[1].slot * quad_slot_doubles
                                  : pi + (k1 < 0 ? 0 : k1) * lanes;
        const double cr0 = in[0].retain;
        const double cr1 = k1 == none ? 0.0 : in[1].retain;
        V lowest = V{} + 1.0;
        for (int at = 0; at < active; at += width) {
            V a[5];
            take_as<k0, true>(a, rows0, cr0, at);
            if constexpr (k1 != none) take_as<k1, false>(a, rows1, cr1, at);
            V fresh;
            weighted(fresh, a, pi, at);
            message_at(out, a, fresh, r, d, at, lowest);
        }
        return any_small(lowest);
    }

    using fixed_fn = bool (*)(const quad_input*, double, double*, const double*,
                              const double*, int);

#define QUAD_FIXED_ROW(k0)                                                    \
    {                                                                         \
        &fixed_step<k0, none>, &fixed_step<k0, internal>, &fixed_step<k0, 0>, \
            &fixed_step<k0, 1>, &fixed_step<k0, 2>, &fixed_step<k0, 3>        \
    }
    // [first child's kind + 1][second's + 2].
    static constexpr fixed_fn fixed[5][6] = {
        QUAD_FIXED_ROW(internal), QUAD_FIXED_ROW(0), QUAD_FIXED_ROW(1),
        QUAD_FIXED_ROW(2), QUAD_FIXED_ROW(3)};
#undef QUAD_FIXED_ROW

    static QUAD_INLINE int kind_of(const quad_input& in) {
        return in.slot < 0 ? in.state : internal;
    }

    // Runs any step of at most three children; returns whether some
    // point's message fell below small_value.
    static QUAD_INLINE bool any_step(const quad_step& s, const quad_input* in,
                                     const quad_chunk& chunk, quad_root& root) {
        const std::int32_t count = s.last - s.first;
        if (s.out < 0 || count > 2) return step(s, in, chunk, root);
        const int k1 = count == 2 ? kind_of(in[1]) : none;
        return fixed[kind_of(in[0]) + 1][k1 + 2](
            in, s.retain, chunk.slots + s.out * quad_slot_doubles, chunk.pi,
            chunk.slots, chunk.active);
    }
};

// Brings the points of a message whose largest value is below small_value
// back to [0.5, 1).
void rescale_message(double* out) {
    for (int p = 0; p < lanes; ++p) {
        double m = 0.0;
        for (int x = 0; x < 4; ++x)
            if (out[x * lanes + p] > m) m = out[x * lanes + p];
        if (!(m < small_value && m > 0.0)) continue;
        int e = 0;
        std::frexp(m, &e);
        for (int x = 0; x < 4; ++x)
            out[x * lanes + p] = scaled_up(out[x * lanes + p], -e);
        out[4 * lanes + p] += e;
    }
}

template <class V>
QUAD_INLINE void run_steps(const quad_step* steps, std::size_t count,
                           const quad_input* inputs, const quad_chunk& chunk,
                           quad_root& root) {
    product a;
    for (std::size_t i = 0; i < count; ++i) {
        const quad_step& s = steps[i];
        if (s.last - s.first <= 3) {
            if (vector_steps<V>::any_step(s, inputs + s.first, chunk, root))
                rescale_message(chunk.slots + s.out * quad_slot_doubles);
            continue;
        }
        multiply_children(a, chunk.pi, inputs + s.first, s.last - s.first,
                          chunk.slots);
        if (s.out < 0)
            root_out(a, chunk.pi, root);
        else
            message_out(a, chunk.pi, s.retain,
                        chunk.slots + s.out * quad_slot_doubles);
    }
}

typedef double two_doubles __attribute__((vector_size(16)));
typedef double four_doubles __attribute__((vector_size(32)));
typedef double eight_doubles __attribute__((vector_size(64)));

}  // namespace
}  // namespace runzelk
