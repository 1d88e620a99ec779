#include "report/block_pipeline.h"

#include <condition_variable>
#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "report/column_line.h"
#include "report/ordered_pipeline.h"

namespace runzelk {

namespace {

constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

// A place in the ring. Block b may be scored into slot b % size once the
// slot's `freefor` is b, and written out once its `ready` is b.
struct block_slot {
    std::vector<double> back;
    std::vector<double> fore;
    line_run lines;
    std::size_t done = 0;  // parts finished
    std::uint64_t freefor = none;
    std::uint64_t ready = none;
    std::condition_variable freed;
};

// The block's first column: one state code per leaf.
void first_column(std::uint64_t first, std::size_t leafcount,
                  std::vector<std::uint8_t>& column) {
    column.assign(leafcount, 0);
    for (std::size_t j = leafcount; j-- > 0;) {
        column[j] = static_cast<std::uint8_t>(first % 5);
        first /= 5;
    }
}

// The lines of the block's columns from `first` up to `end`.
void format_block(std::uint64_t block_first, std::uint64_t first,
                  std::uint64_t end, std::size_t leafcount, block_slot& slot) {
    std::vector<std::uint8_t> column;
    first_column(first, leafcount, column);
    line_run& run = slot.lines;
    run.text.clear();
    run.ends.clear();
    for (std::uint64_t c = first - block_first; c < end - block_first; ++c) {
        appendcolumnline(run.text, column.data(), leafcount, slot.back[c],
                         slot.fore[c]);
        run.ends.push_back(run.text.size());
        for (std::size_t j = leafcount; j-- > 0;) {
            if (++column[j] < 5) break;
            column[j] = 0;
        }
    }
}

// What the threads share, under `mutex`.
struct schedule {
    std::mutex mutex;
    std::condition_variable filled;  // the writer waits for block `awaited`
    std::uint64_t awaited = 0;
    std::uint64_t next_block = 0;  // the oldest block with parts to hand out
    std::size_t next_part = 0;
    bool stop = false;
    std::exception_ptr failure;
};

}  // namespace

void score_blocks_in_order(const column_engine& engine, std::size_t leafcount,
                           column_range range, unsigned workers,
                           const std::function<void(const line_run&)>& consume,
                           const std::function<void()>& idle) {
    if (range.end <= range.first) return;
    const std::uint64_t width = engine.blockcolumns();
    // Blocks are counted from the range's first.
    const std::uint64_t first_block = range.first / width;
    const std::uint64_t blocks = (range.end - 1) / width + 1 - first_block;
    const std::size_t parts = engine.block_parts();
    const std::size_t size = static_cast<std::size_t>(
        blocks < workers + 1u ? blocks : workers + 1u);
    std::vector<block_slot> ring(size);
    for (std::size_t i = 0; i < size; ++i) {
        ring[i].back.assign(width, 0.0);
        ring[i].fore.assign(width, 0.0);
        ring[i].freefor = i;
    }
    schedule s;
    auto wake_all = [&] {
        for (block_slot& slot : ring) slot.freed.notify_all();
        s.filled.notify_all();
    };
    auto fail = [&] {
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (!s.failure) s.failure = std::current_exception();
            s.stop = true;
        }
        wake_all();
    };

    // Takes the next part, waiting for its block's slot; false when there
    // is none left or the run stops.
    auto take = [&](std::uint64_t& b, std::size_t& part) {
        std::unique_lock<std::mutex> lock(s.mutex);
        for (;;) {
            if (s.stop || s.next_block >= blocks) return false;
            block_slot& slot = ring[s.next_block % size];
            if (slot.freefor == s.next_block) break;
            const std::uint64_t wanted = s.next_block;
            slot.freed.wait(lock, [&] {
                return s.stop || s.next_block != wanted || slot.freefor == wanted;
            });
        }
        b = s.next_block;
        part = s.next_part;
        if (++s.next_part == parts) {
            s.next_part = 0;
            ++s.next_block;
        }
        return true;
    };

    auto work = [&] {
        try {
            const std::unique_ptr<block_part_scorer> scorer =
                engine.make_part_scorer();
            std::vector<std::uint8_t> column;
            std::uint64_t b = 0;
            std::size_t part = 0;
            while (take(b, part)) {
                block_slot& slot = ring[b % size];
                const std::uint64_t block_first = (first_block + b) * width;
                first_column(block_first, leafcount, column);
                scorer->score_part(column.data(), part, slot.back.data(),
                                   slot.fore.data());
                bool last = false;
                {
                    std::lock_guard<std::mutex> lock(s.mutex);
                    last = ++slot.done == parts;
                }
                if (!last) continue;
                format_block(block_first,
                             std::max(block_first, range.first),
                             std::min(block_first + width, range.end),
                             leafcount, slot);
                bool wanted = false;
                {
                    std::lock_guard<std::mutex> lock(s.mutex);
                    slot.ready = b;
                    wanted = s.awaited == b;
                }
                if (wanted) s.filled.notify_one();
            }
        } catch (...) {
            fail();
        }
    };

    std::vector<std::thread> threads;
    auto stop_all = [&] {
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.stop = true;
        }
        wake_all();
        for (std::thread& t : threads) t.join();
    };
    try {
        for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
        for (std::uint64_t b = 0; b < blocks; ++b) {
            block_slot& slot = ring[b % size];
            {
                std::unique_lock<std::mutex> lock(s.mutex);
                s.awaited = b;
                auto arrived = [&] { return s.stop || slot.ready == b; };
                while (!s.filled.wait_for(lock, idle_interval, arrived)) {
                    if (!idle) continue;
                    lock.unlock();
                    idle();
                    lock.lock();
                }
                if (s.stop) break;
            }
            consume(slot.lines);
            std::fill(slot.back.begin(), slot.back.end(), 0.0);
            std::fill(slot.fore.begin(), slot.fore.end(), 0.0);
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                slot.done = 0;
                slot.freefor = b + size;
            }
            slot.freed.notify_all();
        }
    } catch (...) {
        stop_all();
        throw;
    }
    stop_all();
    if (s.failure) std::rethrow_exception(s.failure);
}

}  // namespace runzelk
