/*
 * Holds column scores in a hash map keyed by the column's raw bytes, one per leaf, and drops all
 * of them at once when full, so no order of use is tracked.
 */
#include "scoring/column_cache.h"

namespace runzelk {

column_cache::column_cache(std::size_t leaf_count, std::size_t capacity)
    : leaf_count_(leaf_count), capacity_(capacity) {
    scores_.reserve(capacity);
}

const column_score* column_cache::find(const std::uint8_t* column) {
    if (capacity_ == 0) return nullptr;
    // The key buffer is a member so that lookups reuse its memory; two threads therefore cannot
    // share a cache.
    key_.assign(reinterpret_cast<const char*>(column), leaf_count_);
    const auto found = scores_.find(key_);
    return found == scores_.end() ? nullptr : &found->second;
}

void column_cache::insert(const std::uint8_t* column,
                          const column_score& score) {
    if (capacity_ == 0) return;
    // Ends the life of every pointer that find has returned.
    if (scores_.size() >= capacity_) scores_.clear();
    scores_.emplace(
        std::string(reinterpret_cast<const char*>(column), leaf_count_), score);
}

// Rounds down: memory for less than one entry gives 0, which turns the cache off.
std::size_t column_cache::capacity_for(std::size_t leaf_count,
                                       std::size_t bytes) {
    // The key's bytes, the score, and the node and bucket of the map.
    const std::size_t entry = leaf_count + sizeof(column_score) + 64;
    return bytes / entry;
}

}  // namespace runzelk
