// Likelihoods of big trees fall far below the smallest double (a column of
// 600 leaves is around 1e-600): such a number is kept as a double times a
// power of two.
#pragma once

#include <cstdint>

namespace runzelk {

struct scaled {
    double mantissa = 0.0;  // the value is mantissa × 2^exponent
    std::int64_t exponent = 0;
};

}  // namespace runzelk
