#include "engines/enumerate/tally_terms.h"

#include <cstring>

namespace runzelk {

void term_shapes::fill(std::vector<term>& terms, const std::int32_t* unchanged) {
    for (std::int32_t m0 = 0; m0 <= unchanged[0]; ++m0)
        for (std::int32_t m1 = 0; m1 <= unchanged[1]; ++m1)
            for (std::int32_t m2 = 0; m2 <= unchanged[2]; ++m2)
                for (std::int32_t m3 = 0; m3 <= unchanged[3]; ++m3) {
                    term t;
                    t.m[0] = static_cast<std::uint8_t>(m0);
                    t.m[1] = static_cast<std::uint8_t>(m1);
                    t.m[2] = static_cast<std::uint8_t>(m2);
                    t.m[3] = static_cast<std::uint8_t>(m3);
                    t.total = static_cast<std::uint8_t>(m0 + m1 + m2 + m3);
                    const std::int32_t at[4] = {
                        m0, unchanged[0] + 1 + m1,
                        unchanged[0] + unchanged[1] + 2 + m2,
                        unchanged[0] + unchanged[1] + unchanged[2] + 3 + m3};
                    for (int k = 0; k < 4; ++k)
                        t.at[k] = static_cast<std::uint16_t>(at[k] * 32);
                    terms.push_back(t);
                }
}

void sumloops(const std::int32_t* unchanged, const double* total,
              const double* const* c, const std::array<const double*, 4>* g,
              std::size_t count, double weight, double* out) {
    for (std::size_t j = 0; j < count; ++j) {
        const double* g0 = g[j][0];
        const double* g1 = g[j][1];
        const double* g2 = g[j][2];
        const double* g3 = g[j][3];
        double sum = 0.0;
        for (std::int32_t m0 = 0; m0 <= unchanged[0]; ++m0) {
            const double q0 = g0[m0] * c[0][m0];
            for (std::int32_t m1 = 0; m1 <= unchanged[1]; ++m1) {
                const double q01 = q0 * (g1[m1] * c[1][m1]);
                for (std::int32_t m2 = 0; m2 <= unchanged[2]; ++m2) {
                    const double q012 = q01 * (g2[m2] * c[2][m2]);
                    const double* t3 = total + (m0 + m1 + m2);
                    for (std::int32_t m3 = 0; m3 <= unchanged[3]; ++m3)
                        sum = t3[m3] * (q012 * (g3[m3] * c[3][m3])) + sum;
                }
            }
        }
        out[j] = sum * weight;
    }
}

namespace {

// Four doubles multiplied and added element by element: each element's
// operations are IEEE double operations of their own, whatever
// instructions carry them.
typedef double fourdoubles __attribute__((vector_size(32)));

// foremodel's terms for H fours of tallies side by side, from their
// factors q[h] (laid out as term::at says): sums[h] gets four sums, one in
// each element.
template <int H>
__attribute__((always_inline)) inline void fourterms(
    const term* first, const term* last, const double* total,
    const fourdoubles* const* q, fourdoubles* sums) {
    static_assert(sizeof(fourdoubles) == 32, "term::at counts 32-byte factors");
    for (int h = 0; h < H; ++h) sums[h] = fourdoubles{0.0, 0.0, 0.0, 0.0};
    for (const term* t = first; t != last; ++t) {
        const double f = total[t->total];
        const fourdoubles factor = {f, f, f, f};
        for (int h = 0; h < H; ++h) {
            const char* base = reinterpret_cast<const char*>(q[h]);
            const fourdoubles& q0 = *reinterpret_cast<const fourdoubles*>(base + t->at[0]);
            const fourdoubles& q1 = *reinterpret_cast<const fourdoubles*>(base + t->at[1]);
            const fourdoubles& q2 = *reinterpret_cast<const fourdoubles*>(base + t->at[2]);
            const fourdoubles& q3 = *reinterpret_cast<const fourdoubles*>(base + t->at[3]);
            sums[h] = factor * (((q0 * q1) * q2) * q3) + sums[h];
        }
    }
}

// Tally j's gamma quotients of state k: byte k of offsets[j] past base[k].
inline const double* quotientsof(const double* const* base,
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

typedef std::int64_t fourlongs __attribute__((vector_size(32)));
typedef std::uint32_t fourints __attribute__((vector_size(16)));

// sumkinds for three or more tallies. Four tallies at a time, one in each
// element (the last one repeated when fewer are left), their factors of
// each state and m, gamma quotient times coefficient, formed once; two
// such fours side by side while there are more than four, so that two
// chains of additions overlap.
//
// `Select`: the factors of one state and m are those of the 8 offsets 0
// to 7 (every offset is below 8), formed once for the call, and each
// tally's is picked out by its offset (one two-table permute with AVX-512,
// a few permutes and a blend with AVX2), instead of being formed for each
// tally from its own quotient.
template <bool Select>
__attribute__((always_inline)) inline void sumfours(
    const term* first, const term* last, const std::int32_t* unchanged,
    const double* total, const double* const* c, const double* const* base,
    const std::uint32_t* offsets, std::size_t count, double weight,
    double* out) {
    alignas(32) fourdoubles factors[2][4 * term_shapes::bound];
    const fourdoubles* q[2] = {factors[0], factors[1]};
    alignas(32) fourdoubles low[4 * term_shapes::bound];
    alignas(32) fourdoubles high[4 * term_shapes::bound];
    if (Select) {
        fourdoubles* l = low;
        fourdoubles* h = high;
        for (int k = 0; k < 4; ++k)
            for (std::int32_t m = 0; m <= unchanged[k]; ++m, ++l, ++h) {
                const double cm = c[k][m];
                const fourdoubles cs = {cm, cm, cm, cm};
                fourdoubles gs;
                std::memcpy(&gs, base[k] + m, sizeof gs);
                *l = gs * cs;
                std::memcpy(&gs, base[k] + m + 4, sizeof gs);
                *h = gs * cs;
            }
    }
    auto formfactors = [&](std::size_t from, fourdoubles* at) {
#if RUNZELK_SELECTS
        if (Select) {
            // The offsets run on past the last tally (see sumkinds).
            fourints packed;
            std::memcpy(&packed, offsets + from, sizeof packed);
            const fourdoubles* l = low;
            const fourdoubles* h = high;
            for (int k = 0; k < 4; ++k) {
                const fourints shift = {8u * k, 8u * k, 8u * k, 8u * k};
                const fourlongs select =
                    __builtin_convertvector((packed >> shift) & 0xFFu, fourlongs);
                for (std::int32_t m = 0; m <= unchanged[k]; ++m, ++at, ++l, ++h)
                    *at = __builtin_shuffle(*l, *h, select);
            }
            return;
        }
#endif
        std::uint32_t kind[4];
        for (std::size_t l = 0; l < 4; ++l)
            kind[l] = offsets[from + l < count ? from + l : count - 1];
        for (int k = 0; k < 4; ++k) {
            const double* g0 = quotientsof(base, kind[0], k);
            const double* g1 = quotientsof(base, kind[1], k);
            const double* g2 = quotientsof(base, kind[2], k);
            const double* g3 = quotientsof(base, kind[3], k);
            for (std::int32_t m = 0; m <= unchanged[k]; ++m, ++at) {
                const double cm = c[k][m];
                const fourdoubles gs = {g0[m], g1[m], g2[m], g3[m]};
                const fourdoubles cs = {cm, cm, cm, cm};
                *at = gs * cs;
            }
        }
    };
    const fourdoubles weights = {weight, weight, weight, weight};
    auto store = [&](std::size_t from, const fourdoubles& sum) {
        const fourdoubles weighted = sum * weights;
        for (std::size_t l = 0; l < 4 && from + l < count; ++l)
            out[from + l] = weighted[l];
    };
    fourdoubles sums[2];
    std::size_t j = 0;
    for (; j + 4 < count; j += 8) {
        formfactors(j, factors[0]);
        formfactors(j + 4, factors[1]);
        fourterms<2>(first, last, total, q, sums);
        store(j, sums[0]);
        store(j + 4, sums[1]);
    }
    if (j < count) {
        formfactors(j, factors[0]);
        fourterms<1>(first, last, total, q, sums);
        store(j, sums[0]);
    }
}

template <bool Select>
__attribute__((always_inline)) inline void sumkindsin(
    term_shapes& shapes, const std::int32_t* unchanged, const double* total,
    const double* const* c, const double* const* base,
    const std::uint32_t* offsets, std::size_t count, double weight,
    double* out) {
    const std::vector<term>* terms = shapes.find(unchanged);
    if (terms == nullptr) {
        std::vector<std::array<const double*, 4>> g(count);
        for (std::size_t j = 0; j < count; ++j)
            for (int k = 0; k < 4; ++k) g[j][k] = quotientsof(base, offsets[j], k);
        sumloops(unchanged, total, c, g.data(), count, weight, out);
        return;
    }
    // The same terms in the same order, from a list instead of four nested
    // loops.
    if (count < 3) {
        std::array<const double*, 4> g[2];
        for (std::size_t j = 0; j < count; ++j)
            for (int k = 0; k < 4; ++k) g[j][k] = quotientsof(base, offsets[j], k);
        if (count == 2)
            sumterms<2>(terms->data(), terms->data() + terms->size(), total, c,
                        g, weight, out);
        else if (count == 1)
            sumterms<1>(terms->data(), terms->data() + terms->size(), total, c,
                        g, weight, out);
        return;
    }
    sumfours<Select>(terms->data(), terms->data() + terms->size(), unchanged,
                     total, c, base, offsets, count, weight, out);
}

// The same source built three times. Each element's operations are the
// same IEEE double operations in every build, never fused.
void sumkindsbaseline(term_shapes& shapes, const std::int32_t* unchanged,
                      const double* total, const double* const* c,
                      const double* const* base, const std::uint32_t* offsets,
                      std::size_t count, double weight, double* out) {
    sumkindsin<false>(shapes, unchanged, total, c, base, offsets, count,
                      weight, out);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void sumkindsavx2(
    term_shapes& shapes, const std::int32_t* unchanged, const double* total,
    const double* const* c, const double* const* base,
    const std::uint32_t* offsets, std::size_t count, double weight,
    double* out) {
    sumkindsin<RUNZELK_SELECTS>(shapes, unchanged, total, c, base, offsets,
                                count, weight, out);
}

#if RUNZELK_SELECTS
__attribute__((target("avx512f,avx512vl"))) void sumkindsavx512(
    term_shapes& shapes, const std::int32_t* unchanged, const double* total,
    const double* const* c, const double* const* base,
    const std::uint32_t* offsets, std::size_t count, double weight,
    double* out) {
    sumkindsin<true>(shapes, unchanged, total, c, base, offsets, count,
                     weight, out);
}
#endif
#endif

}  // namespace

std::vector<sums_build> runnablebuilds() {
    std::vector<sums_build> builds{sums_build::baseline};
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) builds.push_back(sums_build::avx2);
#if RUNZELK_SELECTS
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
        builds.push_back(sums_build::avx512);
#endif
#endif
    return builds;
}

sums_build widestbuild() { return runnablebuilds().back(); }

sumkindsfunction sumkindsfor(sums_build build) {
    if (build == sums_build::widest) build = widestbuild();
#if RUNZELK_SELECTS
    if (build == sums_build::avx512) return sumkindsavx512;
#endif
#if defined(__x86_64__)
    if (build == sums_build::avx2) return sumkindsavx2;
#endif
    return sumkindsbaseline;
}

}  // namespace runzelk
