// A stretch of one reference chromosome, as `--region CHROM:START-END`
// names it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "runzelk/errors.h"

namespace runzelk {

struct genomic_region {
    std::string chrom;
    std::uint64_t start = 0;  // 0-based, inclusive
    std::uint64_t end = 0;    // 0-based, exclusive
};

// Reads `CHROM:START-END`: 1-based, inclusive, START <= END, digits
// with optional thousands commas (`chr1:1,000-2,000`). The chromosome is
// everything before the last colon. Throws region_error.
genomic_region parse_region(const std::string& text);

}  // namespace runzelk
