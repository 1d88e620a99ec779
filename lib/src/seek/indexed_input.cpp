/*
 * Numbers a run's blocks from the indexes alone and finds where the reading of a given number
 * begins. open goes through the files in the order given, clips each entry to the region and
 * stores the count of blocks before it; start_of does a binary search on those counts.
 */
#include "seek/indexed_input.h"

#include <algorithm>

#include "alignment/name_matcher.h"
#include "seek/block_index.h"

namespace runzelk {

std::optional<indexed_input> indexed_input::open(
    const std::vector<std::string>& alignments,
    const std::vector<std::string>& leaves, const reader_options& options) {
    std::vector<block_index> indexes;
    for (const std::string& path : alignments) {
        std::optional<block_index> index = read_block_index(path);
        if (!index) return std::nullopt;
        indexes.push_back(std::move(*index));
    }
    const name_matcher names(leaves, options.map, options.reference);
    // At least 1, as it is a divisor below.
    const std::uint64_t piece =
        std::max<std::uint32_t>(options.block_columns, 1);
    indexed_input input;
    for (std::size_t file = 0; file < indexes.size(); ++file)
        for (const indexed_block& b : indexes[file]) {
            const name_matcher::match found = names.lookup(b.source);
            if (!options.reference.empty() &&
                names.reference_part(b.source, found) == 0)
                return std::nullopt;
            entry e;
            e.file = file;
            e.at = b.at;
            e.chrom = names.reference_chrom(b.source, found);
            e.from = b.start;
            e.to = b.start + b.size;
            if (options.region) {
                const genomic_region& region = *options.region;
                if (region.chrom != e.chrom) continue;
                e.from = std::max(e.from, region.start);
                e.to = std::min(e.to, region.end);
            }
            // Entries outside the region are dropped, so each one kept holds at least one block
            // and the values of first strictly rise, as the search in start_of needs.
            if (e.from >= e.to) continue;
            e.first = input.total_;
            // Rounds up: 250 positions in pieces of 100 make (250 + 99) / 100 = 3 blocks.
            input.total_ += (e.to - e.from + piece - 1) / piece;
            input.entries_.push_back(std::move(e));
        }
    return input;
}

reading_start indexed_input::start_of(std::uint64_t block) const {
    // The last entry that begins at or before the block.
    const auto after = std::upper_bound(
        entries_.begin(), entries_.end(), block,
        [](std::uint64_t b, const entry& e) { return b < e.first; });
    reading_start start;
    if (after == entries_.begin() || block >= total_) {
        start.before = block >= total_ ? total_ : 0;
        return start;
    }
    const entry& e = *(after - 1);
    start.file = e.file;
    start.seek = e.at;
    // May be less than the block asked for: with entries beginning at 0 and 3, block 4 gives 3,
    // and one block lies between.
    start.before = e.first;
    start.line = e.at.line;
    start.chrom = e.chrom;
    start.from = e.from;
    start.to = e.to;
    return start;
}

}  // namespace runzelk
