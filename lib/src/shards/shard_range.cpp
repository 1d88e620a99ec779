/*
 * Cuts a count of columns into consecutive ranges whose lengths differ by at most one.
 */
#include "shards/shard_range.h"

#include <stdexcept>
#include <string>

namespace runzelk {

column_range shard_columns(std::uint64_t total, report_shard shard) {
    if (shard.part < 1 || shard.part > shard.parts)
        throw std::invalid_argument("shard " + std::to_string(shard.part) +
                                    "/" + std::to_string(shard.parts) +
                                    ": expected 1 <= K <= N");
    const std::uint64_t each = total / shard.parts;
    const std::uint64_t longer = total % shard.parts;
    const std::uint64_t k = shard.part - 1;
    // For 10 columns in 4 shards, each and longer are both 2, giving 0-3, 3-6, 6-8 and 8-10, ends
    // excluded.
    const std::uint64_t first = k * each + (k < longer ? k : longer);
    return {first, first + each + (k < longer)};
}

}  // namespace runzelk
