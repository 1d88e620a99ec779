// Scoring a whole run: the setup, the loop, the track, the messages.
#include "scoring/alignment_scoring.h"

#include <cstdint>

#include "elements/bed_elements.h"
#include "elements/element_cut.h"
#include "elements/element_table.h"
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
    std::vector<genomic_element> elements;
    if (!settings.elements.empty()) elements = read_elements(settings.elements);
    const std::unique_ptr<track_writer> writer =
        settings.elements.empty()
            ? open_track(settings.format, settings.output, setup.leaves.size(),
                         settings.shard.part == 1)
            : open_element_table(elements, settings.output);

    loop_settings loop;
    loop.leaf_count = setup.leaves.size();
    loop.min_present = settings.min_present;
    loop.threads = settings.threads;
    block_stream& blocks = *setup.blocks;
    shard_source shard(blocks, range);
    block_source source = [&shard](alignment_block& block) {
        return shard.next(block);
    };
    if (!settings.elements.empty()) {
        auto cut = std::make_shared<element_cut>(elements, loop.leaf_count,
                                                 std::move(source));
        source = [cut](alignment_block& block) { return cut->next(block); };
    }
    const loop_counts counts =
        score_columns(source, *setup.engine, loop, *writer);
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
