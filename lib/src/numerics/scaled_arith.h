// Arithmetic on scaled numbers (a double times a power of two), for
// likelihoods that leave the range of a double. Results come normalised:
// a mantissa in [0.5, 1) (or 0) and the exponent beside it.
#pragma once

#include <cmath>
#include <cstdint>

#include "runzelk/column_engine.h"

namespace runzelk {

inline scaled normalised(double mantissa, std::int64_t exponent) {
    if (mantissa == 0.0 || !std::isfinite(mantissa)) return {mantissa, 0};
    int shift = 0;
    const double m = std::frexp(mantissa, &shift);
    return {m, exponent + shift};
}

inline scaled from_long_double(long double value, std::int64_t exponent = 0) {
    if (value == 0.0L || !std::isfinite(value))
        return {static_cast<double>(value), 0};
    int shift = 0;
    const long double m = std::frexp(value, &shift);
    return {static_cast<double>(m), exponent + shift};
}

inline scaled times(const scaled& a, const scaled& b) {
    return normalised(a.mantissa * b.mantissa, a.exponent + b.exponent);
}

inline scaled quotient(const scaled& a, const scaled& b) {
    return normalised(a.mantissa / b.mantissa, a.exponent - b.exponent);
}

// 2^e for any e, saturating to 0 or infinity far outside a double's range.
inline double power_of_two(std::int64_t e) {
    if (e > 4096) return INFINITY;
    if (e < -4096) return 0.0;
    return std::ldexp(1.0, static_cast<int>(e));
}

inline scaled plus(const scaled& a, const scaled& b) {
    if (a.mantissa == 0.0) return b;
    if (b.mantissa == 0.0) return a;
    if (a.exponent >= b.exponent)
        return normalised(
            a.mantissa + b.mantissa * power_of_two(b.exponent - a.exponent),
            a.exponent);
    return normalised(
        b.mantissa + a.mantissa * power_of_two(a.exponent - b.exponent),
        b.exponent);
}

// The nearest double: 0 below the subnormals, infinity above the largest.
inline double to_double(const scaled& x) {
    if (x.mantissa == 0.0 || !std::isfinite(x.mantissa)) return x.mantissa;
    if (x.exponent > 4096) return std::copysign(INFINITY, x.mantissa);
    if (x.exponent < -4096) return std::copysign(0.0, x.mantissa);
    return std::ldexp(x.mantissa, static_cast<int>(x.exponent));
}

}  // namespace runzelk
