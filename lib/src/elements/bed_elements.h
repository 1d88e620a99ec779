// Elements to score, from a BED file: BED3 or more (chrom, 0-based start,
// end, and a name in the fourth field), with the header lines the field
// writes (`track`, `browser`, `#`) passed over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace runzelk {

struct genomic_element {
    std::string chrom;
    std::uint64_t start = 0;  // 0-based, half-open
    std::uint64_t end = 0;
    std::string name;  // "." where the line has no fourth field
};

// The elements of the BED file at `path` (plain or gzip), in the file's
// order. Fields are separated by tabs, or by blanks on a line without a
// tab. Throws input_error naming the file and line of a bad line: fewer
// than three fields, a start or end that is not a count, an end before
// its start.
std::vector<genomic_element> read_elements(const std::string& path);

}  // namespace runzelk
