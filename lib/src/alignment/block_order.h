// The one wording of a block out of order, within a file or across files:
// which block lies before which, and that the alignment must be sorted.
#pragma once

#include <cstdint>
#include <string>

namespace runzelk {

// A block of `chrom` at [start, end) after one at [before_start,
// before_end) that it lies wholly before or overlaps (0-based, half-open).
std::string block_before_message(const std::string& chrom, std::uint64_t start,
                                 std::uint64_t end, std::uint64_t before_start,
                                 std::uint64_t before_end);

// A block of `chrom` after blocks of other chromosomes that came after
// blocks of `chrom`.
std::string chromosome_returns_message(const std::string& chrom);

}  // namespace runzelk
