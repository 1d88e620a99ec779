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
        // gamma quotient times coefficient, formed once.
        alignas(32) fourdoubles factors[4 * term_shapes::bound];
        const fourdoubles* q[4];
        {
            std::size_t at = 0;
            for (int k = 0; k < 4; ++k) {
                q[k] = &factors[at];
                at += static_cast<std::size_t>(unchanged[k]) + 1;
            }
        }
        for (; j < count; j += 4) {
            const std::array<const double*, 4>& g0 = g[j];
            const std::array<const double*, 4>& g1 = g[j + 1 < count ? j + 1 : count - 1];
            const std::array<const double*, 4>& g2 = g[j + 2 < count ? j + 2 : count - 1];
            const std::array<const double*, 4>& g3 = g[j + 3 < count ? j + 3 : count - 1];
            fourdoubles* at = factors;
            for (int k = 0; k < 4; ++k)
                for (std::int32_t m = 0; m <= unchanged[k]; ++m, ++at) {
                    const double cm = c[k][m];
                    const fourdoubles gs = {g0[k][m], g1[k][m], g2[k][m], g3[k][m]};
                    const fourdoubles cs = {cm, cm, cm, cm};
                    *at = gs * cs;
                }
            fourdoubles sum = {0.0, 0.0, 0.0, 0.0};
            for (const term* t = first; t != last; ++t) {
                const double f = total[t->total];
                const fourdoubles factor = {f, f, f, f};
                sum = factor * (((q[0][t->m[0]] * q[1][t->m[1]]) * q[2][t->m[2]]) *
                                q[3][t->m[3]]) +
                      sum;
            }
            const fourdoubles weights = {weight, weight, weight, weight};
            const fourdoubles weighted = sum * weights;
            for (std::size_t l = 0; l < 4 && j + l < count; ++l)
                out[j + l] = weighted[l];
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
