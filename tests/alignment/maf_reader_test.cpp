// MAF blocks as the scorer receives them, and the MAF files refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/read_blocks.h"

namespace runzelk {
namespace {

using testing::fixture;
using testing::read_blocks;
using testing::show_blocks;

// Each case carries its own leaves because the fixtures name their species differently, and the
// leaf count is also needed to cut the states into columns.
struct maf_case {
    const char* name;
    const char* file;
    std::vector<std::string> leaves;
    reader_options options;
    std::vector<std::string> blocks;
};

reader_options with_reference(const char* reference) {
    reader_options options;
    options.reference = reference;
    return options;
}

reader_options with_region(const char* reference, std::string chrom,
                           std::uint64_t from, std::uint64_t to) {
    reader_options options = with_reference(reference);
    // Same conversion as parse_region makes: 13 to 16 becomes [12, 16), so `from` must be at least
    // 1.
    options.region = genomic_region{std::move(chrom), from - 1, to};
    return options;
}

reader_options with_duplicates(duplicate_choice duplicates) {
    reader_options options;
    options.duplicates = duplicates;
    return options;
}

reader_options with_block_columns(std::uint32_t columns) {
    // The reference is set to hg as well, so the pieces can be held against the case that reads
    // the same file by hg in whole blocks.
    reader_options options = with_reference("hg");
    options.block_columns = columns;
    return options;
}

// Leaf order for the cases that share these short names: each expected column reads hg, mm, rn.
const std::vector<std::string> three = {"hg", "mm", "rn"};

// The number after # is the block's place in the file, counted from 0. Blocks skipped by a region
// still count, so chr2:2-2 alone comes back as #2. Pieces of one long block share its ordinal:
// five positions from chr1:11, cut by 2, give chr1:11, 13 and 15, all #0. Cuts restart at each
// block, so the next begins at chr1:16 with #1. Without a named reference the middle block of
// two-chromosomes.maf is placed by its first row, at chr4:41; with hg it is chr1:16.
std::vector<maf_case> maf_cases() {
    return {
        {"the format's own example: reference gaps dropped, rat absent from "
         "the last block, "
         "soft-masked bases upper-cased",
         "ucsc-example.maf",
         {"hg16", "panTro1", "baboon", "mm4", "rn3"},
         {},
         {"chr7:27578829 #0 AAA-- AAAAA AAAAA GGGGG GGGGG GGGGG AAAAG AAAAA "
          "TTTTT GGGGG TTTTC "
          "TTTTT AAAAA AAAAA CCCGG CCCCC AAAAC AAAAA AAAAA TTTCT GGGGG AAAAA "
          "AAGAG TTTTT TTTTT "
          "GGGGG TTTTT CCCCC TTTTT CCCCC TTTTT TTTCC AAAAA CCTGA GGGTT GGGGG "
          "TTTTT GGGGG",
          "chr7:27699740 #1 TTTTT AAAAA AAAAA AAAAG GGGGG AAAAA",
          "chr7:27707222 #2 GGGA- CCCC- AAAA- GGGG- CCCC- TTTT- GGGG- AAAA- "
          "AAAA- AAAA- AAAA- "
          "CCCT- AAAA-"}},
        {"dotted genome names: the longest leaf followed by a dot; a leaf is "
         "no mere prefix",
         "dotted-names.maf",
         {"GCA_000001405.29", "GCA_000001405", "baboon", "mm"},
         {},
         {"chr1:101 #0 ACG- CCG- GCG- TCG-"}},
        {"every form of missing data; a reference N is a position, its leaf "
         "missing",
         "missing-data.maf",
         {"ref", "dot", "star", "iupac", "soft", "empty", "absent"},
         {},
         {"chr1:1 #0 A---A-- C---C-- G---G-- T---T-- ----A-- AA--C-- CC--G-- "
          "GG--T-- TT--A-- "
          "----C-- ----G-- A---T--"}},
        {"i, e and q lines, comments, track line, tabs and runs of blanks, CR "
         "LF",
         "line-kinds.maf",
         {"ref", "other", "gone"},
         {},
         {"chr2:11 #0 AC- CC- GG- TT- TC-", "chr2:16 #1 G-- G--",
          "chr2:21 #2 TT- TT- AC-"}},
        {"a named reference in any row, and a second chromosome",
         "two-chromosomes.maf",
         three,
         with_reference("hg"),
         {"chr1:11 #0 AAA CC- GGG TTT AA-", "chr1:16 #1 AA- CG- GT-",
          "chr2:1 #2 -C- -C- AA-"}},
        {"by default each block's first row is its reference",
         "two-chromosomes.maf",
         three,
         {},
         {"chr1:11 #0 AAA CC- GGG TTT AA-", "chr4:41 #1 AA- -C- CG- GT-",
          "chr2:1 #2 -C- -C- AA-"}},
        {"a region trims the blocks at its edges and skips those outside",
         "two-chromosomes.maf",
         three,
         with_region("hg", "chr1", 13, 16),
         {"chr1:13 #0 GGG TTT AA-", "chr1:16 #1 AA-"}},
        {"a region inside one block",
         "two-chromosomes.maf",
         three,
         with_region("hg", "chr2", 2, 2),
         {"chr2:2 #2 -C-"}},
        {"a region on a chromosome the alignment lacks",
         "two-chromosomes.maf",
         three,
         with_region("hg", "chr3", 1, 100),
         {}},
        {"reading ends with the first block past the region (the third is not "
         "read)",
         "region-stops.maf",
         three,
         with_region("hg", "chr1", 2, 4),
         {"chr1:2 #0 CC- GC-", "chr1:4 #1 TT-"}},
        {"long blocks come in pieces of the same ordinal",
         "two-chromosomes.maf",
         three,
         with_block_columns(2),
         {"chr1:11 #0 AAA CC-", "chr1:13 #0 GGG TTT", "chr1:15 #0 AA-",
          "chr1:16 #1 AA- CG-", "chr1:18 #1 GT-", "chr2:1 #2 -C- -C-",
          "chr2:3 #2 AA-"}},
        {"duplicate rows agree by default: a base where the copies agree, "
         "missing where two differ; a gap or N takes no part",
         "duplicate-copies.maf",
         three,
         {},
         {"chr1:1 #0 AAA C-C GGG TTT AAA C-C", "chr1:7 #1 AA- -C- GG-"}},
        {"duplicate rows agree: copies of the reference species",
         "duplicate-copies.maf",
         three,
         with_duplicates(duplicate_choice::agree),
         {"chr1:1 #0 AAA C-C GGG TTT AAA C-C", "chr1:7 #1 AA- -C- GG-"}},
        {"duplicate rows, first: the first row of each species",
         "duplicate-copies.maf",
         three,
         with_duplicates(duplicate_choice::first),
         {"chr1:1 #0 AAA CCC GGG TTT AAA C-C", "chr1:7 #1 AA- CC- GG-"}},
        {"duplicate rows, missing: the species missing in the block",
         "duplicate-copies.maf",
         three,
         with_duplicates(duplicate_choice::missing),
         {"chr1:1 #0 A-A C-C G-G T-T A-A C-C", "chr1:7 #1 -A- -C- -G-"}},
        {"a reference row on - is read reverse-complemented, on +",
         "minus-strand.maf",
         three,
         {},
         {"chr1:1 #0 AA- CC- GG-", "chr1:95 #1 CC- GG- TT-"}},
        {"duplicate rows: the first kept",
         "duplicates.maf",
         three,
         with_duplicates(duplicate_choice::first),
         {"chr1:1 #0 AAA CCG GCG"}},
        {"duplicate rows: that species missing in the block",
         "duplicates.maf",
         three,
         with_duplicates(duplicate_choice::missing),
         {"chr1:1 #0 A-A C-G G-G"}},
    };
}

TEST(MafReader, BlocksInLeafOrder) {
    for (const auto& c : maf_cases()) {
        SCOPED_TRACE(c.name);
        // Comparing the whole list checks number, order and position of the blocks as well as
        // their letters, and an empty expected list means that the file reads but yields nothing.
        EXPECT_EQ(show_blocks(read_blocks(fixture(c.file), c.leaves, c.options),
                              c.leaves.size()),
                  c.blocks);
    }
}

// Species without a leaf that come back in later blocks (on other
// chromosomes too) are listed once each, in the order first seen.
TEST(MafReader, NamesWithNoLeafAreListedOnce) {
    // The leaf `mm` must not claim the alignment's mm10, since a leaf matches a whole name or the
    // part before a dot. That is why mm10 is expected among the unmatched names.
    auto reader = open_alignment(
        fixture("unmatched-repeated.maf"),
        {"GCA_000001405.29", "GCA_000001405", "baboon", "mm"}, {});
    alignment_block block;
    int blocks = 0;
    while (reader->next(block)) ++blocks;
    // Shows that reading went through all the blocks, so the repeated names have really been met
    // again before the list is checked.
    EXPECT_EQ(blocks, 3);
    EXPECT_EQ(reader->unmatched(), (std::vector<std::string>{"mm10", "rn6"}));
}

TEST(MafReader, BlocksCarryTheReferenceSourceSize) {
    const auto blocks = read_blocks(fixture("two-chromosomes.maf"), three,
                                    with_reference("hg"));
    // Stops the test here when the count is wrong, because blocks[0] below would not exist in an
    // empty result.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].chrom_size, 1000u);
    const auto fasta = read_blocks(fixture("aligned.fa"), {"hg38", "mm10"});
    ASSERT_EQ(fasta.size(), 1u);
    EXPECT_EQ(fasta[0].chrom_size, 9u);  // the reference's letters
}

struct refusal_case {
    const char* file;
    std::uint64_t line;  // 0: the file, no line
    // A part of the message is enough, since expect_refusal searches for it; the
    // duplicate-copies.maf entry gives only the opening words.
    const char* what;
    reader_options options;
};

std::vector<refusal_case> refusal_cases() {
    return {
        {"no-reference.maf", 7, "block has no row of the reference 'hg'",
         with_reference("hg")},
        {"unknown-strand.maf", 2, "strand '?' is not + or -", {}},
        {"text-length.maf",
         4,
         "row 'rn.chr1' has 4 columns of text, the block's first row 3",
         {}},
        {"size-field.maf",
         3,
         "row 'mm.chr1' holds 2 bases but its size field says 3",
         {}},
        {"bad-start.maf", 5, "start '3x' is not a count", {}},
        {"huge-size.maf",
         3,
         "size '99999999999999999999999' is not a count",
         {}},
        {"past-source.maf", 2, "start + size is past the source size 100", {}},
        {"overlap.maf",
         5,
         "block chr1:13-15 overlaps the block before it, chr1:11-13: the MAF "
         "must be sorted by reference position",
         {}},
        {"chrom-returns.maf",
         8,
         "block of chr1 after blocks of other chromosomes that followed "
         "chr1's: the MAF must be sorted",
         {}},
        {"source-size.maf",
         6,
         "reference chr1 has source size 200 here, 100 on line 2",
         {}},
        {"bad-letter.maf",
         3,
         "row 'mm.chr1': column 2 holds 'Z', not a base or a gap",
         {}},
        {"s-before-a.maf", 2, "s line outside a block", {}},
        {"short-s-line.maf", 2, "s line has 6 fields, not 7", {}},
        {"long-s-line.maf", 3, "s line has 8 fields, not 7", {}},
        {"bad-i-line.maf",
         3,
         "i line: status 'X' is not one of C I N n M T",
         {}},
        {"bad-e-status.maf",
         3,
         "e line: status 'Z' is not one of C I M n T",
         {}},
        {"short-q-line.maf", 3, "q line has 2 columns, the block's rows 3", {}},
        {"empty-block.maf", 1, "block holds no s line", {}},
        {"../region-stops.maf", 11, "s line: size 'three' is not a count", {}},
        {"unknown-line.maf", 3, "not a MAF block line: it begins with 'x'", {}},
        {"duplicate-rows.maf", 4,
         "a second row of species 'mm' in this block (the first is on line "
         "3); --duplicates agree (the default), first or missing reads such "
         "blocks",
         with_duplicates(duplicate_choice::refuse)},
        {"../duplicate-copies.maf", 8, "a second row of species 'mm'",
         with_duplicates(duplicate_choice::refuse)},
        {"one-shared-name.maf",
         0,
         "the alignment and the tree share 1 name, fewer than two; alignment "
         "species with no leaf: dog cat",
         {}},
    };
}

// The MAF with the chosen blocks (every block: `every`, else every other
// one from the first) reverse-complemented: each s and e line's start
// counted from the other end of its source and its strand turned, each
// text and quality line reversed, the texts complemented.
std::string flipped(const std::string& path, bool every) {
    std::ifstream in(path);
    std::ostringstream out;
    std::string line;
    // Counts `a` lines, so it is 0 ahead of the first block and 1 within it.
    int block = 0;
    // Gaps, N and other symbols outside ACGT come back unchanged, and lower case stays lower case,
    // so soft-masking and missing data survive the flip.
    auto complement = [](char c) {
        const std::string from = "ACGTacgt", to = "TGCAtgca";
        const std::size_t at = from.find(c);
        return at == std::string::npos ? c : to[at];
    };
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        // A blank line leaves `kind` empty and is then copied as it stands.
        fields >> kind;
        if (kind == "a") ++block;
        // With `every` false the odd blocks, first, third and so on, are turned. Lines before the
        // first block count as block 0 and are left alone.
        const bool flip = every || block % 2 == 1;
        if (flip && (kind == "s" || kind == "e")) {
            std::string source, strand, text;
            std::uint64_t start = 0, size = 0, whole = 0;
            // On an e line the seventh field is the status letter, not bases, so it is carried
            // over without being reversed or complemented.
            fields >> source >> start >> size >> strand >> whole >> text;
            if (kind == "s") {
                std::reverse(text.begin(), text.end());
                for (char& c : text) c = complement(c);
            }
            // A start of 10 with size 5 in a source of 1000 becomes 985, and turning it again
            // gives 1000 - 985 - 5 = 10. The numbers are unsigned, so start + size must not exceed
            // the source size. Fields are written with single blanks, whatever separated them
            // before.
            out << kind << ' ' << source << ' ' << whole - start - size << ' '
                << size << ' ' << (strand == "+" ? '-' : '+') << ' ' << whole
                << ' ' << text << '\n';
        } else if (flip && kind == "q") {
            std::string source, text;
            fields >> source >> text;
            // Quality symbols follow their bases to the mirrored columns but have no complement.
            std::reverse(text.begin(), text.end());
            out << "q " << source << ' ' << text << '\n';
        } else {
            // One line is written for each line read, also here, which keeps line numbers equal
            // between copy and source.
            out << line << '\n';
        }
    }
    return out.str();
}

// A MAF whose blocks are all or in part reverse-complemented (hal2maf
// writes blocks with the reference on -) reads as the original: the same
// positions, states and lines.
TEST(MafReader, AFlippedCopyReadsAsTheOriginal) {
    // The leaves go with each file because the species names differ; `leaves` sets both the
    // matching and the letter order of the comparison.
    const std::pair<const char*, std::vector<std::string>> files[] = {
        {"ucsc-example.maf", {"hg16", "panTro1", "baboon", "mm4", "rn3"}},
        {"two-chromosomes.maf", three},
        {"duplicate-copies.maf", three},
        {"missing-data.maf",
         {"ref", "dot", "star", "iupac", "soft", "empty", "absent"}},
        {"line-kinds.maf", {"ref", "other", "gone"}},
    };
    // Five files, two ways of flipping and two block widths make twenty runs. Width 2 matters
    // because pieces of a reversed block must still come out in rising reference order, cut at the
    // same positions.
    for (const auto& [file, leaves] : files)
        for (const bool every : {true, false})
            for (const std::uint32_t columns : {65536u, 2u}) {
                SCOPED_TRACE(std::string(file) + (every ? " all" : " mixed") +
                             " " + std::to_string(columns));
                reader_options options;
                options.block_columns = columns;
                // The leading `::` is needed: inside runzelk, plain `testing` finds
                // runzelk::testing, which has no TempDir.
                const std::string copy =
                    ::testing::TempDir() + "/flipped-" + file;
                {
                    // The inner braces close the stream, and so flush it, before read_blocks opens
                    // the copy.
                    std::ofstream out(copy);
                    out << flipped(fixture(file), every);
                }
                const auto want = read_blocks(fixture(file), leaves, options);
                const auto got = read_blocks(copy, leaves, options);
                // Equal lists also mean equal counts, so got[k] exists for each k in the loop
                // below. It has to be an ASSERT for that reason.
                ASSERT_EQ(show_blocks(got, leaves.size()),
                          show_blocks(want, leaves.size()));
                // Two empty results would compare equal, so this makes sure that something was
                // compared.
                ASSERT_FALSE(want.empty());
                for (std::size_t k = 0; k < want.size(); ++k) {
                    // Neither the line nor the source size appears in the text of show_blocks, so
                    // they are compared on their own.
                    EXPECT_EQ(got[k].line, want[k].line);
                    EXPECT_EQ(got[k].chrom_size, want[k].chrom_size);
                }
                // A failed ASSERT above returns from the test first and leaves the copy in the
                // temporary directory.
                std::remove(copy.c_str());
            }
}

TEST(MafReader, RefusalsNameTheLine) {
    for (const auto& c : refusal_cases()) {
        SCOPED_TRACE(c.file);
        // The `bad/` prefix is added here, so `../region-stops.maf` resolves to the file one
        // directory up. All entries share the leaves hg, mm and rn.
        testing::expect_refusal(fixture(std::string("bad/") + c.file), c.line,
                                c.what, three, c.options);
    }
}

}  // namespace
}  // namespace runzelk
