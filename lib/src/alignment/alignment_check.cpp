/*
 * Reads an alignment to its end, or to the error that stops it, and gathers a summary without
 * scoring. Blocks flow from the format reader into a tally that updates the summary, while a
 * handler records disorder errors during the same pass. Species names and input counts are taken
 * from the reader last, since reading is what fills them.
 */
#include "alignment/alignment_check.h"

#include <algorithm>
#include <unordered_map>

#include "alignment/open_alignment.h"
#include "alignment/shared_names_gate.h"

namespace runzelk {
namespace {

std::string describe(const alignment_error& error) {
    return error.where() + ": " + error.what();
}

// Tallies what a block adds: its chromosome's span, its columns by the
// number of leaves present.
class block_tally {
public:
    block_tally(alignment_summary& summary, std::size_t leaf_count)
        : summary_(summary), leaf_count_(leaf_count) {
        // One slot more than there are leaves, because a column can have from 0 to leaf_count of
        // them present.
        summary_.present.assign(leaf_count + 1, 0);
    }

    void add(const alignment_block& block) {
        auto [it, fresh] =
            index_.emplace(block.chrom, summary_.chromosomes.size());
        // A new span starts empty and the shared lines below widen it: 50 columns at 100, then 20
        // at 300, give start 100, end 320 and positions 70.
        if (fresh)
            summary_.chromosomes.push_back(
                {block.chrom, block.start, block.start, 0});
        chromosome_span& span = summary_.chromosomes[it->second];
        span.start = std::min(span.start, block.start);
        span.end = std::max(span.end, block.start + block.columns);
        span.positions += block.columns;
        summary_.positions += block.columns;
        for (std::size_t c = 0; c < block.columns; ++c) {
            std::size_t present = 0;
            // States 0 to 3 are bases; 4 is missing and adds nothing.
            for (std::size_t j = 0; j < leaf_count_; ++j)
                present += block.states[c * leaf_count_ + j] < 4;
            ++summary_.present[present];
        }
    }

private:
    alignment_summary& summary_;
    std::size_t leaf_count_;
    std::unordered_map<std::string, std::size_t> index_;
};

void read_names(alignment_summary& summary, const format_reader& reader,
                const std::vector<std::string>& leaves) {
    const name_matcher& names = reader.names();
    for (std::size_t j = 0; j < leaves.size(); ++j) {
        // seen() is indexed by leaf position, so `leaves` must be in the order the reader was
        // opened with.
        if (names.seen()[j].empty())
            summary.unseen.push_back(leaves[j]);
        else
            summary.matched.emplace_back(leaves[j], names.seen()[j]);
    }
    summary.unmatched = names.unmatched();
    summary.unmatched_truncated = names.truncated();
    summary.blocks = reader.blocks_read();
    summary.bytes = reader.bytes_read();
}

}  // namespace

alignment_summary check_alignment(const std::string& path,
                                  const std::vector<std::string>& leaves,
                                  const reader_options& options) {
    alignment_summary summary;
    std::unique_ptr<format_reader> reader;
    try {
        reader = open_format(path, leaves, options);
    } catch (const alignment_error& error) {
        // There is no reader to ask for names or counts, so the summary returns with only the
        // error.
        summary.problem = summary.stopped = describe(error);
        return summary;
    }
    summary.format = reader->format();
    reader->on_disorder([&summary](const alignment_error& error) {
        if (summary.problem.empty()) summary.problem = describe(error);
        if (summary.overlaps.size() < alignment_summary::overlap_limit)
            summary.overlaps.push_back(describe(error));
        ++summary.overlap_count;
    });
    block_tally tally(summary, leaves.size());
    try {
        alignment_block block;
        while (reader->next(block)) tally.add(block);
        // Reached only when reading ended without an exception, so this cannot replace an earlier
        // refusal.
        if (reader->names().shared() < 2)
            summary.stopped = describe(too_few_shared(*reader));
    } catch (const alignment_error& error) {
        summary.stopped = describe(error);
    }
    // A disorder recorded while reading came before the stop, so it stays the first problem.
    if (summary.problem.empty()) summary.problem = summary.stopped;
    read_names(summary, *reader, leaves);
    return summary;
}

}  // namespace runzelk
