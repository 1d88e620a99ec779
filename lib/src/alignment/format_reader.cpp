/*
 * Sets up the state the format readers share and ties their refusals to a line of the input.
 */
#include "alignment/format_reader.h"

#include <utility>

namespace runzelk {

format_reader::format_reader(std::unique_ptr<line_source> in,
                             const std::vector<std::string>& leaves,
                             const reader_options& options)
    : in_(std::move(in)),
      names_(leaves, options.map, options.reference),
      options_(options),
      row_of_(leaves.size(), -1),
      doubled_(leaves.size(), 0) {
    // fasta_reader::next() divides by block_columns, so a zero must not get past here.
    if (options_.block_columns == 0) options_.block_columns = 1;
}

void format_reader::fail(std::uint64_t line, const std::string& what) const {
    throw alignment_error(in_->where(line), what);
}

}  // namespace runzelk
