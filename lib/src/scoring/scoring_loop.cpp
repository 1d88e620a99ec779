#include "scoring/scoring_loop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "parallel/ordered_ring.h"
#include "runzelk/ravezozo.h"
#include "scoring/column_cache.h"

namespace runzelk {

namespace {

// Columns per chunk: enough to keep a thread's bookkeeping small, few
// enough that slow columns still spread over the threads. A column's cost
// grows about as the square of the leaves (bench/phylop.sh): 64 columns up
// to 100 leaves, fewer on bigger trees (one from about 570 leaves on), so
// that a chunk takes some milliseconds on any tree. With 64 columns a
// chunk, 1 000 columns of 600 leaves made 16 chunks for 15 threads.
constexpr std::uint32_t most_chunk_columns = 64;

std::uint32_t chunk_columns_for(std::size_t leaves) {
    if (leaves <= 100) return most_chunk_columns;
    const double share = 100.0 / static_cast<double>(leaves);
    return std::max(
        1u, static_cast<std::uint32_t>(most_chunk_columns * share * share));
}

// A chunk's columns are claimed one at a time, so that threads left
// without a chunk of their own, at the end of the input, take the columns
// of the chunks still being scored instead of waiting for them. Each
// column's score is its own, whichever thread scores it.
struct chunk {
    track_chrom chrom;
    std::uint64_t block = 0;  // of the source's blocks, from 0
    std::uint64_t start = 0;
    std::uint32_t columns = 0;
    std::vector<std::uint8_t> states;
    std::vector<std::uint32_t> present;
    std::vector<column_score> scores;
    std::atomic<std::uint32_t> claimed{0};   // columns a thread has taken
    std::atomic<std::uint32_t> finished{0};  // columns scored
    std::atomic<std::uint64_t> cache_hits{0};
};

// What one thread scores with.
class chunk_scorer {
public:
    chunk_scorer(const column_engine& engine, const loop_settings& settings)
        : scorer_(engine.make_scorer()),
          settings_(settings),
          cache_(settings.leaf_count,
                 column_cache::capacity_for(
                     settings.leaf_count,
                     settings.cache_bytes / std::max(settings.threads, 1u))) {}

    // Scores the columns of `c` that no thread has claimed, until none is
    // left; returns whether this thread finished the chunk's last column.
    bool score_unclaimed(chunk& c) {
        std::uint32_t done = 0;
        std::uint64_t hits = 0;
        for (std::uint32_t k = c.claimed.fetch_add(1); k < c.columns;
             k = c.claimed.fetch_add(1), ++done)
            hits += score_column(c, k) ? 1 : 0;
        if (done == 0) return false;
        c.cache_hits += hits;
        return c.finished.fetch_add(done) + done == c.columns;
    }

private:
    // Returns whether the column's score came from the cache.
    bool score_column(chunk& c, std::uint32_t k) {
        const std::size_t n = settings_.leaf_count;
        const std::uint8_t* column = &c.states[k * n];
        std::uint32_t present = 0;
        for (std::size_t j = 0; j < n; ++j)
            present += column[j] != state_gap ? 1u : 0u;
        c.present[k] = present;
        if (present < settings_.min_present) return false;
        if (const column_score* known = cache_.find(column)) {
            c.scores[k] = *known;
            return true;
        }
        column_score& s = c.scores[k];
        scorer_->score_scaled(column, s.back, s.fore);
        cache_.insert(column, s);
        return false;
    }

    std::unique_ptr<column_scorer> scorer_;
    const loop_settings& settings_;
    column_cache cache_;
};

// Chunks from the blocks of a source.
class chunker {
public:
    chunker(const block_source& source, std::size_t leaf_count)
        : source_(source),
          leaf_count_(leaf_count),
          chunk_columns_(chunk_columns_for(leaf_count)) {}

    std::uint32_t chunk_columns() const { return chunk_columns_; }

    // False when the source is done.
    bool fill(chunk& c) {
        while (offset_ >= block_.columns) {
            if (!source_(block_)) return false;
            offset_ = 0;
            ++blocks_;
        }
        const std::uint32_t count =
            std::min(chunk_columns_, block_.columns - offset_);
        c.chrom = {block_.chrom, block_.chrom_size};
        c.block = blocks_ - 1;
        c.start = block_.start + offset_;
        c.columns = count;
        const auto first = block_.states.begin() +
                           static_cast<std::ptrdiff_t>(offset_ * leaf_count_);
        c.states.assign(
            first, first + static_cast<std::ptrdiff_t>(count * leaf_count_));
        c.present.assign(count, 0);
        c.scores.resize(count);
        c.claimed = 0;
        c.finished = 0;
        c.cache_hits = 0;
        offset_ += count;
        return true;
    }

private:
    const block_source& source_;
    std::size_t leaf_count_;
    std::uint32_t chunk_columns_;
    alignment_block block_;
    std::uint32_t offset_ = 0;
    std::uint64_t blocks_ = 0;  // taken from the source
};

void write_chunk(const chunk& c, const loop_settings& settings,
                 track_writer& writer, loop_counts& counts) {
    counts.positions += c.columns;
    counts.cache_hits += c.cache_hits;
    for (std::uint32_t k = 0; k < c.columns; ++k) {
        if (c.present[k] < settings.min_present) continue;
        scored_column column;
        column.position = c.start + k;
        column.block = c.block;
        column.states = &c.states[k * settings.leaf_count];
        column.present = c.present[k];
        column.back = c.scores[k].back;
        column.fore = c.scores[k].fore;
        ++counts.scored;
        if (!writer.add(c.chrom, column)) ++counts.non_finite;
    }
}

loop_counts score_on_this_thread(chunker& chunks, const column_engine& engine,
                                 const loop_settings& settings,
                                 track_writer& writer) {
    loop_counts counts;
    chunk_scorer scorer(engine, settings);
    chunk c;
    while (chunks.fill(c)) {
        scorer.score_unclaimed(c);
        write_chunk(c, settings, writer, counts);
    }
    return counts;
}

constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

// A place in the ring. Chunk b may be scored once the slot's `filled` is
// b, and written out once its `ready` is b.
struct chunk_slot {
    chunk piece;
    std::uint64_t filled = none;
    std::uint64_t ready = none;
    std::condition_variable freed;
};

// The chunks' ring. The writer (the calling thread) fills chunk b from the
// source, a worker scores it and the writer hands it to the track: the
// slot's chunk belongs to the writer until it is filled, then to the
// worker that takes it until it is ready, then to the writer again.
class chunk_ring : public ordered_ring<chunk_slot> {
public:
    // Room for the others to go on while one thread is slow on a chunk
    // (or descheduled, on a shared machine) and holds up the writing: 16
    // of the biggest chunks a thread, in chunks of any size.
    chunk_ring(chunker& chunks, const column_engine& engine,
               const loop_settings& settings)
        : ordered_ring(std::size_t{16} * settings.threads *
                       (most_chunk_columns / chunks.chunk_columns())),
          chunks_(chunks),
          engine_(engine),
          settings_(settings) {}

    // A worker's life: chunks until there are none left.
    void work() {
        try {
            chunk_scorer scorer(engine_, settings_);
            std::uint64_t b = 0;
            while (take(b))
                if (scorer.score_unclaimed(slot_of(b).piece)) mark_ready(b);
            help(scorer);
        } catch (...) {
            fail();
        }
    }

    // The writer's life: keeps the ring filled and writes every chunk in
    // order.
    void write(track_writer& writer, loop_counts& counts) {
        std::uint64_t filled = 0;
        for (std::uint64_t b = 0;; ++b) {
            while (more_ && filled < b + ring_.size() && fill(filled)) ++filled;
            if (b == filled || !wait_ready(b, nullptr)) return;
            write_chunk(slot_of(b).piece, settings_, writer, counts);
        }
    }

private:
    // Fills chunk b from the source for the workers; false when the source
    // is done, and every worker is told there are only b chunks.
    bool fill(std::uint64_t b) {
        chunk_slot& slot = slot_of(b);
        more_ = chunks_.fill(slot.piece);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (more_)
                slot.filled = b;
            else
                end_ = b;
        }
        if (more_)
            slot.freed.notify_one();
        else
            wake_all();
        return more_;
    }

    // The next chunk, once it is filled; false when there is none left or
    // the ring stops.
    bool take(std::uint64_t& b) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_ || next_ >= end_) return false;
        b = next_++;
        chunk_slot& slot = slot_of(b);
        slot.freed.wait(lock,
                        [&] { return stop_ || slot.filled == b || b >= end_; });
        return !stop_ && slot.filled == b;
    }

    // Once every chunk has been taken: the columns of the chunks still
    // being scored that their threads have not reached. The source has
    // ended, so none of the last ring's worth of chunks is filled again
    // (the older ones are written).
    void help(chunk_scorer& scorer) {
        std::uint64_t end = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_ || end_ == none || next_ < end_) return;
            end = end_;
        }
        const std::uint64_t size = ring_.size();
        for (std::uint64_t b = end > size ? end - size : 0; b < end; ++b) {
            chunk& c = slot_of(b).piece;
            if (c.claimed.load() < c.columns && scorer.score_unclaimed(c))
                mark_ready(b);
        }
    }

    chunker& chunks_;
    const column_engine& engine_;
    const loop_settings& settings_;
    bool more_ = true;          // the writer's: the source has not ended
    std::uint64_t end_ = none;  // the chunks there are, once known
    std::uint64_t next_ = 0;    // the next chunk to hand out
};

}  // namespace

loop_counts score_columns(const block_source& source,
                          const column_engine& engine,
                          const loop_settings& settings, track_writer& writer) {
    chunker chunks(source, settings.leaf_count);
    if (settings.threads <= 1)
        return score_on_this_thread(chunks, engine, settings, writer);

    loop_counts counts;
    chunk_ring ring(chunks, engine, settings);
    drive_ring(ring, settings.threads, [&] { ring.write(writer, counts); });
    return counts;
}

}  // namespace runzelk
