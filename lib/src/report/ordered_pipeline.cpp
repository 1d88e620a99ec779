#include "report/ordered_pipeline.h"

#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

#include "parallel/ordered_ring.h"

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

// The runs' ring. A slot's lines belong to the worker that took its run
// until the run is ready, then to the writer until it frees the slot.
class run_ring : public ordered_ring<slot> {
public:
    // Run b covers the multiples first_run_ + b and the next of
    // `run_length` (at least 1), cut to `range` (not empty).
    run_ring(const column_engine& engine, std::size_t leaf_count,
             column_range range, unsigned workers, std::uint64_t run_length)
        : ordered_ring(2 * static_cast<std::size_t>(workers)),
          engine_(engine),
          leaf_count_(leaf_count),
          range_(range),
          run_length_(run_length),
          first_run_(range.first / run_length),
          runs_(range.end / run_length + (range.end % run_length != 0) -
                first_run_) {
        for (std::size_t i = 0; i < ring_.size(); ++i) ring_[i].free_for = i;
    }

    // A worker's life: runs until there are none left.
    void work() {
        try {
            const std::unique_ptr<column_scorer> scorer = engine_.make_scorer();
            std::uint64_t b = 0;
            while (take(b)) score(*scorer, b);
        } catch (...) {
            fail();
        }
    }

    // The writer's life: every run's lines in order.
    void write(const std::function<void(const line_run&)>& consume,
               const std::function<void()>& idle) {
        for (std::uint64_t b = 0; b < runs_; ++b) {
            if (!wait_ready(b, idle)) return;
            slot& s = slot_of(b);
            consume(s.lines);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                s.free_for = b + ring_.size();
            }
            s.freed.notify_one();
        }
    }

private:
    // The next run, once its slot is free; false when there is none left
    // or the ring stops.
    bool take(std::uint64_t& b) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_ || next_run_ >= runs_) return false;
        b = next_run_++;
        slot& s = slot_of(b);
        s.freed.wait(lock, [&] { return stop_ || s.free_for == b; });
        return !stop_;
    }

    // Scores run b into its slot.
    void score(column_scorer& scorer, std::uint64_t b) {
        const std::uint64_t start = (first_run_ + b) * run_length_;
        const std::uint64_t first = start < range_.first ? range_.first : start;
        const std::uint64_t end =
            range_.end - start < run_length_ ? range_.end : start + run_length_;
        score_line_run(scorer, leaf_count_, first, end - first,
                       slot_of(b).lines);
        mark_ready(b);
    }

    const column_engine& engine_;
    const std::size_t leaf_count_;
    const column_range range_;
    const std::uint64_t run_length_;
    const std::uint64_t first_run_;  // runs are counted from here
    const std::uint64_t runs_;
    std::uint64_t next_run_ = 0;  // the next run to hand out
};

}  // namespace

void score_in_order(const column_engine& engine, std::size_t leaf_count,
                    column_range range, unsigned workers,
                    std::uint64_t run_length,
                    const std::function<void(const line_run&)>& consume,
                    const std::function<void()>& idle) {
    if (run_length == 0) run_length = 1;
    if (range.end <= range.first) return;
    run_ring ring(engine, leaf_count, range, workers, run_length);
    drive_ring(ring, workers, [&] { ring.write(consume, idle); });
}

}  // namespace runzelk
