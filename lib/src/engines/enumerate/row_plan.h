// Where the rows of one gap pattern live (private to the enumerate
// engine).
//
// A row holds, for one assignment, the weighted foreground values of the
// columns that differ only in their lane leaves. It depends on the tail
// leaves before the lanes ("leading" leaves) only through which of them
// keep their parent's state (a mask, bit t for leading leaf t) and how
// many of the changed ones took each state (four counts, packed into a
// code of base leaves + 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace runzelk {

struct row_plan {
    // Row of (mask, code): kept[mask] + counts[code]. Counts are numbered
    // by their sum, so the rows of one mask hold every sum its changed
    // leaves allow.
    std::vector<std::uint32_t> kept;
    std::vector<std::uint32_t> counts;
    // code -> the count of state k in byte k
    std::vector<std::uint32_t> offsets;
    std::uint32_t rows = 0;
    std::uint32_t radix = 1;  // leaves + 1

    std::uint32_t row_of(std::uint32_t mask, std::uint32_t code) const {
        return kept[mask] + counts[code];
    }
};

// The plan of a pattern with `leaves` leading leaves.
row_plan make_row_plan(std::size_t leaves);

}  // namespace runzelk
