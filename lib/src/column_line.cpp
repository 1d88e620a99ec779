#include "runzelk/column_line.h"

#include <charconv>
#include <system_error>

namespace runzelk {

namespace {

// The stream's scientific form is printf's "%.*e" in the classic locale:
// the correctly rounded digits, an exponent of at least two digits, and
// inf, -inf, nan and -nan, which std::to_chars writes alike and faster.
void appendnumber(std::string& text, double value) {
    char digits[64];
    const std::to_chars_result end = std::to_chars(
        digits, digits + sizeof digits, value, std::chars_format::scientific,
        10);
    text.append(digits, end.ptr);
}

}  // namespace

void appendcolumnline(std::string& text, const std::uint8_t* column,
                      std::size_t leafcount, double back, double fore) {
    static const char letters[] = {'A', 'C', 'G', 'T', '-'};
    for (std::size_t j = 0; j < leafcount; ++j) text += letters[column[j]];
    text += '\t';
    appendnumber(text, back);
    text += '\t';
    appendnumber(text, fore);
    text += '\t';
    appendnumber(text, fore / back);
    text += '\n';
}

}  // namespace runzelk
