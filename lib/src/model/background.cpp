/*
 * Turns the background values for A, C, G and T into doubles by two routes. parse_background
 * splits one comma-separated text and hands each field to parse_value, which trims it and throws
 * background_error unless the whole field is a finite number. background_from_words takes four
 * words already separated and converts them without reporting errors.
 */
#include "runzelk/tree_model.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "runzelk/errors.h"

namespace runzelk {

// A word that does not start with a number becomes 0, and text after a number is ignored.
background background_from_words(const std::array<std::string, 4>& words) {
    background bg;
    for (std::size_t k = 0; k < 4; ++k)
        bg.values[k] = std::strtod(words[k].c_str(), nullptr);
    return bg;
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// One value of the list, the text between two commas.
double parse_value(const std::string& field, std::size_t place,
                   const std::string& text) {
    const char* names = "ACGT";
    auto refuse = [&](const std::string& why) {
        throw background_error("background '" + text + "': the value for " +
                               names[place] + " (value " +
                               std::to_string(place + 1) + " of 4) " + why);
    };
    std::size_t start = 0, end = field.size();
    while (start < end && blank(field[start])) ++start;
    while (end > start && blank(field[end - 1])) --end;
    if (start == end) refuse("is empty");
    const std::string value = field.substr(start, end - start);
    char* stop = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would reject a good
    // value.
    errno = 0;
    const double parsed = std::strtod(value.c_str(), &stop);
    // The number must fill the trimmed field: for "0.3x" strtod stops at the x and the field is
    // refused.
    if (stop != value.c_str() + value.size())
        refuse("is '" + value + "', not a number");
    if (errno == ERANGE) refuse("is '" + value + "', out of range");
    // strtod reads "inf" and "nan" without a range error, so they are caught here.
    if (!std::isfinite(parsed))
        refuse("is '" + value + "', not a finite number");
    return parsed;
}

}  // namespace

background parse_background(const std::string& text) {
    background bg;
    std::size_t place = 0, start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end =
            comma == std::string::npos ? text.size() : comma;
        // Tested before parsing, so place stays within 0 to 3 for parse_value. A trailing comma
        // after four values ends up here, as a fifth, empty field.
        if (place == 4)
            throw background_error("background '" + text +
                                   "': more than four values; expected "
                                   "A,C,G,T such as 0.3,0.2,0.2,0.3");
        bg.values[place] =
            parse_value(text.substr(start, end - start), place, text);
        ++place;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (place != 4)
        throw background_error("background '" + text +
                               "': " + std::to_string(place) +
                               " value(s); expected four, A,C,G,T such as "
                               "0.3,0.2,0.2,0.3");
    return bg;
}

}  // namespace runzelk
