#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "engines/enumerate/enumerate_engine.h"
#include "engines/prune/prune_engine.h"
#include "scoring/column_cache.h"
#include "scoring/scoring_loop.h"
#include "support/evolved_column.h"
#include "support/model_fixture.h"
#include "support/random_tree.h"

namespace runzelk {
namespace {

// One column as the tests write it down, exactly: chromosome, position,
// block, present leaves, states and both scaled scores.
std::string column_text(const std::string& chrom, std::uint64_t position,
                        std::uint64_t block, std::uint32_t present,
                        const std::uint8_t* states, std::size_t leaves,
                        const scaled& back, const scaled& fore) {
    std::ostringstream line;
    // 17 significant digits are enough to tell any two doubles apart, so equal text means equal
    // mantissas and not merely close ones.
    line.precision(17);
    line << chrom << ' ' << position << ' ' << block << ' ' << present << ' ';
    // A std::uint8_t would be streamed as a character, hence the int. The states are written
    // without spaces and so read back as a single field.
    for (std::size_t j = 0; j < leaves; ++j) line << int(states[j]);
    line << ' ' << back.mantissa << ' ' << back.exponent << ' ' << fore.mantissa
         << ' ' << fore.exponent << '\n';
    return line.str();
}

// Writes down every column it is handed; throws "writer failed" at the
// `fail_at`-th (from 1; 0: never) and counts every call, that one too.
class recording_track : public track_writer {
public:
    // The number of leaves is passed in because a scored column carries its states as a bare
    // pointer, without a length.
    explicit recording_track(std::size_t leaves, std::uint64_t fail_at = 0)
        : leaves_(leaves), fail_at_(fail_at) {}
    bool add(const track_chrom& chrom, const scored_column& c) override {
        // Counted before anything can throw, so that a writer failing at call 300 ends with
        // exactly 300 calls if none follows.
        ++calls;
        if (source_failed != nullptr && *source_failed) ++after_source_failed;
        if (calls == fail_at_) throw std::runtime_error("writer failed");
        text += column_text(chrom.name, c.position, c.block, c.present,
                            c.states, leaves_, c.back, c.fore);
        return true;
    }
    void finish() override {}
    // The columns accepted so far, one line each, in the order they arrived; the call that throws
    // adds nothing.
    std::string text;
    std::uint64_t calls = 0;
    // Set by a failing source: the calls that came after its failure.
    const bool* source_failed = nullptr;
    std::uint64_t after_source_failed = 0;

private:
    std::size_t leaves_;
    std::uint64_t fail_at_;
};

// Blocks of random columns drawn from a few patterns, so that columns
// repeat as in conserved stretches, on two chromosomes; some blocks are
// longer than a chunk.
std::vector<alignment_block> random_blocks(std::size_t leaves, unsigned seed) {
    // A fixed seed makes the same blocks on each run, so a failing column can be found again.
    std::mt19937_64 rng(seed);
    // Forty patterns are shared by all twelve blocks, so once a pattern has been scored a cache
    // can answer its later copies.
    std::vector<std::vector<std::uint8_t>> patterns(40);
    for (auto& p : patterns) {
        p.resize(leaves);
        for (auto& s : p)
            s = static_cast<std::uint8_t>(
                std::uniform_int_distribution<int>(0, 4)(rng));
    }
    std::vector<alignment_block> blocks;
    std::uint64_t start = 100;
    for (int b = 0; b < 12; ++b) {
        alignment_block block;
        block.chrom = b < 8 ? "chr1" : "chr2";
        // Positions start again with the new chromosome, so they rise only within one chromosome.
        if (b == 8) start = 0;
        block.start = start;
        block.line = static_cast<std::uint64_t>(b) * 10 + 1;
        // Each column adds `leaves` states below, so the state of leaf j in column c is at c *
        // leaves + j; the oracle and the recount rely on this layout.
        block.columns =
            std::uniform_int_distribution<std::uint32_t>(1, 700)(rng);
        for (std::uint32_t c = 0; c < block.columns; ++c) {
            const auto& p = patterns[std::uniform_int_distribution<std::size_t>(
                0, patterns.size() - 1)(rng)];
            block.states.insert(block.states.end(), p.begin(), p.end());
        }
        // The next block begins 0 to 5 positions after the end of this one, so blocks may touch
        // but not overlap. A block at 100 with 300 columns and a gap of 2 is followed by one at
        // 402.
        start += block.columns + std::uniform_int_distribution<int>(0, 5)(rng);
        blocks.push_back(block);
    }
    return blocks;
}

// The blocks one after the other; throws "source failed" when asked for
// block `fail_at` (0: never), and sets `failed` (when given) first.
block_source from_list(const std::vector<alignment_block>& blocks,
                       std::size_t fail_at = 0, bool* failed = nullptr) {
    // The counter is held through a shared pointer, so copies of the returned source go on from
    // the same place instead of each starting at block 0. The blocks themselves are captured by
    // reference.
    auto next = std::make_shared<std::size_t>(0);
    return [&blocks, next, fail_at, failed](alignment_block& block) {
        // Tested before a block is handed out: with `fail_at` 5, blocks 0 to 4 are delivered and
        // the sixth request throws.
        if (fail_at != 0 && *next == fail_at) {
            if (failed != nullptr) *failed = true;
            throw std::runtime_error("source failed");
        }
        // At the end of the list the caller's block is left untouched, and further requests return
        // false again.
        if (*next == blocks.size()) return false;
        block = blocks[(*next)++];
        return true;
    };
}

// An engine whose scorers call `before` with each column, then score it
// as `inner` does (called from every scoring thread).
class hooked_engine : public column_engine {
public:
    using hook = std::function<void(const std::uint8_t*)>;
    hooked_engine(const column_engine& inner, hook before)
        : inner_(inner), before_(std::move(before)) {}
    std::unique_ptr<column_scorer> make_scorer() const override {
        return std::make_unique<scorer>(inner_.make_scorer(), before_);
    }

private:
    class scorer : public column_scorer {
    public:
        scorer(std::unique_ptr<column_scorer> inner, const hook& before)
            : inner_(std::move(inner)), before_(before) {}
        void score(const std::uint8_t* column, double& back,
                   double& fore) override {
            inner_->score(column, back, fore);
        }
        void score_scaled(const std::uint8_t* column, scaled& back,
                          scaled& fore) override {
            before_(column);
            inner_->score_scaled(column, back, fore);
        }

    private:
        std::unique_ptr<column_scorer> inner_;
        const hook& before_;
    };
    const column_engine& inner_;
    hook before_;
};

// Throws "scorer failed" at the column `at`.
hooked_engine failing_engine(const column_engine& inner,
                             std::vector<std::uint8_t> at) {
    return hooked_engine(inner, [at](const std::uint8_t* column) {
        if (std::equal(at.begin(), at.end(), column))
            throw std::runtime_error("scorer failed");
    });
}

// Takes a millisecond a column and notes the thread that scored it.
struct thread_log {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
};
hooked_engine slow_engine(const column_engine& inner, thread_log& log) {
    return hooked_engine(inner, [&log](const std::uint8_t*) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> lock(log.mutex);
        log.threads.push_back(std::this_thread::get_id());
    });
}

struct ScoringLoop : ::testing::Test {
    // Declared before the engine, so that it is destroyed after the engine built on it.
    testing::quiet_ptr model;
    std::unique_ptr<prune_engine> engine;
    std::vector<alignment_block> blocks;
    std::size_t leaves = 0;

    // Both the tree and the blocks come from fixed seeds, so the tests of this fixture work on the
    // same data.
    void SetUp() override {
        testing::random_trees trees(7);
        testing::random_tree_shape shape;
        shape.leaves = 9;
        model = testing::quiet(trees.tree(shape));
        leaves = static_cast<std::size_t>(model->leafcount);
        engine = std::make_unique<prune_engine>(
            *model, std::vector<double>{0.3, 0.2, 0.2, 0.3});
        blocks = random_blocks(leaves, 11);
    }

    // What the loop should write, from the blocks alone: every column with
    // at least `min_present` present leaves, in order, scored by a scorer
    // of its own, with its position and the index of its block.
    std::string oracle(std::uint32_t min_present) const {
        std::string text;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const alignment_block& block = blocks[b];
            for (std::uint32_t c = 0; c < block.columns; ++c) {
                // Points into the block's own states; column c takes up the `leaves` entries from
                // c * leaves on.
                const std::uint8_t* states = &block.states[c * leaves];
                std::uint32_t present = 0;
                for (std::size_t j = 0; j < leaves; ++j)
                    present += states[j] != 4 ? 1 : 0;
                // A column left out still uses up its position, since the position is taken from c
                // and not from the number of columns written.
                if (present < min_present) continue;
                scaled back, fore;
                // A new scorer for each column, so that nothing a scorer may remember from earlier
                // columns can enter the expected score.
                engine->make_scorer()->score_scaled(states, back, fore);
                text += column_text(block.chrom, block.start + c, b, present,
                                    states, leaves, back, fore);
            }
        }
        return text;
    }

    // Scores the fixture's blocks once and returns the recorded text. Source and writer are made
    // anew for each call, because both are used up by a run.
    std::string run(unsigned threads, std::size_t cache_bytes,
                    std::uint32_t min_present, loop_counts* counts = nullptr) {
        loop_settings settings;
        settings.leaf_count = leaves;
        settings.threads = threads;
        settings.cache_bytes = cache_bytes;
        settings.min_present = min_present;
        recording_track track(leaves);
        const loop_counts got =
            score_columns(from_list(blocks), *engine, settings, track);
        if (counts != nullptr) *counts = got;
        return track.text;
    }
};

TEST_F(ScoringLoop, SameColumnsForEveryThreadCountWithAndWithoutCache) {
    const std::string expected = oracle(1);
    // One thread without a cache is the reference: its counts are what the threaded, cached runs
    // are held to.
    loop_counts alone;
    EXPECT_EQ(run(1, 0, 1, &alone), expected);
    EXPECT_EQ(alone.cache_hits, 0u);
    // `positions` counts the columns read, before any is left out for having too few present
    // leaves.
    std::uint64_t positions = 0;
    for (const alignment_block& b : blocks) positions += b.columns;
    EXPECT_EQ(alone.positions, positions);
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        loop_counts counts;
        // The cached runs are compared with the same text as the uncached one, so a cached score
        // must be identical to a computed one, down to the last bit.
        EXPECT_EQ(run(threads, std::size_t{1} << 20, 1, &counts), expected)
            << threads << " threads";
        EXPECT_EQ(counts.scored, alone.scored);
        // 40 distinct patterns in thousands of columns.
        EXPECT_GT(counts.cache_hits, counts.scored / 2);
    }
    // A cache of three columns that keeps starting again.
    EXPECT_EQ(run(2, 3 * (leaves + 80), 1), expected);
    for (unsigned threads : {1u, 3u})
        EXPECT_EQ(run(threads, 1 << 20, 4), oracle(4)) << threads;
}

// A tree of 160 leaves takes chunks of fewer columns than a block holds:
// every thread count writes what one scorer a column writes.
struct ScoringLoopBigTree : ScoringLoop {
    void SetUp() override {
        testing::random_trees trees(23);
        model = testing::quiet(trees.coalescent(160, 0.05));
        leaves = static_cast<std::size_t>(model->leafcount);
        const std::vector<double> bg{0.3, 0.2, 0.2, 0.3};
        engine = std::make_unique<prune_engine>(*model, bg);
        std::mt19937_64 rng(5);
        for (const std::uint32_t columns : {90u, 7u, 61u}) {
            alignment_block block;
            block.chrom = "chr1";
            block.start = blocks.empty() ? 10 : blocks.back().start + 200;
            block.line = blocks.size() * 10 + 1;
            block.columns = columns;
            for (std::uint32_t c = 0; c < columns; ++c) {
                const std::vector<std::uint8_t> col =
                    testing::evolved(*model, bg, rng);
                block.states.insert(block.states.end(), col.begin(), col.end());
            }
            blocks.push_back(block);
        }
    }
};

TEST_F(ScoringLoopBigTree, SameColumnsForEveryThreadCount) {
    const std::string expected = oracle(1);
    for (unsigned threads : {1u, 3u, 8u})
        EXPECT_EQ(run(threads, 0, 1), expected) << threads << " threads";
}

// One chunk and eight threads: the seven that find no chunk of their own
// take its columns, and every column is still scored once and written in
// its place.
TEST_F(ScoringLoop, ThreadsWithoutAChunkTakeTheColumnsOfOneBeingScored) {
    alignment_block block =
        *std::find_if(blocks.begin(), blocks.end(),
                      [](const alignment_block& b) { return b.columns >= 60; });
    block.columns = 60;
    block.states.resize(block.columns * leaves);
    blocks = {block};
    thread_log log;
    const hooked_engine slow = slow_engine(*engine, log);
    loop_settings settings;
    settings.leaf_count = leaves;
    settings.threads = 8;
    settings.cache_bytes = 0;
    recording_track track(leaves);
    const loop_counts counts =
        score_columns(from_list(blocks), slow, settings, track);
    EXPECT_EQ(track.text, oracle(1));
    EXPECT_EQ(log.threads.size(), counts.scored);
    EXPECT_GT(std::set<std::thread::id>(log.threads.begin(), log.threads.end())
                  .size(),
              1u);
}

// The cache's memory is the threads' together: a budget that holds every
// distinct column on one thread holds an eighth of them on each of eight,
// whose caches keep starting again.
TEST_F(ScoringLoop, ThreadsShareTheCacheBudget) {
    std::size_t budget = 0;
    while (column_cache::capacity_for(leaves, budget) < 40) budget += 16;
    loop_counts one, eight;
    EXPECT_EQ(run(1, budget, 1, &one), oracle(1));
    EXPECT_EQ(run(8, budget, 1, &eight), oracle(1));
    EXPECT_GT(one.cache_hits, one.scored / 2);
    EXPECT_LT(eight.cache_hits, one.cache_hits / 2);
}

TEST_F(ScoringLoop, ColumnsInInputOrderAndFewPresentLeftOut) {
    loop_counts counts;
    const std::string text = run(4, 1 << 20, 3, &counts);
    std::istringstream in(text);
    std::string chrom, last = "chr1";
    std::uint64_t position = 0, previous = 0, present = 0, lines = 0;
    std::uint64_t block = 0, last_block = 0;
    std::string rest;
    // Takes the first four fields and drops the rest of the line, so the next read starts on a new
    // column.
    while (in >> chrom >> position >> block >> present &&
           std::getline(in, rest)) {
        // Block indices may repeat from line to line but must not fall back, even with four
        // threads finishing at different times.
        EXPECT_GE(block, last_block);
        last_block = block;
        EXPECT_GE(present, 3u);
        // Positions must rise strictly within a chromosome. The first line has no predecessor, and
        // a new chromosome starts over at 0.
        if (chrom == last && lines > 0) {
            EXPECT_GT(position, previous);
        }
        // The one change of chromosome allowed is from chr1 to chr2, so a late chr1 column after
        // chr2 fails here.
        EXPECT_TRUE(chrom == last || (last == "chr1" && chrom == "chr2"));
        last = chrom;
        previous = position;
        ++lines;
    }
    EXPECT_EQ(lines, counts.scored);
    // Recounts from the blocks how many columns have three or more present leaves, so that a
    // column dropped by mistake would show up.
    std::uint64_t expected = 0;
    for (const alignment_block& b : blocks)
        for (std::uint32_t c = 0; c < b.columns; ++c) {
            std::uint32_t p = 0;
            for (std::size_t j = 0; j < leaves; ++j)
                p += b.states[c * leaves + j] != 4 ? 1 : 0;
            expected += p >= 3 ? 1 : 0;
        }
    EXPECT_EQ(counts.scored, expected);
}

// The loop hands the engines' numbers on untouched: prune's agree with
// enumerate's (the table's bits) to 1e-12 in every column.
TEST(ScoringLoopEngines, PruneAgreesWithEnumerateToOneInTenTwelve) {
    testing::random_trees trees(21);
    testing::random_tree_shape shape;
    shape.leaves = 6;
    for (int t = 0; t < 4; ++t) {
        const testing::quiet_ptr model = testing::quiet(trees.tree(shape));
        const std::vector<double> bg = trees.background();
        const std::size_t leaves = static_cast<std::size_t>(model->leafcount);
        const std::vector<alignment_block> blocks =
            random_blocks(leaves, 30u + static_cast<unsigned>(t));
        loop_settings settings;
        settings.leaf_count = leaves;
        settings.threads = 2;
        recording_track exact(leaves), near(leaves);
        score_columns(from_list(blocks), enumerate_engine(*model, bg), settings,
                      exact);
        score_columns(from_list(blocks), prune_engine(*model, bg), settings,
                      near);
        const std::vector<std::string> a = testing::lines(exact.text);
        const std::vector<std::string> b = testing::lines(near.text);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) {
            std::istringstream x(a[k]), y(b[k]);
            // The first five fields of a line are chromosome, position, block, present leaves and
            // states; the four after them are mantissa and exponent of `back`, then of `fore`.
            std::string skip[5];
            double xv[4], yv[4];
            std::int64_t xe[2], ye[2];
            x >> skip[0] >> skip[1] >> skip[2] >> skip[3] >> skip[4] >> xv[0] >>
                xe[0] >> xv[1] >> xe[1];
            y >> skip[0] >> skip[1] >> skip[2] >> skip[3] >> skip[4] >> yv[0] >>
                ye[0] >> yv[1] >> ye[1];
            for (int v = 0; v < 2; ++v) {
                // The engines may split the same value differently, 0.5 × 2^1 against 1 × 2^0 for
                // example, so mantissa and exponent are joined before comparing.
                const double want = std::ldexp(xv[v], static_cast<int>(xe[v]));
                const double got = std::ldexp(yv[v], static_cast<int>(ye[v]));
                // The tolerance scales with the expected value, as an absolute one would say
                // nothing about very small likelihoods.
                EXPECT_NEAR(got, want, 1e-12 * std::fabs(want)) << a[k];
            }
        }
    }
}

// The failure that surfaces is the one that happened, and nothing reaches
// the writer after it: a source failing at its sixth block, a writer at
// its 300th column (its last call), a scorer at a column of the fourth
// block.
TEST_F(ScoringLoop, FailuresOfTheSourceOrTheWriterStopEveryThread) {
    loop_settings settings;
    settings.leaf_count = leaves;
    const alignment_block& fourth = blocks[3];
    const hooked_engine failing = failing_engine(
        *engine, std::vector<std::uint8_t>(
                     fourth.states.begin(),
                     fourth.states.begin() + static_cast<long>(leaves)));
    auto message = [&](const block_source& source, const column_engine& scoring,
                       recording_track& track) {
        try {
            score_columns(source, scoring, settings, track);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    for (unsigned threads : {1u, 2u, 4u, 8u}) {
        settings.threads = threads;
        bool failed = false;
        recording_track track(leaves);
        track.source_failed = &failed;
        EXPECT_EQ(message(from_list(blocks, 5, &failed), *engine, track),
                  "source failed")
            << threads;
        EXPECT_TRUE(failed);
        EXPECT_EQ(track.after_source_failed, 0u) << threads;

        recording_track writer(leaves, 300);
        EXPECT_EQ(message(from_list(blocks), *engine, writer), "writer failed")
            << threads;
        EXPECT_EQ(writer.calls, 300u) << threads;

        recording_track scored(leaves);
        EXPECT_EQ(message(from_list(blocks), failing, scored), "scorer failed")
            << threads;
        // Only columns before the failing one can have been written.
        std::uint64_t before = 0;
        for (int b = 0; b < 3; ++b) before += blocks[b].columns;
        EXPECT_LE(scored.calls, before) << threads;
    }
}

}  // namespace
}  // namespace runzelk
