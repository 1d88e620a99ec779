/*
 * Sums, for each of a batch of tallies, one product per choice of m0 to m3 within the unchanged
 * counts. sum_kinds_for picks an instantiation of sum_kinds_by for the instruction set; that looks
 * the loop bounds up in the shared term_shapes table and passes the listed terms to a kernel.
 * Bounds beyond the table go through sum_unlisted to the nested loops of sum_loops.
 */
#include "engines/enumerate/tally_terms.h"

#include "engines/enumerate/enumerate_kernels.h"

namespace runzelk {

// Appends without clearing, so terms must arrive empty, as find ensures. Bounds of zero or more
// give at least the all-zero term, which lets find read an empty list as not yet filled.
void term_shapes::fill(std::vector<term>& terms,
                       const std::int32_t* unchanged) {
    for (std::int32_t m0 = 0; m0 <= unchanged[0]; ++m0)
        for (std::int32_t m1 = 0; m1 <= unchanged[1]; ++m1)
            for (std::int32_t m2 = 0; m2 <= unchanged[2]; ++m2)
                for (std::int32_t m3 = 0; m3 <= unchanged[3]; ++m3) {
                    term t;
                    t.m[0] = static_cast<std::uint8_t>(m0);
                    t.m[1] = static_cast<std::uint8_t>(m1);
                    t.m[2] = static_cast<std::uint8_t>(m2);
                    t.m[3] = static_cast<std::uint8_t>(m3);
                    // Bounds stay below 8, so the total is at most 28 and fits a byte.
                    t.total = static_cast<std::uint8_t>(m0 + m1 + m2 + m3);
                    // Each state's block follows the earlier ones, which take unchanged + 1
                    // entries each. With unchanged {2, 1, 0, 3} and m {1, 1, 0, 2} the entries are
                    // 1, 4, 5 and 8, stored as bytes 32, 128, 160 and 256. The largest possible,
                    // 31 * 32 = 992, fits 16 bits.
                    const std::int32_t at[4] = {
                        m0, unchanged[0] + 1 + m1,
                        unchanged[0] + unchanged[1] + 2 + m2,
                        unchanged[0] + unchanged[1] + unchanged[2] + 3 + m3};
                    for (int k = 0; k < 4; ++k)
                        t.at[k] = static_cast<std::uint16_t>(at[k] * 32);
                    terms.push_back(t);
                }
}

void sum_loops(const std::int32_t* unchanged, const double* total,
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
                    // Shifted so that t3[m3] is total[m0 + m1 + m2 + m3]; total needs an entry for
                    // the sum of all four bounds.
                    const double* t3 = total + (m0 + m1 + m2);
                    // Regrouping these products or reordering the additions could change the
                    // rounding of the result.
                    for (std::int32_t m3 = 0; m3 <= unchanged[3]; ++m3)
                        sum = t3[m3] * (q012 * (g3[m3] * c[3][m3])) + sum;
                }
            }
        }
        out[j] = sum * weight;
    }
}

namespace {

// sum_kinds for loop bounds beyond the table: four nested loops.
void sum_unlisted(const std::int32_t* unchanged, const double* total,
                  const double* const* c, const double* const* base,
                  const std::uint32_t* offsets, std::size_t count,
                  double weight, double* out) {
    std::vector<std::array<const double*, 4>> g(count);
    for (std::size_t j = 0; j < count; ++j)
        for (int k = 0; k < 4; ++k)
            g[j][k] = base[k] + (offsets[j] >> (8 * k) & 0xFFu);
    sum_loops(unchanged, total, c, g.data(), count, weight, out);
}

typedef void (*listed_sum_function)(const term* first, const term* last,
                                    const std::int32_t* unchanged,
                                    const double* total, const double* const* c,
                                    const double* const* base,
                                    const std::uint32_t* offsets,
                                    std::size_t count, double weight,
                                    double* out);

// sum_kinds with the listed terms summed by `Listed`: the same terms in
// the same order as the four nested loops.
template <listed_sum_function Listed>
void sum_kinds_by(term_shapes& shapes, const std::int32_t* unchanged,
                  const double* total, const double* const* c,
                  const double* const* base, const std::uint32_t* offsets,
                  std::size_t count, double weight, double* out) {
    // May fill a table entry, so shapes can change during the call.
    const std::vector<term>* terms = shapes.find(unchanged);
    if (terms == nullptr) {
        sum_unlisted(unchanged, total, c, base, offsets, count, weight, out);
        return;
    }
    Listed(terms->data(), terms->data() + terms->size(), unchanged, total, c,
           base, offsets, count, weight, out);
}

}  // namespace

sum_kinds_function sum_kinds_for(instruction_set build) {
#if RUNZELK_X86_BUILDS
    if (build == instruction_set::avx512)
        return sum_kinds_by<sum_listed_avx512>;
    if (build == instruction_set::avx2) return sum_kinds_by<sum_listed_avx2>;
#else
    (void)build;
#endif
    // Also the fallback for any build value not matched above.
    return sum_kinds_by<sum_listed_baseline>;
}

}  // namespace runzelk
