// Writes the whole report of a model through a column engine, streaming:
// columns are scored in report order (first leaf slowest, the gap last)
// while they are written, and the column list is never held.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>

#include "runzelk/column_engine.h"
#include "runzelk/ravezozo.h"
#include "shards/shard_range.h"

namespace runzelk {

// Told how many column lines are written out of how many: once before the
// first, then at most about every 0.1 s, and once after the last.
using progress_callback =
    std::function<void(std::uint64_t done, std::uint64_t total)>;

// What a run asks of an engine besides the model and the background.
struct report_request {
    unsigned threads = 1;        // the reference scorer uses one alone
    report_shard shard;          // the whole report unless set
    int fd = 1;                  // where the report goes
    progress_callback progress;  // told how far the report is; may be empty
};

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
