// A stretch of one reference chromosome, as `--region CHROM:START-END`
// names it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace runzelk {

struct genomic_region {
    std::string chrom;
    std::uint64_t start = 0;  // 0-based, inclusive
    std::uint64_t end = 0;    // 0-based, exclusive
};

// Region text that does not name a stretch of a chromosome.
class region_error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Reads `CHROM:START-END`: 1-based, inclusive, START <= END, digits
// with optional thousands commas (`chr1:1,000-2,000`). The chromosome is
// everything before the last colon. Throws region_error.
genomic_region parse_region(const std::string& text);

}  // namespace runzelk
