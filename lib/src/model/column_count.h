// How many columns a tree has, and whether they can be counted at all.
#pragma once

#include <cstdint>

#include "runzelk/ravezozo.h"

namespace runzelk {

// 5^27 is the largest power of 5 below 2^64, 4^31 the largest power of 4.
constexpr std::int32_t max_countable_leaves = 27;
constexpr std::int32_t max_countable_ancestors = 31;

// 5^leaf_count, the number of report columns; count_error, naming the
// limit, above max_countable_leaves.
std::uint64_t column_count(std::int32_t leaf_count);

// Throws count_error, naming the limit, when the model has more leaves or
// ancestors than a 64-bit counter can enumerate.
void check_countable(const ravezozo& model);

}  // namespace runzelk
