#include "engines/enumerate/row_plan.h"

namespace runzelk {

namespace {

std::uint32_t binomial(std::uint32_t n, std::uint32_t k) {
    std::uint32_t result = 1;
    for (std::uint32_t j = 1; j <= k; ++j) result = result * (n - k + j) / j;
    return result;
}

// Every mask's first row: the masks' rows one after the other, each with
// room for every count of its changed leaves, C(changed + 4, 4) of them.
void number_masks(row_plan& plan, std::size_t leaves) {
    plan.kept.resize(std::size_t{1} << leaves);
    for (std::size_t mask = 0; mask < plan.kept.size(); ++mask) {
        plan.kept[mask] = plan.rows;
        const std::uint32_t changed = static_cast<std::uint32_t>(
            leaves - static_cast<std::size_t>(__builtin_popcountll(mask)));
        plan.rows += binomial(changed + 4, 4);
    }
}

// The counts of every code, and the codes in order of their sum.
void number_counts(row_plan& plan, std::uint32_t leaves) {
    const std::uint32_t radix = plan.radix;
    const std::uint32_t codes = radix * radix * radix * radix;
    plan.counts.assign(codes, 0);
    plan.offsets.assign(codes, 0);
    for (std::uint32_t code = 0; code < codes; ++code) {
        std::uint32_t rest = code;
        for (std::uint32_t k = 0; k < 4; ++k) {
            plan.offsets[code] |= (rest % radix) << (8 * k);
            rest /= radix;
        }
    }
    std::uint32_t next = 0;
    for (std::uint32_t sum = 0; sum <= leaves; ++sum)
        for (std::uint32_t c0 = 0; c0 <= sum; ++c0)
            for (std::uint32_t c1 = 0; c0 + c1 <= sum; ++c1)
                for (std::uint32_t c2 = 0; c0 + c1 + c2 <= sum; ++c2) {
                    const std::uint32_t c3 = sum - c0 - c1 - c2;
                    plan.counts[((c3 * radix + c2) * radix + c1) * radix + c0] =
                        next++;
                }
}

}  // namespace

row_plan make_row_plan(std::size_t leaves) {
    row_plan plan;
    plan.radix = static_cast<std::uint32_t>(leaves + 1);
    number_masks(plan, leaves);
    number_counts(plan, static_cast<std::uint32_t>(leaves));
    return plan;
}

}  // namespace runzelk
