/*
 * Reads a BED file line by line into elements and stops at the first bad line by throwing.
 * read_elements() looks for a header in a trimmed view of the line, then gives the untrimmed line
 * to element_of(), which splits it with first_fields() and checks the numbers. Errors of the line
 * source are caught and thrown again as errors about the elements.
 */
#include "elements/bed_elements.h"

#include <string_view>

#include "alignment/alignment_block.h"
#include "alignment/line_source.h"
#include "alignment/text_fields.h"
#include "runzelk/errors.h"

namespace runzelk {
namespace {

constexpr std::uint64_t line_limit = std::uint64_t{1} << 20;

// A header line of the field's BED files, or a blank one.
bool header_line(std::string_view text) {
    if (text.empty() || text[0] == '#') return true;
    // The word has to end there: "track name=x" is a header, while a chromosome called "track1"
    // starts an element.
    for (std::string_view word : {"track", "browser"})
        if (text.substr(0, word.size()) == word &&
            (text.size() == word.size() || isblank_byte(text[word.size()])))
            return true;
    return false;
}

// The first four fields, tab-separated (or blank-separated on a line
// without a tab); returns how many the line holds, up to 4.
std::size_t first_fields(std::string_view line, std::string_view* fields) {
    if (line.find('\t') == std::string_view::npos) {
        const std::size_t n = split_fields(line, fields, 4);
        return n < 4 ? n : 4;
    }
    std::size_t n = 0;
    std::size_t from = 0;
    while (n < 4) {
        const std::size_t tab = line.find('\t', from);
        // Two tabs in a row give an empty field that keeps its place. For the last field `tab` is
        // npos, and substr cuts the oversized length to the end of the line.
        fields[n++] = trim_blanks(line.substr(from, tab - from));
        if (tab == std::string_view::npos) break;
        from = tab + 1;
    }
    return n;
}

genomic_element element_of(std::string_view line, const line_source& in) {
    auto refuse = [&in](const std::string& what) {
        throw input_error("elements " + in.where() + ": " + what);
    };
    std::string_view f[4];
    const std::size_t n = first_fields(line, f);
    if (n < 3 || f[0].empty())
        refuse("a BED line needs chrom, start and end, " +
               std::string(n < 3 ? "the line has " + std::to_string(n) +
                                       " field" + (n == 1 ? "" : "s")
                                 : "the chrom is empty"));
    genomic_element e;
    e.chrom = std::string(f[0]);
    if (!parse_count(f[1], e.start))
        refuse("start " + quoted(f[1]) + " is not a count");
    if (!parse_count(f[2], e.end))
        refuse("end " + quoted(f[2]) + " is not a count");
    // Equal start and end pass: such an element covers no position but stays in the list.
    if (e.end < e.start)
        refuse("end " + std::to_string(e.end) + " is before start " +
               std::to_string(e.start));
    e.name = n == 4 && !f[3].empty() ? std::string(f[3]) : ".";
    return e;
}

}  // namespace

std::vector<genomic_element> read_elements(const std::string& path) {
    std::vector<genomic_element> elements;
    try {
        line_source in(path, line_limit);
        std::string_view line;
        while (in.next(line)) {
            const std::string_view text = trim_blanks(line);
            // The untrimmed line goes on because trimming would drop a leading tab, and the start
            // would then be taken for the chrom instead of the empty chrom being refused.
            if (!header_line(text)) elements.push_back(element_of(line, in));
        }
    } catch (const alignment_error& e) {
        const std::string message = "elements " + e.where() + ": " + e.what();
        if (e.unreadable()) throw file_error(message);
        throw input_error(message);
    }
    return elements;
}

}  // namespace runzelk
