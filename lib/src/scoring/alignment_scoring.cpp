// Scoring a whole run: the setup, the loop, the track, the messages.
#include "scoring/alignment_scoring.h"

#include <cstdint>

#include "scoring/block_shard.h"
#include "scoring/scoring_loop.h"
#include "scoring/scoring_setup.h"
#include "tracks/track_writer.h"

namespace runzelk {

scoring_summary score_alignments(const scoring_settings& settings) {
    scoring_setup setup = setup_scoring(settings);
    const bool whole = settings.shard.parts == 1;
    const column_range range = whole ? column_range{0, UINT64_MAX}
                                     : shard_blocks(settings, setup.leaves);
    const std::unique_ptr<track_writer> writer =
        open_track(settings.format, settings.output, setup.leaves.size(),
                   settings.shard.part == 1);

    loop_settings loop;
    loop.leaf_count = setup.leaves.size();
    loop.min_present = settings.min_present;
    loop.threads = settings.threads;
    block_stream& blocks = *setup.blocks;
    shard_source shard(blocks, range);
    const loop_counts counts = score_columns(
        [&shard](alignment_block& block) { return shard.next(block); },
        *setup.engine, loop, *writer);
    writer->finish();

    scoring_summary summary;
    summary.positions = counts.positions;
    summary.scored = counts.scored;
    summary.cache_hits = counts.cache_hits;
    summary.non_finite = counts.non_finite;
    summary.unmatched = blocks.unmatched();
    return summary;
}

}  // namespace runzelk
