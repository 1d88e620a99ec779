/*
 * Words the two refusals for blocks out of order, both ending in the same sentence on sorting.
 */
#include "alignment/block_order.h"

namespace runzelk {

namespace {

const char* const sorted =
    ": the MAF must be sorted by reference position, each chromosome's "
    "blocks together and not overlapping";

std::string span(const std::string& chrom, std::uint64_t start,
                 std::uint64_t end) {
    // Only the start shifts: the 0-based, half-open [99, 200) is written chr1:100-200, as an
    // exclusive 0-based end equals the inclusive 1-based one.
    return chrom + ":" + std::to_string(start + 1) + "-" + std::to_string(end);
}

}  // namespace

std::string block_before_message(const std::string& chrom, std::uint64_t start,
                                 std::uint64_t end, std::uint64_t before_start,
                                 std::uint64_t before_end) {
    // Touching blocks do not overlap: [0, 100) after [100, 200) lies before it.
    const bool wholly = end <= before_start;
    return "block " + span(chrom, start, end) +
           (wholly ? " lies before" : " overlaps") + " the block before it, " +
           span(chrom, before_start, before_end) + sorted;
}

std::string chromosome_returns_message(const std::string& chrom) {
    return "block of " + chrom + " after blocks of other chromosomes that " +
           "followed " + chrom + "'s" + sorted;
}

}  // namespace runzelk
