// What `zelkscore --check` reports: the whole alignment read as for
// scoring, nothing scored.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "alignment/alignment_block.h"

namespace runzelk {

struct chromosome_span {
    std::string chrom;
    std::uint64_t start = 0;  // 0-based first reference position read
    std::uint64_t end = 0;    // 0-based, exclusive: after the last
    std::uint64_t positions =
        0;  // reference positions read (gaps between blocks left out)
};

struct alignment_summary {
    std::string
        format;  // "MAF", "FASTA"; empty when the file could not be opened
    // Leaf name -> the alignment name it was found under, in leaf order;
    // leaves never seen are in `unseen`.
    std::vector<std::pair<std::string, std::string>> matched;
    std::vector<std::string> unseen;
    std::vector<std::string> unmatched;  // alignment species without a leaf
    bool unmatched_truncated =
        false;                 // more than name_matcher::unmatched_limit
    std::uint64_t blocks = 0;  // input blocks read (MAF a blocks, FASTA ranges)
    std::uint64_t bytes = 0;   // input bytes read
    std::vector<chromosome_span> chromosomes;  // in the order first met
    std::uint64_t positions = 0;  // reference positions: the columns to score
    // present[k]: positions with k leaves present; the columns that
    // --min-present N scores are the sum from N on.
    std::vector<std::uint64_t> present;
    // Blocks out of order ("FILE, line N: what"): overlapping the one
    // before them on their chromosome, or returning to a chromosome after
    // others. Reading goes on past them. At most overlap_limit are kept,
    // all are counted.
    std::vector<std::string> overlaps;
    std::uint64_t overlap_count = 0;
    static constexpr std::size_t overlap_limit = 100;
    // The first problem a scoring run would stop on ("FILE, line N:
    // what"), empty when there is none: a block out of order, or where
    // reading stopped.
    std::string problem;
    // The refusal reading stopped at; empty when it read to the end.
    std::string stopped;
};

alignment_summary check_alignment(const std::string& path,
                                  const std::vector<std::string>& leaves,
                                  const reader_options& options);

}  // namespace runzelk
