// Runs of neighbouring positions of one alignment block with the same
// track value, as bedGraph and bigWig hold them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tracks/track_writer.h"

namespace runzelk {

struct value_run {
    std::string chrom;
    std::uint64_t start = 0;  // 0-based, half-open
    std::uint64_t end = 0;
    std::string value;  // the track value's text
};

// Takes runs one by one, in the order a bedGraph holds them: a bigWig
// written from a bedGraph (see bedgraph_merge.h).
class run_writer {
public:
    virtual ~run_writer() = default;
    // `chrom.size` 0: not known, then the end of its last run. Throws
    // write_error.
    virtual void add(const track_chrom& chrom, const value_run& run) = 0;
    virtual void finish() = 0;
};

// The bigWig at `path` from runs. Throws write_error.
std::unique_ptr<run_writer> open_bigwig_runs(const std::string& path);

class value_runs {
public:
    // `emit` receives each run once it is complete.
    explicit value_runs(std::function<void(const value_run&)> emit)
        : emit_(std::move(emit)) {}
    // False when the column has no track value (it then ends the run).
    bool add(const track_chrom& chrom, const scored_column& column);
    void finish();

private:
    std::function<void(const value_run&)> emit_;
    value_run run_;
    std::uint64_t block_ = 0;  // the run's alignment block
    bool open_ = false;
};

// The track value of a column: log10 of its ratio, 6 significant digits;
// nothing when the ratio has no finite logarithm.
std::optional<std::string> column_value(const scored_column& column);

}  // namespace runzelk
