#include "report/block_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <vector>

#include "report/column_line.h"
#include "parallel/ordered_ring.h"

namespace runzelk {

namespace {

constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

// How many of each block's largest parts are handed out before the
// smaller parts of any block.
constexpr std::size_t lead = 8;

// A block in the ring with parts not yet handed out.
struct open_block {
    std::uint64_t block;
    std::size_t handed;
};

// A place in the ring. Block b may be scored into slot b % size once the
// slot's `free_for` is b, and written out once its `ready` is b.
struct block_slot {
    std::vector<double> back;
    std::vector<double> fore;
    line_run lines;
    std::size_t done = 0;  // parts finished
    std::uint64_t free_for = none;
    std::uint64_t ready = none;
    std::condition_variable freed;
};

// The block's first column: one state code per leaf.
void first_column(std::uint64_t first, std::size_t leaf_count,
                  std::vector<std::uint8_t>& column) {
    column.assign(leaf_count, 0);
    for (std::size_t j = leaf_count; j-- > 0;) {
        column[j] = static_cast<std::uint8_t>(first % 5);
        first /= 5;
    }
}

// The lines of the block's columns from `first` up to `end`.
void format_block(std::uint64_t block_first, std::uint64_t first,
                  std::uint64_t end, std::size_t leaf_count, block_slot& slot) {
    std::vector<std::uint8_t> column;
    first_column(first, leaf_count, column);
    line_run& run = slot.lines;
    run.text.clear();
    run.ends.clear();
    for (std::uint64_t c = first - block_first; c < end - block_first; ++c) {
        append_column_line(run.text, column.data(), leaf_count, slot.back[c],
                           slot.fore[c]);
        run.ends.push_back(run.text.size());
        for (std::size_t j = leaf_count; j-- > 0;) {
            if (++column[j] < 5) break;
            column[j] = 0;
        }
    }
}

// The ring of blocks and the threads that fill and empty it. Everything
// but the slots' sums and lines is under `mutex_`; a block's sums belong
// to the workers of its parts (each its own columns) until its last part
// is done, then to the worker that formats it, then to the writer.
class block_ring : public ordered_ring<block_slot> {
public:
    block_ring(const column_engine& engine, std::size_t leaf_count,
               column_range range, unsigned workers)
        : ordered_ring(ring_size(engine, range, workers)),
          engine_(engine),
          leaf_count_(leaf_count),
          range_(range),
          width_(engine.block_columns()),
          first_block_(range.first / width_),
          blocks_(block_count(engine, range)),
          parts_(engine.block_parts()) {
        for (std::size_t i = 0; i < ring_.size(); ++i) {
            ring_[i].back.assign(width_, 0.0);
            ring_[i].fore.assign(width_, 0.0);
            ring_[i].free_for = i;
        }
    }

    // A worker's life: parts until there are none left.
    void work() {
        try {
            const std::unique_ptr<block_part_scorer> scorer =
                engine_.make_part_scorer();
            std::uint64_t b = 0;
            std::size_t part = 0;
            while (take(b, part)) score(*scorer, b, part);
        } catch (...) {
            fail();
        }
    }

    // The writer's life: every block's lines in order.
    void write(const std::function<void(const line_run&)>& consume,
               const std::function<void()>& idle) {
        for (std::uint64_t b = 0; b < blocks_; ++b) {
            if (!wait_ready(b, idle)) return;
            block_slot& slot = slot_of(b);
            consume(slot.lines);
            std::fill(slot.back.begin(), slot.back.end(), 0.0);
            std::fill(slot.fore.begin(), slot.fore.end(), 0.0);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slot.done = 0;
                slot.free_for = b + ring_.size();
            }
            slot.freed.notify_all();
        }
    }

private:
    // The blocks that hold a column of the range.
    static std::uint64_t block_count(const column_engine& engine,
                                     column_range range) {
        const std::uint64_t width = engine.block_columns();
        return (range.end - 1) / width + 1 - range.first / width;
    }

    // As many blocks as workers and one more, or the range's blocks.
    static std::size_t ring_size(const column_engine& engine,
                                 column_range range, unsigned workers) {
        return static_cast<std::size_t>(
            std::min<std::uint64_t>(block_count(engine, range), workers + 1u));
    }

    // The next part, from the blocks whose slots are free: each block's
    // parts largest first; the first `lead` parts of every such block
    // before the rest of any, which go out oldest block first. So the
    // large parts of all blocks start early, none left to the end, while
    // the blocks are finished, and can be written, in order. False when
    // there is none left or the run stops.
    bool take(std::uint64_t& b, std::size_t& part) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (stop_) return false;
            open_free_blocks();
            if (!open_.empty()) break;
            if (next_block_ >= blocks_) return false;
            block_slot& slot = slot_of(next_block_);
            const std::uint64_t wanted = next_block_;
            slot.freed.wait(lock, [&] {
                return stop_ || next_block_ != wanted ||
                       slot.free_for == wanted;
            });
        }
        auto next = open_.begin();
        for (auto o = open_.begin(); o != open_.end(); ++o)
            if (turn(*o) < turn(*next)) next = o;
        b = next->block;
        part = next->handed;
        if (++next->handed == parts_) open_.erase(next);
        return true;
    }

    // Opens every block, in order, whose slot is free for it.
    void open_free_blocks() {
        while (next_block_ < blocks_ &&
               slot_of(next_block_).free_for == next_block_) {
            open_.push_back(open_block{next_block_, 0});
            ++next_block_;
        }
    }

    // When an open block's next part is due (the oldest block first
    // among equals).
    static std::size_t turn(const open_block& o) {
        return std::min(o.handed, lead);
    }

    // Scores one part; the block's last formats the block.
    void score(block_part_scorer& scorer, std::uint64_t b, std::size_t part) {
        block_slot& slot = slot_of(b);
        const std::uint64_t block_first = (first_block_ + b) * width_;
        std::vector<std::uint8_t> column;
        first_column(block_first, leaf_count_, column);
        scorer.score_part(column.data(), part, slot.back.data(),
                          slot.fore.data());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (++slot.done != parts_) return;
        }
        format_block(block_first, std::max(block_first, range_.first),
                     std::min(block_first + width_, range_.end), leaf_count_,
                     slot);
        mark_ready(b);
    }

    const column_engine& engine_;
    const std::size_t leaf_count_;
    const column_range range_;
    const std::uint64_t width_;
    const std::uint64_t first_block_;  // blocks are counted from here
    const std::uint64_t blocks_;
    const std::size_t parts_;
    std::vector<open_block> open_;  // oldest first
    std::uint64_t next_block_ = 0;  // the first block not yet opened
};

}  // namespace

void score_blocks_in_order(const column_engine& engine, std::size_t leaf_count,
                           column_range range, unsigned workers,
                           const std::function<void(const line_run&)>& consume,
                           const std::function<void()>& idle) {
    if (range.end <= range.first) return;
    block_ring ring(engine, leaf_count, range, workers);
    drive_ring(ring, workers, [&] { ring.write(consume, idle); });
}

}  // namespace runzelk
