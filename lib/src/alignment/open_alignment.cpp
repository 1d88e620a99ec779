/*
 * Builds the reader for an alignment file, choosing the format by peeking at its first line with
 * text. The same line_source is then handed to the reader, so the input is opened once and
 * standard input need not be read twice. The two open_alignment functions wrap the result in a
 * shared_names_gate.
 */
#include "alignment/open_alignment.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "alignment/fasta_reader.h"
#include "alignment/line_source.h"
#include "alignment/maf_reader.h"
#include "alignment/shared_names_gate.h"
#include "alignment/text_fields.h"

namespace runzelk {
namespace {

constexpr std::uint64_t min_line_limit = std::uint64_t{1} << 20;

}  // namespace

std::unique_ptr<format_reader> open_format(
    const std::string& path, const std::vector<std::string>& leaves,
    const reader_options& options) {
    // Lines of up to 1 MiB are read whatever the text limit.
    auto in = std::make_unique<line_source>(
        path, std::max(options.text_limit, min_line_limit));
    std::string_view line;
    // Stays false for an input that is empty or all blank, which then goes to the MAF reader.
    bool fasta = false;
    while (in->next(line)) {
        const std::string_view text = trim_blanks(line);
        if (text.empty()) continue;
        fasta = text[0] == '>';
        // Puts the peeked line back, so that the reader gets it as its first.
        in->unread();
        break;
    }
    if (fasta)
        return std::make_unique<fasta_reader>(std::move(in), leaves, options);
    return std::make_unique<maf_reader>(std::move(in), leaves, options);
}

std::unique_ptr<alignment_reader> open_alignment(
    const std::string& path, const std::vector<std::string>& leaves,
    const reader_options& options) {
    return std::make_unique<shared_names_gate>(
        open_format(path, leaves, options));
}

std::unique_ptr<alignment_reader> open_alignment_at(
    const std::string& path, const std::vector<std::string>& leaves,
    const reader_options& options, const seek_point& from) {
    // No format check here: reading starts inside the file, at a place known to be MAF.
    auto in = std::make_unique<line_source>(
        path, std::max(options.text_limit, min_line_limit), from);
    return std::make_unique<shared_names_gate>(
        std::make_unique<maf_reader>(std::move(in), leaves, options));
}

}  // namespace runzelk
