// Scoring columns on several threads while one thread writes them in order.
//
// A small ring of std::thread workers rather than a library pipeline: the
// work is one kind of stage fed by a counter, the ring is a few dozen
// lines, and the tool keeps no dependency beyond the standard library.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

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

// What a ring of slots shares between its workers and its writer: the
// lock, the stop, the first failure and the writer's wait for a run. The
// run b goes into slot b % size; a `Slot` has `ready` (the run it holds
// once it is done) and `freed` (what its next run's worker waits on).
template <class Slot>
class slot_ring {
public:
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_all();
    }

    std::exception_ptr failure() const { return failure_; }

protected:
    explicit slot_ring(std::size_t size) : ring_(size) {}

    Slot& slot_of(std::uint64_t b) { return ring_[b % ring_.size()]; }

    // In a worker's catch: keeps the first failure and stops the ring.
    void fail() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            stop_ = true;
        }
        wake_all();
    }

    // Run b is in its slot: wakes the writer only when it waits for b.
    void mark_ready(std::uint64_t b) {
        Slot& slot = slot_of(b);
        bool wanted = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot.ready = b;
            wanted = awaited_ == b;
        }
        if (wanted) filled_.notify_one();
    }

    // The writer's wait for run b; false when the ring stops first.
    bool wait_ready(std::uint64_t b, const std::function<void()>& idle) {
        const Slot& slot = slot_of(b);
        std::unique_lock<std::mutex> lock(mutex_);
        awaited_ = b;
        wait_calling_idle(
            lock, filled_, [&] { return stop_ || slot.ready == b; }, idle);
        return !stop_;
    }

    std::vector<Slot> ring_;
    std::mutex mutex_;  // over everything here but what the slots hold
    bool stop_ = false;

private:
    void wake_all() {
        for (Slot& slot : ring_) slot.freed.notify_all();
        filled_.notify_all();
    }

    std::condition_variable filled_;  // the writer waits for run awaited_
    std::uint64_t awaited_ = 0;
    std::exception_ptr failure_;
};

// Runs a ring of slots: `workers` threads of its own call `ring.work()`
// while the calling thread calls `ring.write(consume, idle)`; then the
// ring is stopped and its threads joined. An exception from `write` is
// rethrown, else the ring's `failure()` when it holds one.
template <class Ring>
void drive_ring(Ring& ring, unsigned workers,
                const std::function<void(const line_run&)>& consume,
                const std::function<void()>& idle) {
    std::vector<std::thread> threads;
    auto stop_all = [&] {
        ring.stop();
        for (std::thread& t : threads) t.join();
    };
    try {
        for (unsigned w = 0; w < workers; ++w)
            threads.emplace_back([&] { ring.work(); });
        ring.write(consume, idle);
    } catch (...) {
        stop_all();
        throw;
    }
    stop_all();
    if (ring.failure()) std::rethrow_exception(ring.failure());
}

}  // namespace runzelk
