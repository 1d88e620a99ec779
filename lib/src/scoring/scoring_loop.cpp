#include "scoring/scoring_loop.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runzelk/ravezozo.h"
#include "scoring/column_cache.h"

namespace runzelk {

namespace {

// Columns per chunk: enough to keep a thread's bookkeeping small, few
// enough that slow columns (milliseconds each on big trees) still spread
// over the threads.
constexpr std::uint32_t chunk_columns = 64;

struct chunk {
    track_chrom chrom;
    std::uint64_t block = 0;  // of the source's blocks, from 0
    std::uint64_t start = 0;
    std::uint32_t columns = 0;
    std::vector<std::uint8_t> states;
    std::vector<std::uint32_t> present;
    std::vector<column_score> scores;
    std::uint64_t cache_hits = 0;
    bool done = false;
    std::exception_ptr error;
};

// What one thread scores with.
class chunk_scorer {
public:
    chunk_scorer(const column_engine& engine, const loop_settings& settings)
        : scorer_(engine.make_scorer()),
          settings_(settings),
          cache_(settings.leaf_count,
                 column_cache::capacity_for(settings.leaf_count,
                                            settings.cache_bytes)) {}

    void score(chunk& c) {
        const std::size_t n = settings_.leaf_count;
        c.present.assign(c.columns, 0);
        c.scores.resize(c.columns);
        c.cache_hits = 0;
        for (std::uint32_t k = 0; k < c.columns; ++k) {
            const std::uint8_t* column = &c.states[k * n];
            std::uint32_t present = 0;
            for (std::size_t j = 0; j < n; ++j)
                present += column[j] != state_gap ? 1u : 0u;
            c.present[k] = present;
            if (present < settings_.min_present) continue;
            if (const column_score* known = cache_.find(column)) {
                c.scores[k] = *known;
                ++c.cache_hits;
                continue;
            }
            column_score& s = c.scores[k];
            scorer_->score_scaled(column, s.back, s.fore);
            cache_.insert(column, s);
        }
    }

private:
    std::unique_ptr<column_scorer> scorer_;
    const loop_settings& settings_;
    column_cache cache_;
};

// Chunks from the blocks of a source.
class chunker {
public:
    chunker(const block_source& source, std::size_t leaf_count)
        : source_(source), leaf_count_(leaf_count) {}

    // False when the source is done.
    bool fill(chunk& c) {
        while (offset_ >= block_.columns) {
            if (!source_(block_)) return false;
            offset_ = 0;
            ++blocks_;
        }
        const std::uint32_t count =
            std::min(chunk_columns, block_.columns - offset_);
        c.chrom = {block_.chrom, block_.chrom_size};
        c.block = blocks_ - 1;
        c.start = block_.start + offset_;
        c.columns = count;
        const auto first = block_.states.begin() +
                           static_cast<std::ptrdiff_t>(offset_ * leaf_count_);
        c.states.assign(
            first, first + static_cast<std::ptrdiff_t>(count * leaf_count_));
        c.done = false;
        c.error = nullptr;
        offset_ += count;
        return true;
    }

private:
    const block_source& source_;
    std::size_t leaf_count_;
    alignment_block block_;
    std::uint32_t offset_ = 0;
    std::uint64_t blocks_ = 0;  // taken from the source
};

// Worker threads that score the chunks queued to them.
class worker_pool {
public:
    worker_pool(const column_engine& engine, const loop_settings& settings) {
        for (unsigned t = 0; t < settings.threads; ++t)
            threads_.emplace_back(
                [this, &engine, &settings] { work(engine, settings); });
    }
    ~worker_pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        queued_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    void submit(chunk* c) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(c);
        }
        queued_.notify_one();
    }

    void wait(const chunk& c) {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&c] { return c.done; });
    }

private:
    void work(const column_engine& engine, const loop_settings& settings) {
        std::unique_ptr<chunk_scorer> scorer;
        std::exception_ptr failed;
        try {
            scorer = std::make_unique<chunk_scorer>(engine, settings);
        } catch (...) {
            failed = std::current_exception();
        }
        while (chunk* c = take()) {
            std::exception_ptr error = failed;
            if (!error) {
                try {
                    scorer->score(*c);
                } catch (...) {
                    error = std::current_exception();
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                c->error = error;
                c->done = true;
            }
            finished_.notify_all();
        }
    }

    chunk* take() {
        std::unique_lock<std::mutex> lock(mutex_);
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return nullptr;
        chunk* c = queue_.front();
        queue_.pop_front();
        return c;
    }

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<chunk*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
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
        scorer.score(c);
        write_chunk(c, settings, writer, counts);
    }
    return counts;
}

}  // namespace

loop_counts score_columns(const block_source& source,
                          const column_engine& engine,
                          const loop_settings& settings, track_writer& writer) {
    chunker chunks(source, settings.leaf_count);
    if (settings.threads <= 1)
        return score_on_this_thread(chunks, engine, settings, writer);

    loop_counts counts;
    std::deque<std::unique_ptr<chunk>> in_flight;
    std::vector<std::unique_ptr<chunk>> spare;
    // Room for the others to go on while one thread is slow on a chunk
    // (or descheduled, on a shared machine) and holds up the writing.
    const std::size_t capacity = std::size_t{16} * settings.threads;
    worker_pool pool(engine, settings);
    bool more = true;
    while (true) {
        while (more && in_flight.size() < capacity) {
            std::unique_ptr<chunk> c;
            if (spare.empty()) {
                c = std::make_unique<chunk>();
            } else {
                c = std::move(spare.back());
                spare.pop_back();
            }
            more = chunks.fill(*c);
            if (!more) break;
            pool.submit(c.get());
            in_flight.push_back(std::move(c));
        }
        if (in_flight.empty()) break;
        chunk& oldest = *in_flight.front();
        pool.wait(oldest);
        if (oldest.error) std::rethrow_exception(oldest.error);
        write_chunk(oldest, settings, writer, counts);
        spare.push_back(std::move(in_flight.front()));
        in_flight.pop_front();
    }
    return counts;
}

}  // namespace runzelk
