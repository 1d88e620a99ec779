#include "runzelk/column_line.h"

#include <cstdio>

namespace runzelk {

namespace {

// The stream's scientific form is printf's "%.*e" in the classic locale.
void appendnumber(std::string& text, double value) {
    char digits[64];
    const int length = std::snprintf(digits, sizeof digits, "%.10e", value);
    text.append(digits, static_cast<std::size_t>(length));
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
