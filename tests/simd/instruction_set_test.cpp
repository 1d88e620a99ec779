/*
 * Checks how instruction sets are named, listed, chosen and capped. The choice itself is tested on
 * made-up lists of runnable sets, so its refusals can be seen whatever processor runs the test.
 * The last test works on this processor's own sets and changes the cap, which holds for the whole
 * process, so it takes the cap off again before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engines/enumerate/enumerate_engine.h"
#include "engines/prune/quadrature_kernel.h"
#include "runzelk/errors.h"
#include "simd/instruction_set.h"
#include "support/model_fixture.h"

namespace runzelk {
namespace {

using set = instruction_set;

TEST(InstructionSet, NamesAndTheBuildsThisProcessorRuns) {
    for (set s : {set::baseline, set::avx2, set::avx512})
        EXPECT_EQ(instruction_set_named(name_of(s)), s);
    // Names must match exactly: upper case, the empty name and names of other extensions give no
    // set.
    for (const char* name : {"", "AVX2", "sse2", "avx", "avx512f"})
        EXPECT_EQ(instruction_set_named(name), std::nullopt) << name;
    const std::vector<set> compiled = compiled_instruction_sets();
    const std::vector<set> runnable = runnable_instruction_sets();
    ASSERT_FALSE(runnable.empty());
    EXPECT_EQ(compiled.front(), set::baseline);
    EXPECT_EQ(runnable.front(), set::baseline);
    // Strictly ascending, so there are no duplicates and back() is the widest set; the last test
    // relies on that.
    for (std::size_t k = 1; k < runnable.size(); ++k)
        EXPECT_LT(runnable[k - 1], runnable[k]);
    // A set can run only if it was also compiled in, so the runnable sets are a subset of the
    // compiled ones.
    for (set s : runnable)
        EXPECT_NE(std::find(compiled.begin(), compiled.end(), s),
                  compiled.end())
            << name_of(s);
}

// One row of the table: the sets that can run, in ascending order, the cap if there is one, and
// the expected outcome.
struct choice_case {
    std::vector<set> runnable;
    std::optional<set> cap;
    std::optional<set> chosen;  // nullopt: refused
};

TEST(InstructionSet, TheWidestThatRunsUnlessCappedAndACapItCannotRunRefused) {
    const std::vector<choice_case> cases = {
        {{set::baseline}, std::nullopt, set::baseline},
        {{set::baseline, set::avx2}, std::nullopt, set::avx2},
        {{set::baseline, set::avx2, set::avx512}, std::nullopt, set::avx512},
        {{set::baseline, set::avx2, set::avx512}, set::avx2, set::avx2},
        {{set::baseline, set::avx2, set::avx512}, set::baseline, set::baseline},
        {{set::baseline, set::avx2}, set::avx2, set::avx2},
        {{set::baseline}, set::avx2, std::nullopt},
        {{set::baseline, set::avx2}, set::avx512, std::nullopt},
    };
    for (const choice_case& c : cases) {
        // Labels the row in a failure message, for example "cap avx2 on baseline".
        const std::string what = std::string("cap ") +
                                 (c.cap ? name_of(*c.cap) : "none") + " on " +
                                 name_of(c.runnable.back());
        if (c.chosen) {
            EXPECT_EQ(choose_instruction_set(c.runnable, c.cap, "RUNZELK_SIMD"),
                      *c.chosen)
                << what;
            continue;
        }
        try {
            choose_instruction_set(c.runnable, c.cap, "RUNZELK_SIMD");
            ADD_FAILURE() << what << ": not refused";
        } catch (const setting_error& e) {
            // The message names the refused cap and lists what can run. The refused rows have one
            // or two runnable sets, so these two lists cover them.
            EXPECT_EQ(
                std::string(e.what()),
                "RUNZELK_SIMD '" + std::string(name_of(*c.cap)) +
                    "': this processor and build run only " +
                    (c.runnable.size() == 1 ? "baseline" : "baseline, avx2"))
                << what;
        }
    }
}

// A cap reaches both engines: the enumerate engine's build and prune's
// quadrature kernel are the capped set's.
TEST(InstructionSet, TheCapReachesBothEngines) {
    auto model = testing::quiet("((A:0.1,B:0.2):0.1,C:0.3);");
    const std::vector<double> bg = {0.3, 0.2, 0.2, 0.3};
    const std::vector<set> runnable = runnable_instruction_sets();
    for (set s : runnable) {
        // Set before the engine is built, so that the engine is made under this cap.
        cap_instruction_set(s, "RUNZELK_SIMD");
        EXPECT_EQ(chosen_instruction_set(), s);
        EXPECT_EQ(enumerate_engine(*model, bg).instructions(), s);
        quad_kernel_build builds[3];
        const std::size_t n = quad_kernel_builds(builds, 3);
        // One kernel build is expected per runnable set. Stopping here on a mismatch also keeps
        // the loop below within the builds that were filled in.
        ASSERT_EQ(n, runnable.size());
        bool found = false;
        for (std::size_t k = 0; k < n; ++k)
            if (builds[k].name == std::string(name_of(s))) {
                EXPECT_EQ(builds[k].kernel, quad_kernel_for(s));
                found = true;
            }
        EXPECT_TRUE(found) << name_of(s);
    }
    EXPECT_EQ(quad_kernel_for(set::baseline), &quad_kernel_baseline);
    // With the cap gone the choice goes back to the widest runnable set.
    cap_instruction_set(std::nullopt, "RUNZELK_SIMD");
    EXPECT_EQ(chosen_instruction_set(), runnable.back());
    // A refusal can only be provoked where the widest set does not run.
    if (runnable.back() != set::avx512) {
        EXPECT_THROW(cap_instruction_set(set::avx512, "RUNZELK_SIMD"),
                     setting_error);
    }
    // Holds after the refused cap as well: a refusal leaves the earlier choice in force.
    EXPECT_EQ(chosen_instruction_set(), runnable.back());
}

}  // namespace
}  // namespace runzelk
