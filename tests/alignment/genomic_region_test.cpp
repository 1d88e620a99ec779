// --region text.
#include <gtest/gtest.h>

#include "alignment/genomic_region.h"

namespace runzelk {
namespace {

// Start drops by one and end stays as written, so `chr1:1-1` is the single position [0, 1) and
// `1,000-2,000` becomes [999, 2000).
TEST(GenomicRegion, OneBasedInclusiveToHalfOpen) {
    // The scaffold_7 case sits at 2^64 - 2, so both bounds must be parsed in full 64-bit unsigned
    // range.
    const struct {
        const char* text;
        const char* chrom;
        std::uint64_t start, end;
    } cases[] = {
        {"chr1:1-1", "chr1", 0, 1},
        {"chr10:1,000-2,000", "chr10", 999, 2000},
        {"HLA-A*01:01:5-9", "HLA-A*01:01", 4,
         9},  // the last colon ends the name
        {"scaffold_7:18446744073709551614-18446744073709551614", "scaffold_7",
         18446744073709551613u, 18446744073709551614u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const genomic_region region = parse_region(c.text);
        EXPECT_EQ(region.chrom, c.chrom);
        EXPECT_EQ(region.start, c.start);
        EXPECT_EQ(region.end, c.end);
    }
}

TEST(GenomicRegion, BadTextIsRefusedClearly) {
    // The range splits at its first dash, which is why `1-2-3` blames the end `2-3`. Single commas
    // group digits, but a doubled comma makes the text no number. The last case exceeds 2^64 - 1
    // and is told apart from text that is not numeric.
    const struct {
        const char* text;
        const char* what;
    } cases[] = {
        {"chr1", "region 'chr1' is not CHROM:START-END"},
        {"chr1:100", "region 'chr1:100' is not CHROM:START-END"},
        {":1-2", "region ':1-2' names no chromosome"},
        {"chr1:-5", "region 'chr1:-5': start is missing"},
        {"chr1:5-", "region 'chr1:5-': end is missing"},
        {"chr1:0-5",
         "region 'chr1:0-5': positions are 1-based, start 0 is not one"},
        {"chr1:9-5", "region 'chr1:9-5': end is before start"},
        {"chr1:1e3-2000",
         "region 'chr1:1e3-2000': start '1e3' is not a number"},
        {"chr1:1-2-3", "region 'chr1:1-2-3': end '2-3' is not a number"},
        {"chr1:1,,000-2",
         "region 'chr1:1,,000-2': start '1,,000' is not a number"},
        {"chr1:1-99999999999999999999",
         "region 'chr1:1-99999999999999999999': end '99999999999999999999' is "
         "too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse_region(c.text);
            // Reached only when parse_region returns normally, so text that is wrongly accepted
            // fails the case instead of passing silently.
            ADD_FAILURE() << "read";
        } catch (const region_error& error) {
            // The whole message is compared, so a change of wording in parse_region has to be
            // repeated in the table.
            EXPECT_STREQ(error.what(), c.what);
        }
    }
}

}  // namespace
}  // namespace runzelk
