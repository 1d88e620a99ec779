// Error messages as one line each.
#pragma once

#include <cstdio>
#include <string>

namespace runzelk {

// The message with its control characters written out (\n, \r, \t,
// otherwise \xNN): a setting's value or a file's name may hold a line
// break, and an error must stay one line on standard error.
inline std::string one_line(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            line += escaped;
        } else {
            line += c;
        }
    }
    return line;
}

}  // namespace runzelk
