// Aligned FASTA: records as reference positions in leaf order, and the
// files refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alignment/read_blocks.h"

namespace runzelk {
namespace {

using testing::fixture;
using testing::read_blocks;
using testing::show_blocks;

// The order matters: letter n of every expected column belongs to leaf n. In "AA--" hg38 and mm10
// hold A, while rn6 and cow show nothing. No expected column has a base for cow.
const std::vector<std::string> leaves = {"hg38", "mm10", "rn6", "cow"};

// An empty `blocks` means that the file reads without a refusal but yields no block.
struct fasta_case {
    const char* name;
    reader_options options;
    std::vector<std::string> blocks;
};

// An empty reference leaves the choice to the reader, which then takes the first record. The
// default of 65536 columns keeps the nine positions of aligned.fa in one block.
reader_options options_of(const char* reference,
                          std::uint32_t columns = 65536) {
    reader_options options;
    options.reference = reference;
    options.block_columns = columns;
    return options;
}

reader_options with_region(const char* reference, const char* chrom,
                           std::uint64_t from, std::uint64_t to,
                           std::uint32_t columns = 65536) {
    reader_options options = options_of(reference, columns);
    // Callers give 1-based positions with both ends included, while the region starts at a 0-based
    // position and ends before `to`. So 3 to 6 becomes 2 to 6, four positions. `from` must be at
    // least 1, since 0 would wrap around.
    options.region = genomic_region{chrom, from - 1, to};
    return options;
}

TEST(FastaReader, RecordsAsReferencePositions) {
    // Changing the reference changes which columns count. The column "-T--" is a position of mm10
    // but not of hg38, and "----" is one of hg38 but not of mm10, so both list nine. With blocks
    // of 4, the region 3 to 6 is still cut between positions 4 and 5, as the whole file is, and
    // not after four positions of its own.
    const std::vector<fasta_case> cases = {
        {"the first record is the reference; its gaps are dropped, its N kept",
         {},
         {"hg38:1 #0 AA-- CC-- GG-- TT-- ---- AAA- CCC- GGG- TTA-"}},
        {"a named reference, found as a dotted name",
         options_of("mm10"),
         {"mm10.chr4:1 #0 AA-- CC-- -T-- GG-- TT-- AAA- CCC- GGG- TTA-"}},
        {"column ranges of a fixed number of reference positions",
         options_of("", 4),
         {"hg38:1 #0 AA-- CC-- GG-- TT--", "hg38:5 #1 ---- AAA- CCC- GGG-",
          "hg38:9 #2 TTA-"}},
        {"a region, trimmed",
         with_region("", "hg38", 3, 6, 4),
         {"hg38:3 #0 GG-- TT--", "hg38:5 #1 ---- AAA-"}},
        {"a region of another chromosome", with_region("", "chr1", 1, 9), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            show_blocks(read_blocks(fixture("aligned.fa"), leaves, c.options),
                        leaves.size()),
            c.blocks);
    }
}

// Blanks inside sequence lines, lines of any length, lowercase bases.
TEST(FastaReader, SkipsBlanksInsideSequenceLines) {
    const std::vector<std::string> two = {"hg", "mm"};
    // A blank must add no column, or the six bases would no longer pair up.
    EXPECT_EQ(show_blocks(read_blocks(fixture("blanks.fa"), two, {}), 2),
              std::vector<std::string>{"hg:1 #0 AA CC GG TT AA CC"});
}

TEST(FastaReader, DuplicateRecords) {
    const std::vector<std::string> three = {"hg", "mm", "rn"};
    reader_options options;
    // The species keeps the bases of its earlier record, mm, and mm.2 is ignored.
    options.duplicates = duplicate_choice::first;
    EXPECT_EQ(show_blocks(
                  read_blocks(fixture("bad/duplicate.fa"), three, options), 3),
              std::vector<std::string>{"hg:1 #0 AA- CC- GG- TT-"});
    // A species with two records loses both, so mm is missing even in the columns where they
    // match.
    options.duplicates = duplicate_choice::missing;
    EXPECT_EQ(show_blocks(
                  read_blocks(fixture("bad/duplicate.fa"), three, options), 3),
              std::vector<std::string>{"hg:1 #0 A-- C-- G-- T--"});
    // Copies are compared column by column: mm keeps A, C and G, and only the fourth column, where
    // they differ, becomes missing.
    options.duplicates = duplicate_choice::agree;
    EXPECT_EQ(show_blocks(
                  read_blocks(fixture("bad/duplicate.fa"), three, options), 3),
              std::vector<std::string>{"hg:1 #0 AA- CC- GG- T--"});
}

// Copies of the reference species and of another, with every policy: the
// reference's gaps still say which columns are positions (column 4, a gap
// of hg where its copy holds an A, is none); column 2 disagrees in both.
TEST(FastaReader, DuplicateRecordsOfTheReference) {
    const std::vector<std::string> three = {"hg", "mm", "rn"};
    // Each policy gives five positions, even `missing`, which blanks hg throughout. In the last
    // one `first` shows no base for mm but `agree` shows C: a copy without a base does not
    // contradict one that has it.
    const std::pair<duplicate_choice, std::string> cases[] = {
        {duplicate_choice::agree, "hg:1 #0 AAA --C GGG TTT ACA"},
        {duplicate_choice::first, "hg:1 #0 AAA CCC GGG TTT A-A"},
        {duplicate_choice::missing, "hg:1 #0 --A --C --G --T --A"},
    };
    for (const auto& [choice, blocks] : cases) {
        reader_options options;
        options.duplicates = choice;
        EXPECT_EQ(
            show_blocks(
                read_blocks(fixture("duplicate-copies.fa"), three, options), 3),
            std::vector<std::string>{blocks});
    }
}

TEST(FastaReader, RefusalsNameTheRecord) {
    struct refusal_case {
        const char* file;
        std::uint64_t line;
        const char* what;
        reader_options options;
    };
    reader_options small;
    small.text_limit = 15;
    reader_options refusing;
    // This has to be asked for, because under the default policy the same file reads.
    refusing.duplicates = duplicate_choice::refuse;
    const std::vector<refusal_case> cases = {
        {"bad/ragged.fa",
         3,
         "record 'mm' has 3 columns, but the first record 'hg' has 4",
         {}},
        {"bad/before-header.fa",
         1,
         "not a MAF line: it begins with 'ACGT' (a FASTA file begins with '>')",
         {}},
        {"bad/bad-letter.fa",
         4,
         "column 3 of the line holds '%', not a base or a gap",
         {}},
        {"bad/nameless.fa", 3, "a '>' header without a name", {}},
        {"bad/duplicate.fa", 7,
         "record 'mm.2' is a second of species 'mm' (the first is 'mm'); "
         "--duplicates agree (the default), first or missing reads such "
         "alignments",
         refusing},
        {"aligned.fa", 0, "no record of the reference 'cat'",
         options_of("cat")},
        {"aligned.fa", 5, "the kept records hold more than 15 bytes", small},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // One leaf list serves every row: the short names match the small files, the others
        // aligned.fa.
        testing::expect_refusal(fixture(c.file), c.line, c.what,
                                {"hg", "mm", "rn", "hg38", "mm10", "rn6"},
                                c.options);
    }
}

}  // namespace
}  // namespace runzelk
