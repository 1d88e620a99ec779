// The enumerate engine's vector code, written once for every build.
//
// Included only by the engine's build files (enumerate_kernels_*.cpp),
// each compiled with the instruction set of its build, so that the vector
// types below become that set's registers; each element's operations are
// the same IEEE double operations in every build, never fused. No
// standard-library templates here: an instance built for one instruction
// set could be picked by the linker for another's callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engines/enumerate/tally_terms.h"

namespace runzelk {
// Internal linkage: each build's file has its own copy, compiled for its
// instruction set, which the linker never merges with another's.
namespace {

// foremodel's sum over `terms` for N tallies at once that share their
// coefficient lists c[k] and their total exponent, and differ in their
// gamma quotients g[j][k]: the factor of state k is g[j][k][m] * c[k][m]
// (gammabase[k][n] / gammabase[k][0] times coeff[k][m]) and the term's
// weight total[m0 + m1 + m2 + m3]. out[j] is sum j times `weight`.
template <std::size_t N>
__attribute__((always_inline)) inline void sum_terms(
    const term* first, const term* last, const double* total,
    const double* const* c, const double* const (*g)[4], double weight,
    double* out) {
    double sum[N];
    for (std::size_t j = 0; j < N; ++j) sum[j] = 0.0;
    for (const term* t = first; t != last; ++t) {
        const std::uint8_t m0 = t->m[0];
        const std::uint8_t m1 = t->m[1];
        const std::uint8_t m2 = t->m[2];
        const std::uint8_t m3 = t->m[3];
        const double factor = total[t->total];
        const double c0 = c[0][m0];
        const double c1 = c[1][m1];
        const double c2 = c[2][m2];
        const double c3 = c[3][m3];
        for (std::size_t j = 0; j < N; ++j)
            sum[j] = factor * ((((g[j][0][m0] * c0) * (g[j][1][m1] * c1)) *
                                (g[j][2][m2] * c2)) *
                               (g[j][3][m3] * c3)) +
                     sum[j];
    }
    for (std::size_t j = 0; j < N; ++j) out[j] = sum[j] * weight;
}

// Four doubles multiplied and added element by element: each element's
// operations are IEEE double operations of their own, whatever
// instructions carry them.
typedef double four_doubles __attribute__((vector_size(32)));

// foremodel's terms for H fours of tallies side by side, from their
// factors q[h] (laid out as term::at says): sums[h] gets four sums, one in
// each element.
template <int H>
__attribute__((always_inline)) inline void four_terms(
    const term* first, const term* last, const double* total,
    const four_doubles* const* q, four_doubles* sums) {
    static_assert(sizeof(four_doubles) == 32,
                  "term::at counts 32-byte factors");
    for (int h = 0; h < H; ++h) sums[h] = four_doubles{0.0, 0.0, 0.0, 0.0};
    for (const term* t = first; t != last; ++t) {
        const double f = total[t->total];
        const four_doubles factor = {f, f, f, f};
        for (int h = 0; h < H; ++h) {
            const char* base = reinterpret_cast<const char*>(q[h]);
            const four_doubles& q0 =
                *reinterpret_cast<const four_doubles*>(base + t->at[0]);
            const four_doubles& q1 =
                *reinterpret_cast<const four_doubles*>(base + t->at[1]);
            const four_doubles& q2 =
                *reinterpret_cast<const four_doubles*>(base + t->at[2]);
            const four_doubles& q3 =
                *reinterpret_cast<const four_doubles*>(base + t->at[3]);
            sums[h] = factor * (((q0 * q1) * q2) * q3) + sums[h];
        }
    }
}

// Tally j's gamma quotients of state k: byte k of offsets[j] past base[k].
inline const double* quotients_of(const double* const* base,
                                  std::uint32_t offsets, int k) {
    return base[k] + (offsets >> (8 * k) & 0xFFu);
}

// The build with permutes needs GCC's shuffle of two vectors by a vector
// of indices; other compilers go without it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define RUNZELK_SELECTS 1
#else
#define RUNZELK_SELECTS 0
#endif

typedef std::int64_t four_longs __attribute__((vector_size(32)));
typedef std::uint32_t four_ints __attribute__((vector_size(16)));

// The factors of one state and m, gamma quotient times coefficient, for
// the 8 offsets 0 to 7 (every offset is below 8): offsets 0 to 3 in
// low, 4 to 7 in high, state after state as term::at lays them out.
struct offset_factors {
    alignas(32) four_doubles low[4 * term_shapes::bound];
    alignas(32) four_doubles high[4 * term_shapes::bound];
};

__attribute__((always_inline)) inline void form_offset_factors(
    const std::int32_t* unchanged, const double* const* c,
    const double* const* base, offset_factors& table) {
    four_doubles* l = table.low;
    four_doubles* h = table.high;
    for (int k = 0; k < 4; ++k)
        for (std::int32_t m = 0; m <= unchanged[k]; ++m, ++l, ++h) {
            const double cm = c[k][m];
            const four_doubles cs = {cm, cm, cm, cm};
            four_doubles gs;
            std::memcpy(&gs, base[k] + m, sizeof gs);
            *l = gs * cs;
            std::memcpy(&gs, base[k] + m + 4, sizeof gs);
            *h = gs * cs;
        }
}

#if RUNZELK_SELECTS
// The factors of four tallies from offsets[from] on, each picked from the
// table by its offset (one two-table permute with AVX-512, a few permutes
// and a blend with AVX2). The offsets run on past the last tally (see
// sum_kinds_function).
__attribute__((always_inline)) inline void select_factors(
    const std::int32_t* unchanged, const std::uint32_t* offsets,
    std::size_t from, const offset_factors& table, four_doubles* at) {
    four_ints packed;
    std::memcpy(&packed, offsets + from, sizeof packed);
    const four_doubles* l = table.low;
    const four_doubles* h = table.high;
    for (int k = 0; k < 4; ++k) {
        const four_ints shift = {8u * k, 8u * k, 8u * k, 8u * k};
        const four_longs select =
            __builtin_convertvector((packed >> shift) & 0xFFu, four_longs);
        for (std::int32_t m = 0; m <= unchanged[k]; ++m, ++at, ++l, ++h)
            *at = __builtin_shuffle(*l, *h, select);
    }
}
#endif

// The factors of four tallies from offsets[from] on (the last one
// repeated when fewer are left), each formed from its own quotients.
__attribute__((always_inline)) inline void form_factors(
    const std::int32_t* unchanged, const double* const* c,
    const double* const* base, const std::uint32_t* offsets, std::size_t from,
    std::size_t count, four_doubles* at) {
    std::uint32_t kind[4];
    for (std::size_t l = 0; l < 4; ++l)
        kind[l] = offsets[from + l < count ? from + l : count - 1];
    for (int k = 0; k < 4; ++k) {
        const double* g0 = quotients_of(base, kind[0], k);
        const double* g1 = quotients_of(base, kind[1], k);
        const double* g2 = quotients_of(base, kind[2], k);
        const double* g3 = quotients_of(base, kind[3], k);
        for (std::int32_t m = 0; m <= unchanged[k]; ++m, ++at) {
            const double cm = c[k][m];
            const four_doubles gs = {g0[m], g1[m], g2[m], g3[m]};
            const four_doubles cs = {cm, cm, cm, cm};
            *at = gs * cs;
        }
    }
}

// Four sums times the weight, to out[from] on, as many as are left.
__attribute__((always_inline)) inline void store_weighted(
    const four_doubles& sum, double weight, std::size_t from, std::size_t count,
    double* out) {
    const four_doubles weights = {weight, weight, weight, weight};
    const four_doubles weighted = sum * weights;
    for (std::size_t l = 0; l < 4 && from + l < count; ++l)
        out[from + l] = weighted[l];
}

// sum_kinds for three or more tallies. Four tallies at a time, one in each
// element (the last one repeated when fewer are left), their factors of
// each state and m formed once; two such fours side by side while there
// are more than four, so that two chains of additions overlap.
//
// `Select`: the factors of one state and m are those of the 8 offsets,
// formed once for the call, and each tally's is picked out by its offset,
// instead of being formed for each tally from its own quotient.
template <bool Select>
__attribute__((always_inline)) inline void sum_fours(
    const term* first, const term* last, const std::int32_t* unchanged,
    const double* total, const double* const* c, const double* const* base,
    const std::uint32_t* offsets, std::size_t count, double weight,
    double* out) {
    alignas(32) four_doubles factors[2][4 * term_shapes::bound];
    const four_doubles* q[2] = {factors[0], factors[1]};
    offset_factors table;
    if (Select) form_offset_factors(unchanged, c, base, table);
    auto factors_of = [&](std::size_t from, four_doubles* at) {
#if RUNZELK_SELECTS
        if (Select) {
            select_factors(unchanged, offsets, from, table, at);
            return;
        }
#endif
        form_factors(unchanged, c, base, offsets, from, count, at);
    };
    four_doubles sums[2];
    std::size_t j = 0;
    for (; j + 4 < count; j += 8) {
        factors_of(j, factors[0]);
        factors_of(j + 4, factors[1]);
        four_terms<2>(first, last, total, q, sums);
        store_weighted(sums[0], weight, j, count, out);
        store_weighted(sums[1], weight, j + 4, count, out);
    }
    if (j < count) {
        factors_of(j, factors[0]);
        four_terms<1>(first, last, total, q, sums);
        store_weighted(sums[0], weight, j, count, out);
    }
}

// sum_kinds over the listed terms [first, last) of the tallies' loop
// bounds.
template <bool Select>
__attribute__((always_inline)) inline void sum_listed_in(
    const term* first, const term* last, const std::int32_t* unchanged,
    const double* total, const double* const* c, const double* const* base,
    const std::uint32_t* offsets, std::size_t count, double weight,
    double* out) {
    if (count < 3) {
        const double* g[2][4];
        for (std::size_t j = 0; j < count; ++j)
            for (int k = 0; k < 4; ++k)
                g[j][k] = quotients_of(base, offsets[j], k);
        if (count == 2)
            sum_terms<2>(first, last, total, c, g, weight, out);
        else if (count == 1)
            sum_terms<1>(first, last, total, c, g, weight, out);
        return;
    }
    sum_fours<Select>(first, last, unchanged, total, c, base, offsets, count,
                      weight, out);
}

}  // namespace
}  // namespace runzelk
