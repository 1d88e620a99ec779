// The settings that come as text: the background, the format.
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "runzelk/alignment_scoring.h"

namespace runzelk {

namespace {

// The whole text as a number, or false.
bool wholenumber(const std::string& text, double& value) {
    // strtod skips leading blanks, so a space or tab in front has to be refused before the call.
    if (text.empty() || text.front() == ' ' || text.front() == '\t')
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // The end pointer must reach the end of the text, which refuses "0.3x"; errno catches values
    // out of a double's range.
    return end == text.c_str() + text.size() && errno == 0;
}

}  // namespace

std::vector<double> parsebackground(const std::string& text) {
    const auto refuse = [&text]() {
        return input_error("background '" + text +
                           "': expected four positive numbers for A, C, G "
                           "and T, separated by commas (0.3,0.2,0.2,0.3)");
    };
    std::vector<double> bg;
    std::size_t from = 0;
    while (true) {
        // Without a further comma, comma is npos and the length npos - from still exceeds what is
        // left, so substr takes the rest. A trailing comma leaves an empty last piece, which
        // wholenumber refuses.
        const std::size_t comma = text.find(',', from);
        double value = 0.0;
        // strtod also reads "inf" and "nan", hence the test for finite values. The sum is not
        // looked at here.
        if (!wholenumber(text.substr(from, comma - from), value) ||
            !std::isfinite(value) || !(value > 0.0))
            throw refuse();
        bg.push_back(value);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (bg.size() != 4) throw refuse();
    return bg;
}

// Names are matched exactly, so "TSV" is refused.
track_format parseformat(const std::string& text) {
    if (text == "tsv") return track_format::tsv;
    if (text == "bedgraph") return track_format::bedgraph;
    if (text == "wig") return track_format::wig;
    if (text == "bigwig") return track_format::bigwig;
    throw input_error("format '" + text +
                      "': expected tsv, bedgraph, wig or bigwig");
}

}  // namespace runzelk
