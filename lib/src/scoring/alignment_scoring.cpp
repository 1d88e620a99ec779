// Scoring a whole run: the setup, the loop, the track, the messages.
#include "scoring/alignment_scoring.h"

#include <cstdint>
#include <functional>
#include <memory>

#include "elements/bed_elements.h"
#include "elements/element_cut.h"
#include "elements/element_table.h"
#include "scoring/block_shard.h"
#include "scoring/scoring_loop.h"
#include "scoring/scoring_setup.h"
#include "tracks/column_collector.h"
#include "tracks/track_writer.h"

namespace runzelk {

namespace {

// Opens the writer once the shard's blocks are counted and the elements
// read: the leaf names in column order, the elements (none without
// --elements).
using writer_opener = std::function<std::unique_ptr<track_writer>(
    const std::vector<std::string>&, const std::vector<genomic_element>&)>;

// The one path behind both score_alignments: setup, plan, elements, writer, loop, finish. `open`
// alone decides where the scores go. Blocks are pulled through a chain, from the block stream
// through the shard and, with --elements, through the cut into score_columns.
scoring_summary score_into(const scoring_settings& settings,
                           const writer_opener& open) {
    refuse_output_among_inputs(settings);
    scoring_setup setup = setup_scoring(settings);
    const shard_plan plan = plan_shard(settings, setup.leaves);
    std::vector<genomic_element> elements;
    if (!settings.elements.empty()) elements = read_elements(settings.elements);
    // Opened only after the tree, the shard plan and the elements have been read, so that an error
    // in one of them comes before any writer exists.
    const std::unique_ptr<track_writer> writer = open(setup.leaves, elements);

    loop_settings loop;
    loop.leaf_count = setup.leaves.size();
    loop.min_present = settings.min_present;
    loop.threads = settings.threads;
    // The stream from setup is replaced by one that begins at the indexed block. This must come
    // before `blocks` is bound, or the reference would point to the destroyed stream.
    if (plan.start.seek)
        setup.blocks = open_blocks_at(settings, setup.leaves, plan.start);
    block_stream& blocks = *setup.blocks;
    shard_source shard(blocks, plan.range, plan.start);
    // Holds `shard` by reference, which in turn refers to `blocks`; both outlive the loop because
    // they are locals of this function.
    block_source source = [&shard](alignment_block& block) {
        return shard.next(block);
    };
    if (!settings.elements.empty()) {
        // std::function needs a callable that can be copied, so the cut sits behind a shared_ptr
        // and all copies advance the same one. The old source moves into the cut before `source`
        // is given its new value.
        auto cut = std::make_shared<element_cut>(elements, loop.leaf_count,
                                                 std::move(source));
        source = [cut](alignment_block& block) { return cut->next(block); };
    }
    const loop_counts counts =
        score_columns(source, *setup.engine, loop, *writer);
    // A shard reads only its part of the input.
    const std::string problem =
        settings.shard.parts == 1
            ? region_problem(settings, blocks.chromosomes())
            : "";
    // Thrown before finish(), so that a run whose region does not fit the alignments never
    // completes its output.
    if (!problem.empty()) throw input_error(problem);
    writer->finish();

    scoring_summary summary;
    summary.positions = counts.positions;
    summary.scored = counts.scored;
    summary.cache_hits = counts.cache_hits;
    summary.non_finite = counts.non_finite;
    summary.unmatched = blocks.unmatched();
    return summary;
}

}  // namespace

scoring_summary score_alignments(const scoring_settings& settings) {
    return score_into(settings,
                      [&settings](const std::vector<std::string>& leaves,
                                  const std::vector<genomic_element>& elements)
                          -> std::unique_ptr<track_writer> {
                          if (!settings.elements.empty())
                              return open_element_table(elements,
                                                        settings.output);
                          // The last argument is true for the first shard and also for a whole
                          // run, which is shard 1 of 1.
                          return open_track(settings.format, settings.output,
                                            leaves, settings.shard.part == 1);
                      });
}

scoring_summary score_alignments(const alignment_settings& settings,
                                 const column_collector& collect) {
    scoring_settings run;
    // Assigns only the base part; the track's own settings keep their defaults, so there is no
    // shard and no elements file.
    static_cast<alignment_settings&>(run) = settings;
    return score_into(run, [&collect](const std::vector<std::string>&,
                                      const std::vector<genomic_element>&) {
        return open_collector(collect);
    });
}

}  // namespace runzelk
