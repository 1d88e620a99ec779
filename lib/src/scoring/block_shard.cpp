/*
 * Limits a run to its share of the input's blocks, known by their running number over all files.
 * plan_shard picks the range of numbers and the place where reading begins, from the indexes if it
 * can and otherwise by counting in a full reading. open_blocks_at then opens the stream at that
 * place, and shard_source counts along it to hand out just the range. Counting and reading must
 * number the blocks alike, so both build their reader options from the same settings.
 */
#include "scoring/block_shard.h"

#include "alignment/open_alignment.h"
#include "scoring/scoring_setup.h"
#include "seek/block_index.h"

namespace runzelk {

column_range shard_blocks(const scoring_settings& settings,
                          const std::vector<std::string>& leaves) {
    refuse_standard_input(settings,
                          "--shard reads the alignments twice (first to "
                          "count their blocks)");
    const std::unique_ptr<block_stream> blocks = open_blocks(settings, leaves);
    alignment_block block;
    std::uint64_t count = 0;
    while (blocks->next(block)) ++count;
    return shard_columns(count, settings.shard);
}

shard_plan plan_shard(const scoring_settings& settings,
                      const std::vector<std::string>& leaves) {
    shard_plan plan;
    const bool whole = settings.shard.parts == 1;
    // The default plan already means every block from the start, so no index is looked for.
    if (whole && settings.region.empty()) return plan;
    const std::optional<indexed_input> input = indexed_input::open(
        settings.alignments, leaves, make_reader_options(settings, leaves));
    if (!input) {
        // With a region alone nothing needs counting, and the range stays unlimited.
        if (!whole) plan.range = shard_blocks(settings, leaves);
        return plan;
    }
    if (!whole) plan.range = shard_columns(input->blocks(), settings.shard);
    // Capped so that start_of is not asked for a block number beyond the count.
    plan.start = input->start_of(
        std::min<std::uint64_t>(plan.range.first, input->blocks()));
    return plan;
}

std::unique_ptr<block_stream> open_blocks_at(
    const scoring_settings& settings, const std::vector<std::string>& leaves,
    const reading_start& start) {
    if (!start.seek) return open_blocks(settings, leaves);
    const reader_options options = make_reader_options(settings, leaves);
    std::vector<std::string> paths(
        settings.alignments.begin() + static_cast<std::ptrdiff_t>(start.file),
        settings.alignments.end());
    // Shared, because copies of the opener must agree on whether the first file was opened. Only
    // that file is entered at the seek point; later ones are read from their beginning.
    auto opened = std::make_shared<bool>(false);
    const seek_point at = *start.seek;
    return std::make_unique<block_stream>(
        std::move(paths),
        [leaves, options, opened, at](const std::string& path) {
            if (*opened) return open_alignment(path, leaves, options);
            *opened = true;
            return open_alignment_at(path, leaves, options, at);
        });
}

void shard_source::check_start(const alignment_block& block) const {
    if (!start_.seek) return;
    if (block.line == start_.line && block.chrom == start_.chrom &&
        block.start >= start_.from && block.start < start_.to)
        return;
    throw input_error("index " + index_path(blocks_.path()) + " does not fit " +
                      blocks_.path() + " (its block at line " +
                      std::to_string(start_.line) +
                      " is not there); build it again with zelkscore --index " +
                      blocks_.path());
}

// Counting starts at the number of blocks before the seek point. With range 4 to 6 and 3 blocks
// before, block 3 is read and dropped, 4 and 5 are handed out, and the next call returns false
// without reading.
bool shard_source::next(alignment_block& block) {
    if (range_.first >= range_.end) return false;
    while (taken_ < range_.end) {
        if (!blocks_.next(block)) return false;
        // Tests the first block read even if it is then skipped, since a wrong start would shift
        // every number after it.
        if (!started_) check_start(block);
        started_ = true;
        if (taken_++ >= range_.first) return true;
    }
    return false;
}

}  // namespace runzelk
