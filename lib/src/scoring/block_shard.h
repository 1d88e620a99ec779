// One shard of the blocks of a run's input: the blocks are counted in a
// first reading, and the shard's equal share of them (as runZelk's shards
// share columns) is handed out in a second.
#pragma once

#include <cstdint>

#include "scoring/alignment_scoring.h"
#include "shards/shard_range.h"
#include "scoring/block_stream.h"

namespace runzelk {

// The blocks of `settings.shard`, as numbered among the `leaves`-matched
// blocks of the whole input (those outside --region not counted): a MAF
// block, or a longer one's part of reader_options::block_columns
// positions; a FASTA's range of block_columns columns. Reads the whole
// input through a stream of its own. Throws input_error for standard input
// (it cannot be read twice) and what the stream throws.
column_range shard_blocks(const scoring_settings& settings,
                          const std::vector<std::string>& leaves);

// Hands out the blocks of `range` from `blocks` (a stream from the
// start), skipping those before it and ending after it.
class shard_source {
public:
    shard_source(block_stream& blocks, column_range range)
        : blocks_(blocks), range_(range) {}
    bool next(alignment_block& block);

private:
    block_stream& blocks_;
    column_range range_;
    std::uint64_t taken_ = 0;  // blocks read from the stream
};

}  // namespace runzelk
