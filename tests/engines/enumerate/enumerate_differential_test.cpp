// The enumerate engine through the report writer against the reference
// scorer, byte for byte on whole reports, over random trees and random
// background vectors, for several thread counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engines/enumerate/enumerate_engine.h"
#include "model/column_count.h"
#include "report/report_writer.h"
#include "support/model_fixture.h"
#include "support/random_tree.h"

namespace runzelk {
namespace {

// The reference scorer is slow: a tree's columns times its assignments
// stays under `work_cap`, which keeps the test quick under the sanitizers
// and leaves the bigger trees few ancestors.
struct leaf_case {
    int leaves;
    int trees;
    double work_cap;
};

class Differential : public ::testing::TestWithParam<leaf_case> {};

TEST_P(Differential, EnumerateReportsEqualTheReferenceByteForByte) {
    const leaf_case c = GetParam();
    testing::random_trees random(20261221u +
                                 static_cast<std::uint32_t>(c.leaves));
    // Trees as tree files hold them: any number of children, single-child
    // nodes, support values, root lengths and odd lengths now and then;
    // with as many internal nodes as the work cap allows.
    testing::random_tree_shape shape;
    shape.leaves = c.leaves;
    shape.max_children = std::max(2, c.leaves);
    shape.single_child = 0.125;
    shape.zero_length = 0.0;
    shape.odd_length = 1.0 / 3;
    shape.support_value = 1.0 / 6;
    shape.root_length = 0.2;
    const double columns = static_cast<double>(column_count(c.leaves));
    shape.max_internal = static_cast<int>(
        std::floor(std::log(c.work_cap / columns) / std::log(4.0) + 1e-9));
    for (int done = 0; done < c.trees; ++done) {
        const std::string text = random.tree(shape);
        const std::vector<double> bg = random.wild_background();
        auto model = testing::quiet(text);
        ASSERT_EQ(model->leafcount, c.leaves) << text;
        const std::string expected = testing::report(*model, bg);
        const enumerate_engine engine(*model, bg);
        for (unsigned threads : {1u, 2u, 3u, 8u}) {
            std::ostringstream out;
            write_report(*model, engine, out, threads);
            ASSERT_EQ(out.str(), expected) << testing::describe_case(text, bg)
                                           << ", " << threads << " thread(s)";
        }
        // Smaller blocks put leaves before the tail, which trees with more
        // leaves than a block holds reach with the default.
        for (std::size_t tail = 1; tail < static_cast<std::size_t>(c.leaves);
             ++tail) {
            const enumerate_engine small(*model, bg, tail);
            std::ostringstream out;
            write_report(*model, small, out, 1);
            ASSERT_EQ(out.str(), expected)
                << testing::describe_case(text, bg) << ", blocks of " << tail
                << " leaves";
        }
        // Every build of the foreground sums that this processor runs.
        for (instruction_set build : runnable_instruction_sets()) {
            const enumerate_engine built(*model, bg, 0, true, build);
            ASSERT_EQ(built.instructions(), build);
            std::ostringstream out;
            write_report(*model, built, out, 1);
            ASSERT_EQ(out.str(), expected) << testing::describe_case(text, bg)
                                           << ", build " << name_of(build);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    RandomTrees, Differential,
    ::testing::Values(leaf_case{1, 60, 6e4}, leaf_case{2, 80, 6e4},
                      leaf_case{3, 80, 6e4}, leaf_case{4, 50, 6e4},
                      leaf_case{5, 20, 6e4}, leaf_case{6, 6, 2.5e5}),
    [](const ::testing::TestParamInfo<leaf_case>& test_info) {
        return std::to_string(test_info.param.leaves) + "Leaves";
    });

// Trees whose lane leaves (the last present ones) sit under one parent,
// under different parents, with ancestors between them and with branches
// that cannot change among them, scored in blocks of every size, with
// coefficient lists tabled and grown as needed.
// (One test per tree, so that they run side by side.)
class Blocks : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(
    LaneLayouts, Blocks,
    ::testing::Values("(A:0.3,B:0.1,C:0.2,D:0.4);",
                      "(A:0.1,(B:0.2,C:0,D:0.3,E:1e-300):0.1);",
                      "(((A:0.1,B:0.2):0.1,C:0.3):0.2,D:0.1,E:0.2);",
                      "((((A:0.1,B:0.2):0.1,C:0.3):0.2,D:0.1):0.1,E:0.2);",
                      "((((A:0.1,B:0):0.1,C:0.3):0,D:0.1):0.1,E:0);",
                      "((A:0.1,B:0.2):0.1,(C:0.3,D:0.1):0.2,(E:0.4,F:0.2):0);",
                      "(A:0.2,B:0.5,C:0.1,D:0.7,E:0.3);"),
    [](const ::testing::TestParamInfo<const char*>& test_info) {
        return "Tree" + std::to_string(test_info.index);
    });

TEST_P(Blocks, OfEverySizeEqualTheReference) {
    const char* const text = GetParam();
    const std::vector<double> cases[] = {
        {0.3, 0.2, 0.2, 0.3}, {0.25, 0.0, 1.5, 0.1}, {-0.1, 0.4, 0.3, 2.0}};
    for (const std::vector<double>& bg : cases) {
        auto model = testing::quiet(text);
        const std::string expected = testing::report(*model, bg);
        for (std::size_t tail = 1;
             tail <= static_cast<std::size_t>(model->leafcount); ++tail) {
            // The default engine on one and three threads; coefficient
            // lists grown instead of tabled, and every other build of
            // the sums, on one, in the two largest blocks (with leaves
            // before the lanes, and with leaves before the block), which
            // keeps the test quick enough under the sanitizers.
            struct variant {
                bool tables;
                instruction_set build;
                unsigned threads;
            };
            const instruction_set widest = runnable_instruction_sets().back();
            std::vector<variant> variants = {{true, widest, 1},
                                             {true, widest, 3}};
            if (tail + 1 >= static_cast<std::size_t>(model->leafcount)) {
                variants.push_back({false, widest, 1});
                for (instruction_set build : runnable_instruction_sets())
                    if (build != widest) variants.push_back({true, build, 1});
            }
            for (const variant& v : variants) {
                const enumerate_engine engine(*model, bg, tail, v.tables,
                                              v.build);
                ASSERT_EQ(engine.tail_leaves(), tail) << text;
                ASSERT_EQ(engine.tables_coefficients(), v.tables) << text;
                std::ostringstream out;
                write_report(*model, engine, out, v.threads);
                ASSERT_EQ(out.str(), expected)
                    << testing::describe_case(text, bg) << ", " << v.threads
                    << " thread(s), blocks of " << tail << " leaves, lists "
                    << (v.tables ? "tabled" : "grown") << ", build "
                    << name_of(engine.instructions());
            }
        }
    }
}

// The widest build the processor runs is the default; the baseline runs
// everywhere.
TEST(Differential, TheDefaultBuildIsTheWidestThatRuns) {
    auto model = testing::quiet("((A:0.1,B:0.2):0.1,C:0.3);");
    const std::vector<double> bg = {0.3, 0.2, 0.2, 0.3};
    const std::vector<instruction_set> builds = runnable_instruction_sets();
    ASSERT_FALSE(builds.empty());
    EXPECT_EQ(builds.front(), instruction_set::baseline);
    EXPECT_EQ(chosen_instruction_set(), builds.back());
    EXPECT_EQ(enumerate_engine(*model, bg).instructions(), builds.back());
}

// A block is as many leaves as it can hold. Its parts share nothing: in
// any order, each from a scorer of its own, they give the block's sums
// bit for bit, one part a gap pattern, with leading leaves, with rigid
// branches, and in a block after the first.
TEST(Differential, ABlocksPartsInAnyOrderGiveTheBlocksSums) {
    const std::vector<double> bg = {0.3, 0.2, 0.2, 0.3};
    for (const char* text :
         {"(A:0.1,(B:0.2,C:0.3):0.1,D:0.2,(E:0.1,F:0.4):0.2,G:0.3);",
          "((((A:0.1,B:0):0.1,C:0.3):0,D:0.1):0.1,E:0,F:0.2);"}) {
        auto model = testing::quiet(text);
        const enumerate_engine engine(*model, bg);
        const std::size_t leaves = static_cast<std::size_t>(model->leafcount);
        ASSERT_EQ(engine.tail_leaves(), std::min(leaves, max_tail)) << text;
        ASSERT_EQ(engine.block_parts(), std::size_t{1} << engine.tail_leaves())
            << text;
        const std::uint64_t width = engine.block_columns();
        const std::unique_ptr<column_scorer> whole = engine.make_scorer();
        std::vector<std::unique_ptr<block_part_scorer>> scorers;
        for (int s = 0; s < 3; ++s)
            scorers.push_back(engine.make_part_scorer());
        // The first block and the last (all its head leaves gaps).
        const std::uint64_t blocks = column_count(model->leafcount) / width;
        for (std::uint64_t b : {std::uint64_t{0}, blocks - 1}) {
            std::vector<std::uint8_t> column(leaves, 0);
            std::uint64_t rest = b * width;
            for (std::size_t j = leaves; j-- > 0; rest /= 5)
                column[j] = static_cast<std::uint8_t>(rest % 5);
            std::vector<double> back(width, 0.0), fore(width, 0.0);
            for (std::size_t part = engine.block_parts(); part-- > 0;)
                scorers[part % 3]->score_part(column.data(), part, back.data(),
                                              fore.data());
            for (std::uint64_t c = 0; c < width; ++c) {
                double b1 = 0.0, f1 = 0.0;
                whole->score(column.data(), b1, f1);
                ASSERT_EQ(std::memcmp(&b1, &back[c], sizeof b1), 0)
                    << text << ", block " << b << ", column " << c;
                ASSERT_EQ(std::memcmp(&f1, &fore[c], sizeof f1), 0)
                    << text << ", block " << b << ", column " << c;
                for (std::size_t j = leaves; j-- > 0;) {
                    if (++column[j] < 5) break;
                    column[j] = 0;
                }
            }
        }
    }
}

}  // namespace
}  // namespace runzelk
