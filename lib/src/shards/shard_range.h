// Shards: a run's work cut into parts as equal as they can be, so that the
// parts' outputs written one after the other are the whole output. runZelk
// cuts its report by columns, zelkscore its input by blocks; both count
// their parts with shard_columns.
#pragma once

#include <cstdint>

namespace runzelk {

// Part `part` of `parts` (1 <= part <= parts) of a report: the part-th of
// `parts` ranges of columns as equal as they can be, the header lines in
// part 1 only, so that the parts written one after the other are the whole
// report byte for byte. {1, 1} is the whole report.
struct report_shard {
    std::uint64_t part = 1;
    std::uint64_t parts = 1;
};

// Columns first to end - 1 of the report.
struct column_range {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// The columns of `shard` out of `total`: total / parts each, and one more
// for each of the first total % parts shards, so that with more parts than
// columns the last parts are empty.
column_range shard_columns(std::uint64_t total, report_shard shard);

}  // namespace runzelk
