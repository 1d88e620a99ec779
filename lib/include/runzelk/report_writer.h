// Writes the whole report of a model through a column engine, streaming:
// columns are scored in report order (first leaf slowest, the gap last)
// while they are written, and the column list is never held.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>

#include "runzelk/column_engine.h"
#include "runzelk/ravezozo.h"

namespace runzelk {

// Told how many column lines are written out of how many: once before the
// first, then at most about every 0.1 s, and once after the last.
using progress_callback =
    std::function<void(std::uint64_t done, std::uint64_t total)>;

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

// Writes the header lines (">" and each leaf's name) and then one line per
// column, writing and flushing each line on its own; of `shard` only its
// part (progress then counts the shard's columns). `threads` threads
// score columns (1: the calling thread alone); whatever the count, the
// bytes are the same and memory stays bounded. Throws write_error when
// `out` fails, count_error when the columns cannot be counted.
void write_report(const ravezozo& model, const column_engine& engine,
                  std::ostream& out, unsigned threads,
                  const progress_callback& progress = nullptr,
                  report_shard shard = {});

// The same, written straight to a file descriptor with one write(2) per
// line (its remainder written again after a short write), without a
// stream's buffer in between. Throws write_error when a write fails.
void write_report(const ravezozo& model, const column_engine& engine, int fd,
                  unsigned threads, const progress_callback& progress = nullptr,
                  report_shard shard = {});

}  // namespace runzelk
