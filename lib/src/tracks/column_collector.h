// Scored columns handed to the caller instead of written: what the
// scoring loop gives a program that keeps the numbers itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace runzelk {

class track_writer;

// One scored column as a collector is handed it, in log10, so that
// likelihoods beyond the range of a double survive. A likelihood of 0 is
// -infinity.
struct column_log10 {
    std::uint64_t position = 0;  // 0-based reference position, or index
    std::uint32_t present = 0;   // leaves not missing
    double back = 0.0;           // the background likelihood
    double fore = 0.0;           // the foreground likelihood
    double ratio = 0.0;          // fore / back, the tracks' value
};

// Called for every scored column, in order, on the calling thread.
// `chrom` is the reference chromosome (empty for state columns).
using column_collector =
    std::function<void(const std::string& chrom, const column_log10& column)>;

// A writer that hands every column to `collect` (which must outlive it)
// and writes nothing.
std::unique_ptr<track_writer> open_collector(const column_collector& collect);

}  // namespace runzelk
