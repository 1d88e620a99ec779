// Threads that cannot start: each of the ordered ring's users throws
// resource_error before anything reaches its writer, and returns, so the
// threads that did start were stopped and joined; with every start
// allowed again, the same call runs whole.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engines/enumerate/enumerate_engine.h"
#include "engines/prune/prune_engine.h"
#include "parallel/thread_group.h"
#include "report/block_pipeline.h"
#include "report/ordered_pipeline.h"
#include "runzelk/errors.h"
#include "scoring/scoring_loop.h"
#include "support/model_fixture.h"

namespace runzelk {
namespace {

// Drops the column itself and bumps the caller's counter, so a nonzero count means that something
// reached the writer. The counter is held by reference and must outlive the track.
class counting_track : public track_writer {
public:
    explicit counting_track(std::uint64_t& added) : added_(added) {}
    bool add(const track_chrom&, const scored_column&) override {
        ++added_;
        return true;
    }
    void finish() override {}

private:
    std::uint64_t& added_;
};

// One user of the ring on 4 threads: counts what reaches its writer in
// `lines`.
using ring_user = std::function<void(std::uint64_t& lines)>;

// Member order matters: both engines are built from *model and bg, so these two must be declared,
// and thus initialized, first.
struct ThreadStart : ::testing::Test {
    testing::quiet_ptr model =
        testing::quiet("(((A:0.1,B:0.2):0.05,C:0.3):0.1,(D:0.2,E:0):0.15);");
    const std::vector<double> bg{0.3, 0.2, 0.2, 0.3};
    const enumerate_engine blocks{*model, bg, 2};
    const prune_engine prune{*model, bg};
    alignment_block block;

    // States lie column after column, five to a column, one for each leaf. Column 0 gets 0 1 2 3
    // 4, column 1 gets 1 2 3 4 0, and so on, 15000 bytes in all.
    void SetUp() override {
        block.chrom = "chr1";
        block.columns = 3000;
        for (std::uint32_t c = 0; c < block.columns; ++c)
            for (int j = 0; j < 5; ++j)
                block.states.push_back(static_cast<std::uint8_t>((c + j) % 5));
    }
    // The start limit is set outside the fixture, so it is lifted here even when an assertion
    // leaves the test early; otherwise later tests could not start their threads.
    void TearDown() override { fail_thread_starts_after(std::nullopt); }

    // The range 0 to 3125 is the whole table: five leaves with five states each give 5^5 columns.
    // The lambdas copy the range, which is local to this function, but reach the engines through
    // `this`, so they may only run while the fixture lives. Each adds to `lines` without resetting
    // it, so callers pass a counter at zero.
    std::vector<std::pair<std::string, ring_user>> users() {
        const column_range all{0, 3125};
        return {
            {"runs of the table",
             [this, all](std::uint64_t& lines) {
                 score_in_order(prune, 5, all, 4, 7, [&](const line_run& r) {
                     lines += r.ends.size();
                 });
             }},
            {"blocks of the table",
             [this, all](std::uint64_t& lines) {
                 score_blocks_in_order(
                     blocks, 5, all, 4,
                     [&](const line_run& r) { lines += r.ends.size(); });
             }},
            {"columns of an alignment",
             [this](std::uint64_t& lines) {
                 loop_settings settings;
                 settings.leaf_count = 5;
                 settings.threads = 4;
                 counting_track track(lines);
                 bool given = false;
                 score_columns(
                     [&](alignment_block& b) {
                         // Hands out the block once: the first call copies it and returns true,
                         // the next returns false and ends the input.
                         if (given) return false;
                         b = block;
                         return given = true;
                     },
                     prune, settings, track);
             }},
        };
    }
};

TEST_F(ThreadStart, AThreadThatCannotStartStopsTheRunBeforeAnyWriting) {
    ASSERT_GT(blocks.block_parts(), 0u);
    for (const auto& [name, user] : users()) {
        fail_thread_starts_after(std::nullopt);
        std::uint64_t whole = 0;
        user(whole);
        // The alignment has the fewest columns, 3000. Without this check, a user that never writes
        // would pass the zero test below for the wrong reason.
        EXPECT_GE(whole, 3000u) << name;
        // Fails the first, the second and the last of the four starts. With 3 allowed, the message
        // must name thread 4 of 4, and three running threads have to be stopped.
        for (unsigned started : {0u, 1u, 3u}) {
            fail_thread_starts_after(started);
            std::uint64_t written = 0;
            try {
                user(written);
                ADD_FAILURE() << name << ": no error, " << started
                              << " thread(s) started";
            } catch (const resource_error& e) {
                EXPECT_NE(std::string(e.what()).find(
                              "cannot start thread " +
                              std::to_string(started + 1) + " of 4: "),
                          std::string::npos)
                    << name << ": " << e.what();
            }
            EXPECT_EQ(written, 0u) << name;
        }
        // The same engines are used again after three failed runs, so anything those left behind
        // would show as a different count or a hang.
        fail_thread_starts_after(std::nullopt);
        std::uint64_t again = 0;
        user(again);
        EXPECT_EQ(again, whole) << name;
    }
}

}  // namespace
}  // namespace runzelk
