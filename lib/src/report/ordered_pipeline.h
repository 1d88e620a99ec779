// Scoring columns on several threads while one thread writes them in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "runzelk/column_engine.h"
#include "report/report_writer.h"
#include "report/line_run.h"

namespace runzelk {

// Splits the columns of `range` into runs at the multiples of `run_length`
// (the first and last run cut short where the range starts or ends between
// two), scores them on `workers` threads (each with a scorer of its own)
// and hands every run, in column order, to `consume` on the calling thread.
// At most two runs per worker exist at a time, so memory does not grow with
// the range. An exception from `consume` or from a worker stops every
// thread and is rethrown here. While the calling thread waits for the next run,
// it calls `idle` (when given) about every `idle_interval`.
void score_in_order(const column_engine& engine, std::size_t leaf_count,
                    column_range range, unsigned workers,
                    std::uint64_t run_length,
                    const std::function<void(const line_run&)>& consume,
                    const std::function<void()>& idle = nullptr);

}  // namespace runzelk
