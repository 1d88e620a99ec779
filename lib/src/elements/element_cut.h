// The blocks of a source cut to the positions of elements: only the
// columns inside at least one element are handed on, so that scoring
// elements costs no more than scoring their positions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "alignment/alignment_block.h"
#include "elements/bed_elements.h"

namespace runzelk {

class element_cut {
public:
    using source = std::function<bool(alignment_block&)>;
    // `leaves`: the states of one column.
    element_cut(const std::vector<genomic_element>& elements,
                std::size_t leaves, source blocks);

    // The next piece of a block inside the elements; false at the end.
    bool next(alignment_block& piece);

private:
    struct span {
        std::uint64_t start = 0, end = 0;  // half-open
    };
    bool next_block();

    source blocks_;
    std::size_t leaves_;
    // Each chromosome's elements merged into sorted, disjoint spans.
    std::unordered_map<std::string, std::vector<span>> spans_;
    alignment_block block_;
    const std::vector<span>* chrom_spans_ = nullptr;
    std::size_t span_ = 0;
    std::uint64_t at_ = 0;  // the next position of block_ to look at
};

}  // namespace runzelk
