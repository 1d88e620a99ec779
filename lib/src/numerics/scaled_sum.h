// A sum of terms given as value × 2^exponent, kept as mantissa × 2^exponent
// so that it never leaves the range of a double however small the terms.
// Terms that are all at one exponent are added with the rounding of a plain
// double sum in the same order.
#pragma once

#include <cstdint>

#include "runzelk/column_engine.h"

namespace runzelk {

class scaled_sum {
public:
    void add(double value, std::int64_t exponent);
    // The sum, its mantissa in [0.5, 1) (or 0, infinite or NaN with
    // exponent 0).
    scaled total() const { return {mantissa_, exponent_}; }

private:
    double mantissa_ = 0.0;
    std::int64_t exponent_ = 0;
};

}  // namespace runzelk
