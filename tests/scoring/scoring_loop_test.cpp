#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <cmath>

#include "engines/enumerate/enumerate_engine.h"
#include "engines/prune/prune_engine.h"
#include "scoring/scoring_loop.h"
#include "support/model_fixture.h"
#include "support/random_tree.h"

namespace runzelk {
namespace {

// Writes down every column it is handed, exactly.
class recording_track : public track_writer {
public:
    explicit recording_track(std::size_t leaves, std::uint64_t fail_at = 0)
        : leaves_(leaves), fail_at_(fail_at) {}
    bool add(const track_chrom& chrom, const scored_column& c) override {
        if (fail_at_ != 0 && ++added_ == fail_at_)
            throw std::runtime_error("writer failed");
        std::ostringstream line;
        line.precision(17);
        line << chrom.name << ' ' << c.position << ' ' << c.present << ' ';
        for (std::size_t j = 0; j < leaves_; ++j) line << int(c.states[j]);
        line << ' ' << c.back.mantissa << ' ' << c.back.exponent << ' '
             << c.fore.mantissa << ' ' << c.fore.exponent << '\n';
        text += line.str();
        return true;
    }
    void finish() override {}
    std::string text;

private:
    std::size_t leaves_;
    std::uint64_t fail_at_;
    std::uint64_t added_ = 0;
};

// Blocks of random columns drawn from a few patterns, so that columns
// repeat as in conserved stretches, on two chromosomes; some blocks are
// longer than a chunk.
std::vector<alignment_block> random_blocks(std::size_t leaves, unsigned seed) {
    std::mt19937_64 rng(seed);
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
        if (b == 8) start = 0;
        block.start = start;
        block.line = static_cast<std::uint64_t>(b) * 10 + 1;
        block.columns =
            std::uniform_int_distribution<std::uint32_t>(1, 700)(rng);
        for (std::uint32_t c = 0; c < block.columns; ++c) {
            const auto& p = patterns[std::uniform_int_distribution<std::size_t>(
                0, patterns.size() - 1)(rng)];
            block.states.insert(block.states.end(), p.begin(), p.end());
        }
        start += block.columns + std::uniform_int_distribution<int>(0, 5)(rng);
        blocks.push_back(block);
    }
    return blocks;
}

block_source from_list(const std::vector<alignment_block>& blocks,
                       std::size_t fail_at = 0) {
    auto next = std::make_shared<std::size_t>(0);
    return [&blocks, next, fail_at](alignment_block& block) {
        if (fail_at != 0 && *next == fail_at)
            throw std::runtime_error("source failed");
        if (*next == blocks.size()) return false;
        block = blocks[(*next)++];
        return true;
    };
}

struct ScoringLoop : ::testing::Test {
    testing::quiet_ptr model;
    std::unique_ptr<prune_engine> engine;
    std::vector<alignment_block> blocks;
    std::size_t leaves = 0;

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
    loop_counts alone;
    const std::string expected = run(1, 0, 1, &alone);
    EXPECT_EQ(alone.cache_hits, 0u);
    std::uint64_t positions = 0;
    for (const alignment_block& b : blocks) positions += b.columns;
    EXPECT_EQ(alone.positions, positions);
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        loop_counts counts;
        EXPECT_EQ(run(threads, std::size_t{1} << 20, 1, &counts), expected)
            << threads << " threads";
        EXPECT_EQ(counts.scored, alone.scored);
        // 40 distinct patterns in thousands of columns.
        EXPECT_GT(counts.cache_hits, counts.scored / 2);
    }
    // A cache of three columns that keeps starting again.
    EXPECT_EQ(run(2, 3 * (leaves + 80), 1), expected);
}

TEST_F(ScoringLoop, ColumnsInInputOrderAndFewPresentLeftOut) {
    loop_counts counts;
    const std::string text = run(4, 1 << 20, 3, &counts);
    std::istringstream in(text);
    std::string chrom, last = "chr1";
    std::uint64_t position = 0, previous = 0, present = 0, lines = 0;
    std::string rest;
    while (in >> chrom >> position >> present && std::getline(in, rest)) {
        EXPECT_GE(present, 3u);
        if (chrom == last && lines > 0) {
            EXPECT_GT(position, previous);
        }
        EXPECT_TRUE(chrom == last || (last == "chr1" && chrom == "chr2"));
        last = chrom;
        previous = position;
        ++lines;
    }
    EXPECT_EQ(lines, counts.scored);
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
            std::string skip[4];
            double xv[4], yv[4];
            std::int64_t xe[2], ye[2];
            x >> skip[0] >> skip[1] >> skip[2] >> skip[3] >> xv[0] >> xe[0] >>
                xv[1] >> xe[1];
            y >> skip[0] >> skip[1] >> skip[2] >> skip[3] >> yv[0] >> ye[0] >>
                yv[1] >> ye[1];
            for (int v = 0; v < 2; ++v) {
                const double want = std::ldexp(xv[v], static_cast<int>(xe[v]));
                const double got = std::ldexp(yv[v], static_cast<int>(ye[v]));
                EXPECT_NEAR(got, want, 1e-12 * std::fabs(want)) << a[k];
            }
        }
    }
}

TEST_F(ScoringLoop, FailuresOfTheSourceOrTheWriterStopEveryThread) {
    loop_settings settings;
    settings.leaf_count = leaves;
    for (unsigned threads : {1u, 4u}) {
        settings.threads = threads;
        recording_track track(leaves);
        EXPECT_THROW(
            score_columns(from_list(blocks, 5), *engine, settings, track),
            std::runtime_error);
        recording_track failing(leaves, 300);
        EXPECT_THROW(
            score_columns(from_list(blocks), *engine, settings, failing),
            std::runtime_error);
    }
}

}  // namespace
}  // namespace runzelk
