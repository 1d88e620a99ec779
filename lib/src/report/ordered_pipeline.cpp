#include "report/ordered_pipeline.h"

#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace runzelk {

namespace {

constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

// A place in the ring. Run b may be filled into slot b % size once the
// slot's `free_for` is b, and written out once its `ready` is b. At most
// one worker waits for a slot (the ring has two slots per worker), so a
// freed slot wakes that worker alone.
struct slot {
    line_run lines;
    std::uint64_t free_for = none;
    std::uint64_t ready = none;
    std::condition_variable freed;
};

}  // namespace

void score_in_order(const column_engine& engine, std::size_t leafcount,
                    column_range range, unsigned workers,
                    std::uint64_t run_length,
                    const std::function<void(const line_run&)>& consume,
                    const std::function<void()>& idle) {
    if (run_length == 0) run_length = 1;
    if (range.end <= range.first) return;
    // Run b covers the multiples first_run + b and the next of run_length,
    // cut to the range.
    const std::uint64_t first_run = range.first / run_length;
    const std::uint64_t runs =
        range.end / run_length + (range.end % run_length != 0) - first_run;
    const std::size_t size = 2 * static_cast<std::size_t>(workers);
    std::vector<slot> ring(size);
    for (std::size_t i = 0; i < size; ++i) ring[i].free_for = i;

    std::mutex mutex;
    // Workers wait on their slot's `freed`, the writer on `filled` for
    // run `awaited`: a worker that fills another run wakes nobody.
    std::condition_variable filled;
    std::uint64_t awaited = 0;
    std::uint64_t next_run = 0;
    bool stop = false;
    std::exception_ptr failure;
    auto wake_all = [&] {
        for (slot& s : ring) s.freed.notify_all();
        filled.notify_all();
    };

    auto work = [&] {
        try {
            const std::unique_ptr<column_scorer> scorer = engine.make_scorer();
            for (;;) {
                std::uint64_t b = 0;
                slot* s = nullptr;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    if (stop || next_run >= runs) return;
                    b = next_run++;
                    s = &ring[b % size];
                    s->freed.wait(lock,
                                  [&] { return stop || s->free_for == b; });
                    if (stop) return;
                }
                const std::uint64_t start = (first_run + b) * run_length;
                const std::uint64_t first =
                    start < range.first ? range.first : start;
                const std::uint64_t end = range.end - start < run_length
                                              ? range.end
                                              : start + run_length;
                score_line_run(*scorer, leafcount, first, end - first, s->lines);
                bool wanted = false;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    s->ready = b;
                    wanted = b == awaited;
                }
                if (wanted) filled.notify_one();
            }
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure) failure = std::current_exception();
                stop = true;
            }
            wake_all();
        }
    };

    std::vector<std::thread> threads;
    auto stop_all = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake_all();
        for (std::thread& t : threads) t.join();
    };
    try {
        for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
        for (std::uint64_t b = 0; b < runs; ++b) {
            slot& s = ring[b % size];
            {
                std::unique_lock<std::mutex> lock(mutex);
                awaited = b;
                wait_calling_idle(
                    lock, filled, [&] { return stop || s.ready == b; }, idle);
                if (stop) break;
            }
            consume(s.lines);
            {
                std::lock_guard<std::mutex> lock(mutex);
                s.free_for = b + size;
            }
            s.freed.notify_one();
        }
    } catch (...) {
        stop_all();
        throw;
    }
    stop_all();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace runzelk
