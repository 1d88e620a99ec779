// Scores of the distinct columns a scorer met lately. Conserved stretches
// repeat the same column many times over; each is scored once. Bounded:
// when it holds `capacity` columns it starts again from empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "runzelk/column_engine.h"

namespace runzelk {

struct column_score {
    scaled back;
    scaled fore;
};

class column_cache {
public:
    // `capacity` 0: nothing is kept.
    column_cache(std::size_t leaf_count, std::size_t capacity);
    // Null when the column is not held.
    const column_score* find(const std::uint8_t* column);
    void insert(const std::uint8_t* column, const column_score& score);

    // The capacity for columns of `leaf_count` leaves in `bytes` of memory.
    static std::size_t capacity_for(std::size_t leaf_count, std::size_t bytes);

private:
    std::size_t leaf_count_;
    std::size_t capacity_;
    std::string key_;
    std::unordered_map<std::string, column_score> scores_;
};

}  // namespace runzelk
