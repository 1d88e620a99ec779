// What --check reports, and the refusal of alignments that share fewer
// than two names with the tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alignment/alignment_check.h"
#include "alignment/open_alignment.h"
#include "alignment/read_blocks.h"
#include "alignment/shared_names_gate.h"

namespace runzelk {
namespace {

using testing::fixture;

// The leaves in the order that shown columns use: in "AC-" hg has A, mm has C and rn is missing.
const std::vector<std::string> three = {"hg", "mm", "rn"};
using name_pairs = std::vector<std::pair<std::string, std::string>>;
using strings = std::vector<std::string>;
using counts = std::vector<std::uint64_t>;

TEST(AlignmentCheck, NamesSpansColumns) {
    reader_options options;
    options.reference = "hg";
    const alignment_summary s =
        check_alignment(fixture("two-chromosomes.maf"), three, options);
    EXPECT_EQ(s.format, "MAF");
    EXPECT_EQ(s.matched,
              (name_pairs{{"hg", "hg"}, {"mm", "mm"}, {"rn", "rn"}}));
    EXPECT_TRUE(s.unseen.empty());
    EXPECT_EQ(s.blocks, 3u);
    ASSERT_EQ(s.chromosomes.size(), 2u);
    EXPECT_EQ(s.chromosomes[0].chrom, "chr1");
    EXPECT_EQ(s.chromosomes[0].start, 10u);
    // Spans count from 0 and exclude the end, so 10 to 18 holds the 8 positions expected below.
    EXPECT_EQ(s.chromosomes[0].end, 18u);
    EXPECT_EQ(s.chromosomes[0].positions, 8u);
    EXPECT_EQ(s.chromosomes[1].chrom, "chr2");
    // 8 positions on chr1 and 3 on chr2. The present counts, indexed by the number of leaves with
    // a base, must add up to the same: 0 + 2 + 6 + 3 = 11, the 2 being the columns -C-.
    EXPECT_EQ(s.positions, 11u);
    // chr1: AAA CC- GGG TTT AA- AA- CG- GT-; chr2: -C- -C- AA-
    EXPECT_EQ(s.present, (counts{0, 2, 6, 3}));
    EXPECT_EQ(s.problem, "");
}

// An overlap is recorded and reading goes on, so the totals cover the whole file, the offending
// block included.
TEST(AlignmentCheck, BlocksOutOfOrderAreReadPastAndListed) {
    const std::string path = fixture("bad/overlap.maf");
    const alignment_summary s = check_alignment(path, three, {});
    EXPECT_EQ(s.overlap_count, 1u);
    EXPECT_EQ(
        s.overlaps,
        strings{
            path +
            ", line 5: block chr1:13-15 overlaps the block before it, "
            "chr1:11-13: the MAF must be sorted by reference position, each "
            "chromosome's blocks together and not overlapping"});
    // The overlap becomes the problem reported, while stopped stays empty because the end of the
    // file was reached.
    EXPECT_EQ(s.problem, s.overlaps[0]);
    EXPECT_EQ(s.stopped, "");
    EXPECT_EQ(s.blocks, 3u);
    EXPECT_EQ(s.positions, 9u);
    ASSERT_EQ(s.chromosomes.size(), 2u);
    EXPECT_EQ(s.chromosomes[0].start, 10u);
    EXPECT_EQ(s.chromosomes[0].end, 15u);
    // The span from 10 to 15 is 5 wide but 6 positions are counted: blocks 11-13 and 13-15 have 3
    // columns each and share position 13.
    EXPECT_EQ(s.chromosomes[0].positions, 6u);
    EXPECT_EQ(s.matched, (name_pairs{{"hg", "hg"}, {"mm", "mm"}}));
    // A leaf with no row in the alignment is listed as unseen, which is not a problem in itself as
    // long as two names are shared.
    EXPECT_EQ(s.unseen, strings{"rn"});

    // Here too one entry is listed and the file is read to its end, all 9 positions counted.
    const alignment_summary back =
        check_alignment(fixture("bad/chrom-returns.maf"), three, {});
    EXPECT_EQ(back.overlap_count, 1u);
    EXPECT_EQ(back.stopped, "");
    EXPECT_EQ(back.positions, 9u);
}

// Unlike an overlap, these faults end the check. Each case gives the text that follows the path
// and the number of positions counted up to then.
TEST(AlignmentCheck, TheFirstRefusalStopsIt) {
    const struct {
        const char* file;
        const char* problem;
        std::uint64_t positions;
    } cases[] = {
        {"bad/bad-start.maf", ", line 5: s line: start '3x' is not a count", 3},
        {"bad/one-shared-name.maf",
         ": the alignment and the tree share 1 name, fewer than two; alignment "
         "species with no "
         "leaf: dog cat (a --map file names their leaves)",
         3},
        {"bad/ragged.fa",
         ", line 3: record 'mm' has 3 columns, but the first record 'hg' has 4",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const alignment_summary s = check_alignment(fixture(c.file), three, {});
        EXPECT_EQ(s.problem, fixture(c.file) + c.problem);
        // The same message in both fields is what tells a refusal that ended the reading from a
        // fault that was read past.
        EXPECT_EQ(s.stopped, s.problem);
        EXPECT_EQ(s.positions, c.positions);
    }
}

// A reader whose blocks are counted as they are handed out.
std::size_t handed_out(alignment_reader& reader, std::string& failure) {
    // Kept outside the try so that blocks handed out before a refusal still count; failure stays
    // as it was if the reader ends normally.
    std::size_t count = 0;
    try {
        alignment_block block;
        while (reader.next(block)) ++count;
    } catch (const alignment_error& error) {
        failure = error.what();
    }
    return count;
}

// The check above counts 3 positions in this same file, yet a caller of open_alignment gets no
// block at all before the refusal.
TEST(SharedNamesGate, NothingIsHandedOutBeforeTheRefusal) {
    std::string failure;
    auto reader = open_alignment(fixture("bad/one-shared-name.maf"), three, {});
    EXPECT_EQ(handed_out(*reader, failure), 0u);
    EXPECT_NE(failure.find("share 1 name"), std::string::npos);
}

TEST(SharedNamesGate, BlocksHeldBackComeInOrderOnceTwoNamesAreSeen) {
    std::string failure;
    auto reader = open_alignment(fixture("second-name-late.maf"), three, {});
    // Blocks are copied into the vector because the loop reuses one block object for each call of
    // next.
    std::vector<alignment_block> blocks;
    alignment_block block;
    while (reader->next(block)) blocks.push_back(block);
    // Blocks #0 and #1 hold only the first leaf, and mm first appears in #2. The first two must
    // therefore have been held back, then released in order with their numbers unchanged.
    EXPECT_EQ(testing::show_blocks(blocks, 3),
              (strings{"chr1:1 #0 A-- C--", "chr1:3 #1 G-- T--",
                       "chr1:5 #2 AC- AC-"}));
}

TEST(SharedNamesGate, PastItsBoundBlocksFlowAndTheEndRefuses) {
    std::string failure;
    // Wraps the plain format reader by hand to set the bound to 0: the one block passes through at
    // once, and the refusal comes only when the input ends.
    shared_names_gate reader(
        open_format(fixture("bad/one-shared-name.maf"), three, {}), 0);
    EXPECT_EQ(handed_out(reader, failure), 1u);
    EXPECT_NE(failure.find("share 1 name"), std::string::npos);
}

}  // namespace
}  // namespace runzelk
