// The scoring loop: blocks of reference positions in, scored columns out
// to a track, in input order, on any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "alignment/alignment_block.h"
#include "runzelk/column_engine.h"
#include "tracks/track_writer.h"

namespace runzelk {

// Fills the next block; false at the end. Called on the calling thread.
using block_source = std::function<bool(alignment_block&)>;

struct loop_settings {
    std::size_t leaf_count = 0;
    std::uint32_t min_present = 1;  // fewer present leaves: not scored
    unsigned threads = 1;
    // Memory the threads' column caches may take together, shared evenly
    // (0: no cache). Columns repeat on small trees, whose entries are
    // small; on big trees nearly every column is distinct, and a cache of
    // its own for every thread only took memory (32 MB on each of 15
    // threads at 600 leaves: 480 MB on a long alignment).
    std::size_t cache_bytes = std::size_t{8} << 20;
};

struct loop_counts {
    std::uint64_t positions = 0;   // reference positions read
    std::uint64_t scored = 0;      // columns scored
    std::uint64_t cache_hits = 0;  // of those, found in a cache
    std::uint64_t non_finite = 0;  // scored but without a track value
};

// Cuts the blocks into chunks of columns, scores each column with at
// least `min_present` present leaves (`threads` threads, each with a scorer
// and its share of the cache; 1: the calling thread alone) and hands them to
// the writer in input order, so that the output is the same for every
// thread count. Threads left without a chunk at the end of the input
// take the unclaimed columns of the chunks still being scored. At most 16
// chunks of 64 columns per thread are held at a time, so memory does not grow
// with the alignment. An exception from the source, a scorer or the writer
// stops every thread and is rethrown here.
loop_counts score_columns(const block_source& source,
                          const column_engine& engine,
                          const loop_settings& settings, track_writer& writer);

}  // namespace runzelk
