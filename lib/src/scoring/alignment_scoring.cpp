// Scoring a whole run: the setup, the loop, the track, the messages.
#include "runzelk/alignment_scoring.h"

#include "scoring/scoring_loop.h"
#include "scoring/scoring_setup.h"
#include "tracks/track_writer.h"

namespace runzelk {

scoring_summary scorealignments(const scoring_settings& settings) {
    scoring_setup setup = setupscoring(settings);
    const std::unique_ptr<track_writer> writer =
        opentrack(settings.format, settings.output, setup.leaves.size());

    loop_settings loop;
    loop.leafcount = setup.leaves.size();
    loop.minpresent = settings.minpresent;
    loop.threads = settings.threads;
    block_stream& blocks = *setup.blocks;
    const loop_counts counts = scorecolumns(
        [&blocks](alignment_block& block) { return blocks.next(block); },
        *setup.engine, loop, *writer);
    writer->finish();

    scoring_summary summary;
    summary.positions = counts.positions;
    summary.scored = counts.scored;
    summary.cachehits = counts.cachehits;
    summary.nonfinite = counts.nonfinite;
    summary.unmatched = blocks.unmatched();
    return summary;
}

}  // namespace runzelk
