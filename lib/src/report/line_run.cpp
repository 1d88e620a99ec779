/*
 * Treats a column's number as base-5 digits, one per leaf: decodes the first number, then counts
 * upwards, scoring and appending a line at each step.
 */
#include "report/line_run.h"

#include "report/column_line.h"

namespace runzelk {

void score_line_run(column_scorer& scorer, std::size_t leaf_count,
                    std::uint64_t first, std::uint64_t count, line_run& run) {
    run.text.clear();
    run.ends.clear();
    std::vector<std::uint8_t> column(leaf_count, 0);
    std::uint64_t rest = first;
    // With three leaves, 7 becomes 0, 1, 2: 7 % 5 = 2 goes to the last leaf, then 1 to the middle
    // one.
    for (std::size_t j = leaf_count; j-- > 0;) {
        column[j] = static_cast<std::uint8_t>(rest % 5);
        rest /= 5;
    }
    for (std::uint64_t c = 0; c < count; ++c) {
        double back = 0.0;
        double fore = 0.0;
        scorer.score(column.data(), back, fore);
        append_column_line(run.text, column.data(), leaf_count, back, fore);
        run.ends.push_back(run.text.size());
        // Next column: the last leaf fastest.
        for (std::size_t j = leaf_count; j-- > 0;) {
            if (++column[j] < 5) break;
            column[j] = 0;
        }
    }
}

}  // namespace runzelk
