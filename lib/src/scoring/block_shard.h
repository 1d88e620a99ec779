// One shard of the blocks of a run's input: the blocks are counted in a
// first reading, and the shard's equal share of them (as runZelk's shards
// share columns) is handed out in a second. Where every alignment has an
// index (bgzip-compressed MAF, zelkscore --index), the index counts the
// blocks instead and the reading seeks to the shard's first block; so
// does a run with --region.
#pragma once

#include <cstdint>
#include <memory>

#include "scoring/alignment_scoring.h"
#include "shards/shard_range.h"
#include "scoring/block_stream.h"
#include "seek/indexed_input.h"

namespace runzelk {

// The blocks of `settings.shard`, as numbered among the `leaves`-matched
// blocks of the whole input (those outside --region not counted): a MAF
// block, or a longer one's part of reader_options::block_columns
// positions; a FASTA's range of block_columns columns. Reads the whole
// input through a stream of its own. Throws input_error for standard input
// (it cannot be read twice) and what the stream throws.
column_range shard_blocks(const scoring_settings& settings,
                          const std::vector<std::string>& leaves);

// The run's blocks and where their reading begins: everything from the
// start without a shard or a region; from the indexes when every
// alignment has one; else shard_blocks' range from the start. Throws what
// shard_blocks throws, and input_error for a bad or outdated index.
struct shard_plan {
    column_range range{0, UINT64_MAX};
    reading_start start;
};
shard_plan plan_shard(const scoring_settings& settings,
                      const std::vector<std::string>& leaves);

// A stream of the blocks from `start` on. Throws input_error.
std::unique_ptr<block_stream> open_blocks_at(
    const scoring_settings& settings, const std::vector<std::string>& leaves,
    const reading_start& start);

// Hands out the blocks of `range` from `blocks` (a stream from `start`),
// skipping those before it and ending after it. Throws input_error when
// the first block is not the one the index said.
class shard_source {
public:
    shard_source(block_stream& blocks, column_range range,
                 reading_start start = {})
        : blocks_(blocks),
          range_(range),
          start_(std::move(start)),
          taken_(start_.before) {}
    bool next(alignment_block& block);

private:
    void check_start(const alignment_block& block) const;

    block_stream& blocks_;
    column_range range_;
    reading_start start_;
    std::uint64_t taken_;  // blocks before the stream's next
    bool started_ = false;
};

}  // namespace runzelk
