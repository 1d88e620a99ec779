/*
 * Cuts a line into string views and turns single fields into numbers or message text. The views
 * point into the caller's line, so they last only as long as its bytes do. A run of blanks is one
 * separator, so neither splitter yields an empty field.
 */
#include "alignment/text_fields.h"

#include <limits>

namespace runzelk {

std::size_t split_fields(std::string_view line, std::string_view* fields,
                         std::size_t most) {
    std::size_t count = 0;
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        while (i < n && isblank_byte(line[i])) ++i;
        if (i == n) return count;
        const std::size_t from = i;
        while (i < n && !isblank_byte(line[i])) ++i;
        // Fields past `most` are counted but not stored: "a b c" with `most` 2 fills two entries
        // and returns 3.
        if (count < most) fields[count] = line.substr(from, i - from);
        ++count;
    }
}

std::size_t split_rest(std::string_view line, std::string_view* fields,
                       std::size_t most) {
    std::size_t count = 0;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (count + 1 < most) {
        while (i < n && isblank_byte(line[i])) ++i;
        if (i == n) return count;
        const std::size_t from = i;
        while (i < n && !isblank_byte(line[i])) ++i;
        fields[count++] = line.substr(from, i - from);
    }
    while (i < n && isblank_byte(line[i])) ++i;
    if (i == n) return count;
    // With `most` 2, "x y z " gives "x" and "y z". `most` has to be at least 1, since this store
    // does not test it.
    fields[count++] = trim_blanks(line.substr(i));
    return count;
}

bool parse_count(std::string_view text, std::uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests that v * 10 + digit fits without computing it: after 1844674407370955161 a 5 is
        // accepted and a 6 refused.
        if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

std::string quoted(std::string_view text) {
    constexpr std::size_t most = 40;
    std::string out = "'";
    for (std::size_t i = 0; i < text.size() && i < most; ++i) {
        // Unsigned, so that the shift below gives an index from 0 to 15 for bytes of 0x80 and up
        // as well.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            continue;
        }
        const char* hex = "0123456789abcdef";
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    if (text.size() > most) out += "...";
    return out + "'";
}

std::string_view trim_blanks(std::string_view line) {
    std::size_t from = 0, to = line.size();
    while (from < to && isblank_byte(line[from])) ++from;
    while (to > from && isblank_byte(line[to - 1])) --to;
    return line.substr(from, to - from);
}

}  // namespace runzelk
