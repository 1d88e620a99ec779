#include "report/report_writer.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include "model/column_count.h"
#include "runzelk/errors.h"
#include "report/block_pipeline.h"
#include "report/line_run.h"
#include "report/ordered_pipeline.h"

namespace runzelk {

namespace {

// Lines between two looks at the clock for the progress callback.
constexpr std::uint64_t progress_stride = 1024;
constexpr std::chrono::milliseconds progress_interval{100};

// Columns per run handed to a worker: enough to keep the threads' hand-off
// rare, few enough that a watcher sees lines come steadily. Runs are cut
// at multiples of a power of 5, the columns that share all leaves but the
// last few, which a scorer may score together; with several workers a run
// holds whole blocks of the engine's.
std::uint64_t run_length(std::uint64_t total, unsigned workers,
                         std::uint64_t block) {
    std::uint64_t even = total / (16 * static_cast<std::uint64_t>(workers));
    if (even > 625) even = 625;
    if (workers > 1 && block > 1)
        return even > block ? even / block * block : block;
    for (std::uint64_t part : {625u, 125u, 25u, 5u})
        if (even >= part) return even / part * part;
    return 1;
}

// Where the lines go, one whole line per call, nothing kept back.
class line_sink {
public:
    virtual ~line_sink() = default;
    virtual void write(const char* text, std::size_t length) = 0;
};

[[noreturn]] void write_failed(int err) {
    throw write_error(err != 0 ? std::strerror(err) : "write failed");
}

class stream_sink final : public line_sink {
public:
    explicit stream_sink(std::ostream& out) : out_(out) {}
    void write(const char* text, std::size_t length) override {
        errno = 0;
        out_.write(text, static_cast<std::streamsize>(length));
        out_.flush();
        if (!out_) write_failed(errno);
    }

private:
    std::ostream& out_;
};

class fd_sink final : public line_sink {
public:
    explicit fd_sink(int fd) : fd_(fd) {}
    void write(const char* text, std::size_t length) override {
        while (length > 0) {
            const ssize_t wrote = ::write(fd_, text, length);
            if (wrote < 0) {
                if (errno == EINTR) continue;
                write_failed(errno);
            }
            text += wrote;
            length -= static_cast<std::size_t>(wrote);
        }
    }

private:
    int fd_;
};

// Writes lines one at a time, each on its own, and tells the progress
// callback now and then.
class line_writer {
public:
    line_writer(line_sink& out, std::uint64_t total,
                const progress_callback& progress)
        : out_(out), total_(total), progress_(progress) {
        if (progress_) {
            progress_(0, total_);
            last_ = std::chrono::steady_clock::now();
        }
    }

    void write(const char* text, std::size_t length) {
        out_.write(text, length);
    }

    void write_run(const line_run& run) {
        std::size_t start = 0;
        for (std::size_t end : run.ends) {
            write(run.text.data() + start, end - start);
            start = end;
            ++done_;
            if (progress_ && done_ % progress_stride == 0) {
                const auto now = std::chrono::steady_clock::now();
                if (now - last_ >= progress_interval) {
                    progress_(done_, total_);
                    last_ = now;
                }
            }
        }
    }

    // While no line comes (a run's columns being scored), the callback
    // still hears how far the report is, so a watcher sees it is alive.
    void tick() {
        if (!progress_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < progress_interval) return;
        progress_(done_, total_);
        last_ = now;
    }

    void finish() {
        if (progress_) progress_(done_, total_);
    }

private:
    line_sink& out_;
    const std::uint64_t total_;
    const progress_callback& progress_;
    std::uint64_t done_ = 0;
    std::chrono::steady_clock::time_point last_;
};

void write_lines(const ravezozo& model, const column_engine& engine,
                 line_sink& out, unsigned threads,
                 const progress_callback& progress, report_shard shard) {
    const std::size_t leaf_count = model.leaves.size();
    const column_range range =
        shard_columns(column_count(model.leafcount), shard);
    const std::uint64_t count = range.end - range.first;
    line_writer writer(out, count, progress);
    if (shard.part == 1) {
        for (const ravezozo::node* leaf : model.leaves) {
            const std::string header = ">" + leaf->name + "\n";
            writer.write(header.data(), header.size());
        }
    }
    const unsigned scorers = threads <= 1 ? 1 : threads;
    const std::uint64_t length =
        run_length(count, scorers, engine.block_columns());
    if (scorers == 1 && !progress) {
        // The calling thread scores a short run, then writes its lines.
        // Runs are cut at the multiples of their length, as the threads'
        // are, whichever column the range starts at.
        const std::unique_ptr<column_scorer> scorer = engine.make_scorer();
        line_run run;
        for (std::uint64_t c = range.first; c < range.end;) {
            const std::uint64_t next = c / length * length + length;
            const std::uint64_t end =
                range.end - c < next - c ? range.end : next;
            score_line_run(*scorer, leaf_count, c, end - c, run);
            writer.write_run(run);
            c = end;
        }
    } else if (engine.block_parts() > 0) {
        // Threads share each block by its parts.
        score_blocks_in_order(
            engine, leaf_count, range, scorers,
            [&](const line_run& run) { writer.write_run(run); },
            [&] { writer.tick(); });
    } else {
        // With a progress callback one thread scores while the calling
        // thread writes, so the callback is called while a long block of
        // columns is being scored too.
        const std::uint64_t runs = count / length + (count % length != 0) + 1;
        const unsigned workers =
            runs < scorers ? static_cast<unsigned>(runs) : scorers;
        score_in_order(
            engine, leaf_count, range, workers, length,
            [&](const line_run& run) { writer.write_run(run); },
            [&] { writer.tick(); });
    }
    writer.finish();
}

}  // namespace

void write_report(const ravezozo& model, const column_engine& engine,
                  std::ostream& out, unsigned threads,
                  const progress_callback& progress, report_shard shard) {
    stream_sink sink(out);
    write_lines(model, engine, sink, threads, progress, shard);
}

void write_report(const ravezozo& model, const column_engine& engine, int fd,
                  unsigned threads, const progress_callback& progress,
                  report_shard shard) {
    fd_sink sink(fd);
    write_lines(model, engine, sink, threads, progress, shard);
}

}  // namespace runzelk
