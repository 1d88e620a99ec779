/*
 * Turns a stream of alignment blocks into smaller ones that hold just the wanted columns. The
 * constructor merges the elements into spans; next() then walks the current block with two
 * cursors, at_ for the position and span_ for the span, and calls next_block() once no span is
 * left in it. One block can give several pieces, and a block without a span gives none.
 */
#include "elements/element_cut.h"

#include <algorithm>

namespace runzelk {

element_cut::element_cut(const std::vector<genomic_element>& elements,
                         std::size_t leaves, source blocks)
    : blocks_(std::move(blocks)), leaves_(leaves) {
    for (const genomic_element& e : elements)
        if (e.start < e.end) spans_[e.chrom].push_back({e.start, e.end});
    for (auto& [chrom, spans] : spans_) {
        std::sort(spans.begin(), spans.end(), [](const span& a, const span& b) {
            return a.start < b.start;
        });
        std::vector<span> merged;
        // Spans that overlap or touch become one: [2,5) and [5,8) give [2,8). The larger end is
        // kept because a span may lie inside the one before, as [3,4) in [0,10). Without the merge
        // a column in two elements would be handed on twice.
        for (const span& s : spans)
            if (!merged.empty() && s.start <= merged.back().end)
                merged.back().end = std::max(merged.back().end, s.end);
            else
                merged.push_back(s);
        spans = std::move(merged);
    }
}

bool element_cut::next_block() {
    if (!blocks_(block_)) return false;
    const auto found = spans_.find(block_.chrom);
    chrom_spans_ = found == spans_.end() ? nullptr : &found->second;
    at_ = block_.start;
    span_ = 0;
    // The binary search needs rising ends, which sorted, disjoint spans have.
    if (chrom_spans_ !=
        nullptr)  // the first span ending past the block's start
        span_ = static_cast<std::size_t>(
            std::partition_point(
                chrom_spans_->begin(), chrom_spans_->end(),
                [this](const span& s) { return s.end <= block_.start; }) -
            chrom_spans_->begin());
    return true;
}

bool element_cut::next(alignment_block& piece) {
    for (;;) {
        const std::uint64_t end = block_.start + block_.columns;
        if (chrom_spans_ != nullptr && at_ < end) {
            const std::vector<span>& spans = *chrom_spans_;
            while (span_ < spans.size() && spans[span_].end <= at_) ++span_;
            if (span_ < spans.size() && spans[span_].start < end) {
                // A block at 100 with 50 columns and the spans [90,110) and [120,130) gives pieces
                // of 10 columns at 100 and at 120.
                const std::uint64_t from = std::max(at_, spans[span_].start);
                const std::uint64_t to = std::min(end, spans[span_].end);
                piece.chrom = block_.chrom;
                piece.start = from;
                piece.line = block_.line;
                piece.ordinal = block_.ordinal;
                piece.chrom_size = block_.chrom_size;
                piece.columns = static_cast<std::uint32_t>(to - from);
                // States lie column by column, leaves_ to a column, so the offset in columns is
                // multiplied by leaves_.
                const auto first = block_.states.begin() +
                                   static_cast<std::ptrdiff_t>(
                                       (from - block_.start) * leaves_);
                piece.states.assign(
                    first, first + static_cast<std::ptrdiff_t>(piece.columns *
                                                               leaves_));
                at_ = to;
                return true;
            }
        }
        if (!next_block()) return false;
    }
}

}  // namespace runzelk
