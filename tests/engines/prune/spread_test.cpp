// A kept message spread over a chunk's lanes, by every build this
// processor runs: each lane gets its point's five values (or its four
// message values, the exponent row left alone), and nothing past the slot
// is written, whatever the runs' lengths and where they end.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engines/prune/quadrature_kernel.h"
#include "simd/instruction_set.h"

namespace runzelk {
namespace {

// Random runs covering lanes [0, active): one point for every lane, or
// points in turn.
std::vector<quad_run> random_runs(std::mt19937_64& rng, std::uint32_t active,
                                  std::uint32_t points) {
    std::vector<quad_run> runs;
    std::uint32_t lane = 0;
    while (lane < active) {
        const std::uint32_t length = std::min<std::uint32_t>(
            active - lane,
            std::uniform_int_distribution<std::uint32_t>(1, 30)(rng));
        const std::uint32_t same = rng() % 2;
        const std::uint32_t last = same ? points - 1 : points - length;
        const std::uint32_t from =
            std::uniform_int_distribution<std::uint32_t>(0, last)(rng);
        runs.push_back({lane, length, from, same});
        lane += length;
    }
    return runs;
}

TEST(Spread, EveryBuildWritesEachLanesPointAndNothingPastTheSlot) {
    constexpr double guard = -12345.0;
    std::mt19937_64 rng(11);
    for (const instruction_set set : runnable_instruction_sets()) {
        const quad_spreader spread = quad_spreader_for(set);
        for (int trial = 0; trial < 400; ++trial) {
            const std::uint32_t points = 40;
            const std::uint32_t active =
                trial % 4 == 0 ? quad_lanes
                               : std::uniform_int_distribution<std::uint32_t>(
                                     1, quad_lanes)(rng);
            std::vector<double> from(5 * points);
            for (double& v : from) v = static_cast<double>(rng() % 1000);
            const std::vector<quad_run> runs = random_runs(rng, active, points);
            // The slot between guards.
            std::vector<double> memory(quad_slot_doubles + 2 * quad_lanes,
                                       guard);
            double* slot = memory.data() + quad_lanes;
            // Every other trial leaves the exponent row as it was.
            const int rows = trial % 2 == 0 ? 5 : 4;
            spread(runs.data(), runs.size(), from.data(), slot, rows);
            for (const quad_run& r : runs)
                for (std::uint32_t i = 0; i < r.length; ++i) {
                    const std::uint32_t point = r.same ? r.from : r.from + i;
                    for (int x = 0; x < 5; ++x)
                        ASSERT_EQ(slot[x * quad_lanes + r.lane + i],
                                  x < rows ? from[5 * point + x] : guard)
                            << name_of(set) << " trial " << trial << " lane "
                            << r.lane + i << " row " << x;
                }
            for (std::size_t k = 0; k < quad_lanes; ++k) {
                ASSERT_EQ(memory[k], guard) << name_of(set) << " before";
                ASSERT_EQ(memory[quad_lanes + quad_slot_doubles + k], guard)
                    << name_of(set) << " after";
            }
        }
    }
}

}  // namespace
}  // namespace runzelk
