// Scoring an engine's blocks on several threads that share each block by
// its parts, while one thread writes them in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "runzelk/column_engine.h"
#include "report/report_writer.h"
#include "report/line_run.h"

namespace runzelk {

// Scores the columns of `range` on `workers` threads, each with a part
// scorer of its own; the blocks at its ends are scored whole and their
// lines outside it left out. Workers take
// each block's parts largest first, the few largest of every block in the
// ring before the rest, which go oldest block first: so all of them can
// work on one block, the large parts of the next ones start early and
// the blocks are finished in order; the worker that finishes a block's
// last part formats its lines, and the calling thread hands every block's
// lines, in column order, to `consume`. At most `workers` + 1 blocks exist
// at a time. An exception from `consume` or from a worker stops every
// thread and is rethrown here. While the calling thread waits for the next
// block, it calls `idle` (when given) about every idle_interval.
void score_blocks_in_order(const column_engine& engine, std::size_t leaf_count,
                           column_range range, unsigned workers,
                           const std::function<void(const line_run&)>& consume,
                           const std::function<void()>& idle = nullptr);

}  // namespace runzelk
