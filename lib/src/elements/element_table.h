// The table of elements: each element's scored positions summed, one line
// per element in the order of its BED file, written when the run ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "elements/bed_elements.h"
#include "tracks/track_writer.h"

namespace runzelk {

// Columns: chrom, start, end, name (the BED file's), positions (scored
// positions inside the element), log10_bf (the sum of their log10
// ratios), mean_present (present leaves per scored position), best and
// best_log10 (the 1-based position of the highest log10 ratio and that
// ratio), worst and worst_log10 (of the lowest); "." where the element
// has no scored position. `path` empty: standard output. Throws
// write_error.
std::unique_ptr<track_writer> open_element_table(
    std::vector<genomic_element> elements, const std::string& path);

}  // namespace runzelk
