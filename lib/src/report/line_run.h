// A run of consecutive report column lines, scored and formatted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runzelk/column_engine.h"

namespace runzelk {

struct line_run {
    std::string text;
    std::vector<std::size_t> ends;  // where each line ends in `text`
};

// Scores the columns numbered first to first + count - 1 (column 0 is all
// A, the last one all gaps; the first leaf varies slowest) and puts their
// lines into `run`, replacing what it held.
void score_line_run(column_scorer& scorer, std::size_t leaf_count,
                    std::uint64_t first, std::uint64_t count, line_run& run);

}  // namespace runzelk
