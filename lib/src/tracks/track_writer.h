// The seam between the scoring loop and the output formats.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runzelk/column_engine.h"
#include "tracks/track_format.h"

namespace runzelk {

// One scored reference column.
struct scored_column {
    std::uint64_t position = 0;            // 0-based reference position
    const std::uint8_t* states = nullptr;  // one per leaf, tree order
    std::uint32_t present = 0;             // leaves not missing
    // The alignment block it came from, counted over the whole input: the
    // wig and bedGraph writers start afresh with each block, so that the
    // outputs of shards (which split at blocks) join into the whole.
    std::uint64_t block = 0;
    scaled back;
    scaled fore;
};

// A reference chromosome as the columns name it.
struct track_chrom {
    std::string name;
    std::uint64_t size = 0;  // 0: not known from the input
};

class track_writer {
public:
    virtual ~track_writer() = default;
    // Columns arrive ordered by chromosome (each chromosome in one piece),
    // by position within it and by block. Returns false when the format has no
    // value for the column (a track value needs a finite logarithm).
    virtual bool add(const track_chrom& chrom, const scored_column& column) = 0;
    // Writes what is left and puts the output in place. Throws
    // write_error.
    virtual void finish() = 0;
};

// Opens the output of `format` at `path` (empty: standard output).
// `leaves`: the tree's leaf names in column order; `header`: whether a TSV
// starts with its header lines (the first shard's does, the others' not).
// Throws write_error when the output cannot be opened, input_error for bigwig
// without a path.
std::unique_ptr<track_writer> open_track(track_format format,
                                         const std::string& path,
                                         const std::vector<std::string>& leaves,
                                         bool header = true);

}  // namespace runzelk
