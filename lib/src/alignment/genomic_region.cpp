/*
 * Turns the text of a region into a chromosome and a 0-based, half-open range, or throws
 * region_error. parse_region() splits the text and region_number() reads each of the two
 * positions.
 */
#include "alignment/genomic_region.h"

#include <limits>

namespace runzelk {
namespace {

// A position: digits, with commas allowed between them, at least 1.
std::uint64_t region_number(const std::string& text, const std::string& whole,
                            const char* which) {
    std::uint64_t value = 0;
    bool digits = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A comma needs a digit somewhere before it and a character other than a comma after it,
        // so `,100`, `1,,000` and `100,` fall through to the refusal below. Group sizes are not
        // checked: `10,00` reads as 1000.
        if (c == ',' && digits && i + 1 < text.size() && text[i + 1] != ',')
            continue;
        if (c < '0' || c > '9')
            throw region_error("region '" + whole + "': " + which + " '" +
                               text + "' is not a number");
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, as the unsigned product would wrap around unnoticed.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            throw region_error("region '" + whole + "': " + which + " '" +
                               text + "' is too large");
        value = value * 10 + digit;
        digits = true;
    }
    // Reached with empty text, as for the start in `chr1:-200`.
    if (!digits)
        throw region_error("region '" + whole + "': " + which + " is missing");
    if (value == 0)
        throw region_error("region '" + whole + "': positions are 1-based, " +
                           which + " 0 is not one");
    return value;
}

}  // namespace

genomic_region parse_region(const std::string& text) {
    // The last colon splits, so a name may hold colons itself: `a:b:5-9` is 5-9 on `a:b`.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        throw region_error("region '" + text + "' is not CHROM:START-END");
    if (colon == 0)
        throw region_error("region '" + text + "' names no chromosome");
    const std::string span = text.substr(colon + 1);
    const auto dash = span.find('-');
    if (dash == std::string::npos)
        throw region_error("region '" + text + "' is not CHROM:START-END");
    genomic_region region;
    region.chrom = text.substr(0, colon);
    const std::uint64_t first =
        region_number(span.substr(0, dash), text, "start");
    const std::uint64_t last =
        region_number(span.substr(dash + 1), text, "end");
    if (last < first)
        throw region_error("region '" + text + "': end is before start");
    if (last == std::numeric_limits<std::uint64_t>::max())
        throw region_error("region '" + text + "': end is too large");
    // `chr1:1,000-2,000` becomes [999, 2000), which is 1001 positions.
    region.start = first - 1;
    region.end = last;
    return region;
}

}  // namespace runzelk
