// A run's alignments through their indexes: how many blocks they hold (as
// shard_blocks numbers them) and where the reading of any one begins,
// without reading the alignments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alignment/alignment_block.h"
#include "alignment/line_source.h"

namespace runzelk {

// Where a run's reading begins.
struct reading_start {
    std::size_t file = 0;            // of the run's alignments
    std::optional<seek_point> seek;  // nothing: the file's start
    std::uint64_t before = 0;        // blocks before that point
    // The first block read there, as the index has it: its `a` line, its
    // chromosome and the reference positions it may start at.
    std::uint64_t line = 0;
    std::string chrom;
    std::uint64_t from = 0, to = 0;
};

class indexed_input {
public:
    // Nothing when an alignment has no index, or its blocks' first rows
    // are not all of the reference of `options` (the index knows only the
    // first rows). Throws input_error for an index that is bad or older
    // than its file.
    static std::optional<indexed_input> open(
        const std::vector<std::string>& alignments,
        const std::vector<std::string>& leaves, const reader_options& options);

    // The blocks the readers hand out: each `a` block's reference
    // positions (inside the region) in pieces of block_columns.
    std::uint64_t blocks() const { return total_; }
    // Where block `block` (from 0; blocks(): past the last) begins.
    reading_start start_of(std::uint64_t block) const;

private:
    struct entry {
        std::size_t file = 0;
        seek_point at;
        std::string chrom;
        std::uint64_t from = 0, to = 0;  // positions handed out
        std::uint64_t first = 0;         // blocks before this one
    };
    std::vector<entry> entries_;  // only those with positions handed out
    std::uint64_t total_ = 0;
};

}  // namespace runzelk
