// Columns in the report's order, and their letters, for the tests that
// walk a tree's columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace runzelk::testing {

inline std::string letters(const std::vector<std::uint8_t>& column) {
    std::string text;
    for (std::uint8_t s : column) text += "ACGT-"[s];
    return text;
}

// Column `index` in report order: base-5 digits, first leaf slowest.
inline std::vector<std::uint8_t> column_at(std::uint64_t index, int leaves) {
    std::vector<std::uint8_t> column(static_cast<std::size_t>(leaves));
    for (int j = leaves - 1; j >= 0; --j) {
        column[static_cast<std::size_t>(j)] =
            static_cast<std::uint8_t>(index % 5);
        index /= 5;
    }
    return column;
}

}  // namespace runzelk::testing
