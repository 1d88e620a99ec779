// Scoring columns on several threads while one thread writes them in order.
//
// A small ring of std::thread workers rather than a library pipeline: the
// work is one kind of stage fed by a counter, the ring is a few dozen
// lines, and the tool keeps no dependency beyond the standard library.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "runzelk/column_engine.h"
#include "runzelk/report_writer.h"
#include "report/line_run.h"

namespace runzelk {

// Splits the columns of `range` into runs at the multiples of `run_length`
// (the first and last run cut short where the range starts or ends between
// two), scores them on `workers` threads (each with a scorer of its own)
// and hands every run, in column order, to `consume` on the calling thread.
// At most two runs per worker exist at a time, so memory does not grow with
// the range. An
// exception from `consume` or from a worker stops every thread and is
// rethrown here. While the calling thread waits for the next run, it
// calls `idle` (when given) about every `idle_interval`.
void score_in_order(const column_engine& engine, std::size_t leafcount,
                    column_range range, unsigned workers,
                    std::uint64_t run_length,
                    const std::function<void(const line_run&)>& consume,
                    const std::function<void()>& idle = nullptr);

constexpr std::chrono::milliseconds idle_interval{100};

// Waits on `filled` until `arrived()`, calling `idle` (when given) about
// every idle_interval with the lock released.
template <class Arrived>
void wait_calling_idle(std::unique_lock<std::mutex>& lock,
                       std::condition_variable& filled, Arrived arrived,
                       const std::function<void()>& idle) {
    while (!filled.wait_for(lock, idle_interval, arrived)) {
        if (!idle) continue;
        lock.unlock();
        idle();
        lock.lock();
    }
}

}  // namespace runzelk
