// Splitting alignment lines into white-space-separated fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace runzelk {

inline bool isblank_byte(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Puts up to `most` fields of `line` into `fields`; returns how many the
// line holds (more than `most` when it holds more).
std::size_t split_fields(std::string_view line, std::string_view* fields,
                         std::size_t most);

// The same for lines whose last field is long: the first `most` - 1
// fields are split off, and the rest of the line, blanks and all, is the
// last. Returns how many fields it found, at most `most`.
std::size_t split_rest(std::string_view line, std::string_view* fields,
                       std::size_t most);

// A decimal number of digits only, without overflow.
bool parse_count(std::string_view text, std::uint64_t& value);

// Text for a message, in single quotes: at most 40 bytes of it, bytes
// that are not printable ASCII written \xNN.
std::string quoted(std::string_view text);

// The line without leading and trailing blanks.
std::string_view trim_blanks(std::string_view line);

}  // namespace runzelk
