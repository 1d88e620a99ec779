// Opening an alignment file as the reader of its format.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "alignment/format_reader.h"
#include "alignment/line_source.h"

namespace runzelk {

// A MAF or FASTA reader for the file, told apart by its first line that
// is not blank: `>` begins a FASTA. Throws alignment_error.
std::unique_ptr<format_reader> open_format(
    const std::string& path, const std::vector<std::string>& leaves,
    const reader_options& options);

// open_alignment for a bgzip-compressed MAF read from `from` (an `a`
// line) on, as its index gives it. Throws alignment_error.
std::unique_ptr<alignment_reader> open_alignment_at(
    const std::string& path, const std::vector<std::string>& leaves,
    const reader_options& options, const seek_point& from);

}  // namespace runzelk
