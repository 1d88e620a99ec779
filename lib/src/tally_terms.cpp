#include "tally_terms.h"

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

}  // namespace

// Built for the baseline instruction set and for AVX2 and picked when the
// program starts: the tallies side by side are the elements of vector
// instructions, each element's operations the same IEEE double operations
// either way (and never fused).
__attribute__((target_clones("avx2", "default"))) void sumkinds(
    term_shapes& shapes, const std::int32_t* unchanged, const double* total,
    const double* const* c, const std::array<const double*, 4>* g,
    std::size_t count, double weight, double* out) {
    const std::vector<term>* terms = shapes.find(unchanged);
    if (terms == nullptr) {
        sumloops(unchanged, total, c, g, count, weight, out);
        return;
    }
    // The same terms in the same order, from a list instead of four nested
    // loops.
    const term* first = terms->data();
    const term* last = first + terms->size();
    std::size_t j = 0;
    if (count >= 3) {
        // Four tallies at a time, one in each element (the last one
        // repeated when fewer are left), their factors of each state and m,
        // gamma quotient times coefficient, formed once; two such fours side
        // by side while there are more than four, so that two chains of
        // additions overlap.
        alignas(32) fourdoubles factors[2][4 * term_shapes::bound];
        const fourdoubles* q[2] = {factors[0], factors[1]};
        auto formfactors = [&](std::size_t from, fourdoubles* at) {
            const std::array<const double*, 4>* kind[4];
            for (std::size_t l = 0; l < 4; ++l)
                kind[l] = &g[from + l < count ? from + l : count - 1];
            for (int k = 0; k < 4; ++k)
                for (std::int32_t m = 0; m <= unchanged[k]; ++m, ++at) {
                    const double cm = c[k][m];
                    const fourdoubles gs = {(*kind[0])[k][m], (*kind[1])[k][m],
                                            (*kind[2])[k][m], (*kind[3])[k][m]};
                    const fourdoubles cs = {cm, cm, cm, cm};
                    *at = gs * cs;
                }
        };
        const fourdoubles weights = {weight, weight, weight, weight};
        auto store = [&](std::size_t from, const fourdoubles& sum) {
            const fourdoubles weighted = sum * weights;
            for (std::size_t l = 0; l < 4 && from + l < count; ++l)
                out[from + l] = weighted[l];
        };
        fourdoubles sums[2];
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
        return;
    }
    switch (count) {
    case 2:
        sumterms<2>(first, last, total, c, g, weight, out);
        break;
    case 1:
        sumterms<1>(first, last, total, c, g, weight, out);
        break;
    default:
        break;
    }
}

}  // namespace runzelk
