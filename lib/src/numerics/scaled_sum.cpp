// Sums of scaled numbers.
#include "numerics/scaled_sum.h"

#include <algorithm>
#include <cmath>

#include "numerics/scaled_arith.h"

namespace runzelk {

namespace {

// ldexp for an exponent of any size: beyond an int it is 0 or infinity.
double shifted(double value, std::int64_t by) {
    constexpr std::int64_t most = 1 << 16;
    if (by > most) by = most;
    if (by < -most) by = -most;
    return std::ldexp(value, static_cast<int>(by));
}

}  // namespace

void scaled_sum::add(double value, std::int64_t exponent) {
    if (!std::isfinite(value) || !std::isfinite(mantissa_)) {
        mantissa_ += value;
        exponent_ = 0;
        return;
    }
    if (value == 0.0) return;
    const scaled term = normalised(value, exponent);
    if (mantissa_ == 0.0) {
        mantissa_ = term.mantissa;
        exponent_ = term.exponent;
        return;
    }
    // Both sides at the larger exponent: each is its value times the same
    // power of two, so the one rounding is the plain sum's.
    const std::int64_t top = std::max(exponent_, term.exponent);
    const double sum = shifted(mantissa_, exponent_ - top) +
                       shifted(term.mantissa, term.exponent - top);
    const scaled s = normalised(sum, top);
    mantissa_ = s.mantissa;
    exponent_ = s.mantissa == 0.0 ? 0 : s.exponent;
}

}  // namespace runzelk
