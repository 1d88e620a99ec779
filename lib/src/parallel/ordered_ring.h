// The one way the library works on several threads: items numbered 0, 1,
// 2, ... are made by worker threads into the slots of a ring (item b into
// slot b % size) while the calling thread, the writer, takes them in
// order. The ring's size bounds the memory; one stop ends every thread;
// the first failure is kept and rethrown on the calling thread.
//
// A small ring of std::thread workers rather than a library pipeline: the
// work is one kind of stage, the ring is a few dozen lines, and the tool
// keeps no dependency beyond the standard library.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "parallel/thread_group.h"

namespace runzelk {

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
// lock, the stop, the first failure and the writer's wait for an item. A
// `Slot` has `ready` (the item it holds once that is done) and `freed`
// (what its next item's worker waits on; at most one worker waits on a
// slot when the ring has at least a slot per worker).
template <class Slot>
class ordered_ring {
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
    explicit ordered_ring(std::size_t size) : ring_(size) {}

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

    // Item b is in its slot: wakes the writer only when it waits for b.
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

    // The writer's wait for item b; false when the ring stops first.
    bool wait_ready(std::uint64_t b, const std::function<void()>& idle) {
        const Slot& slot = slot_of(b);
        std::unique_lock<std::mutex> lock(mutex_);
        awaited_ = b;
        wait_calling_idle(
            lock, filled_, [&] { return stop_ || slot.ready == b; }, idle);
        return !stop_;
    }

    // Wakes every thread that waits, to look again at what it waits for.
    void wake_all() {
        for (Slot& slot : ring_) slot.freed.notify_all();
        filled_.notify_all();
    }

    std::vector<Slot> ring_;
    std::mutex mutex_;  // over everything here but what the slots hold
    bool stop_ = false;

private:
    std::condition_variable filled_;  // the writer waits for item awaited_
    std::uint64_t awaited_ = 0;
    std::exception_ptr failure_;
};

// Runs a ring: `workers` threads of its own call `ring.work()` while the
// calling thread calls `write()`; then the ring is stopped and its threads
// joined. An exception from `write` is rethrown, else the ring's
// `failure()` when it holds one. A thread that cannot start stops the
// ring: the others are joined and resource_error thrown.
template <class Ring, class Write>
void drive_ring(Ring& ring, unsigned workers, Write&& write) {
    thread_group threads;
    auto stop_all = [&] {
        ring.stop();
        threads.join();
    };
    try {
        threads.start(workers, [&ring] { ring.work(); });
        write();
    } catch (...) {
        stop_all();
        throw;
    }
    stop_all();
    if (ring.failure()) std::rethrow_exception(ring.failure());
}

}  // namespace runzelk
