// Scaling by powers of two as products, which round as std::ldexp does
// (once, to the nearest) and cost no call. Internal linkage: the kernel's
// build files, each compiled for its own instruction set, get a copy each.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace runzelk {
namespace {

// 2^k for k from -1074 (the smallest subnormal) up to 1023, exactly.
inline double power_of_two(int k) {
    const std::uint64_t bits = k >= -1022
                                   ? static_cast<std::uint64_t>(k + 1023) << 52
                                   : std::uint64_t{1} << (k + 1074);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// value × 2^k for k <= 0: the same bits as std::ldexp(value, k).
inline double scaled_down(double value, int k) {
    return k >= -1074 ? value * power_of_two(k) : std::ldexp(value, k);
}

// value × 2^k for 0 <= k <= 2046 and a result no larger than the largest
// double: exact, as std::ldexp's is (a scaling up loses no bit), in one
// or two products.
inline double scaled_up(double value, int k) {
    return k <= 1023 ? value * power_of_two(k)
                     : value * power_of_two(1023) * power_of_two(k - 1023);
}

// std::ilogb(value) for a positive finite value, read from its bits where
// it is normal.
inline int binary_exponent(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int field = static_cast<int>(bits >> 52 & 0x7ff);
    return field != 0 ? field - 1023 : std::ilogb(value);
}

}  // namespace
}  // namespace runzelk
