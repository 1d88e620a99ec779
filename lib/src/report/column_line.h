// The text of one report column line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace runzelk {

// Appends the line for `column` (one state code per leaf): its letters,
// then back, fore and fore / back, tab-separated, newline-ended, each
// number as a stream set to std::scientific and precision 10 writes it
// (inf and -inf included), except that every NaN is written "-nan".
void append_column_line(std::string& text, const std::uint8_t* column,
                        std::size_t leaf_count, double back, double fore);

// Appends one number as the column lines write it.
void append_number(std::string& text, double value);

}  // namespace runzelk
