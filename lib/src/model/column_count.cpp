/*
 * Computes the number of columns as a power of 5 and refuses, with a count_error, trees whose
 * counts would not fit in 64 bits.
 */
#include "model/column_count.h"

#include <string>

#include "runzelk/errors.h"

namespace runzelk {

std::uint64_t column_count(std::int32_t leaf_count) {
    if (leaf_count > max_countable_leaves)
        throw count_error(
            "the tree has " + std::to_string(leaf_count) + " leaves, so 5^" +
            std::to_string(leaf_count) + " columns; at most " +
            std::to_string(max_countable_leaves) + " leaves can be counted");
    // The limit check above keeps this product from wrapping round; no leaves give 1.
    std::uint64_t count = 1;
    for (std::int32_t j = 0; j < leaf_count; ++j) count *= 5;
    return count;
}

void check_countable(const ravezozo& model) {
    // Called only for its exception, the result being dropped; a tree over both limits is
    // therefore reported for its leaves.
    column_count(model.leafcount);
    if (model.ancestorcount > max_countable_ancestors)
        throw count_error("the tree has " +
                          std::to_string(model.ancestorcount) +
                          " internal nodes, so up to 4^" +
                          std::to_string(model.ancestorcount) +
                          " assignments per column; at most " +
                          std::to_string(max_countable_ancestors) +
                          " internal nodes (the root included) can be counted");
}

}  // namespace runzelk
