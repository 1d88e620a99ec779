// The root's sums scale points down by products with exact powers of two:
// every bit as std::ldexp rounds them, subnormal results included.
#include "engines/prune/root_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace runzelk {
namespace {

TEST(RootPoints, ScalingDownRoundsAsLdexp) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> mantissa(0.5, 1.0);
    for (int k = 0; k >= -1200; --k)
        for (int n = 0; n < 40; ++n) {
            // Values at the scale the kernel leaves them, and near a double's
            // extremes.
            const double v = std::ldexp(
                mantissa(rng), n % 4 == 0 ? 0 : (n % 4 == 1 ? -300 : 60));
            const double want = std::ldexp(v, k);
            const double got = scaled_down(v, k);
            ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0)
                << v << " * 2^" << k << ": " << got << " against " << want;
        }
}

// The kernel brings a point whose values fell below 2^-256 back up by
// 2^-e, e the exponent of its largest value: every smaller value, down to
// the subnormals, scaled up exactly.
TEST(RootPoints, ScalingUpIsExactAsLdexp) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> mantissa(0.5, 1.0);
    for (int e = -255; e >= -1074; --e)
        for (int n = 0; n < 20; ++n) {
            // The largest value at 2^e, the others up to 60 binades below.
            const double v = std::ldexp(mantissa(rng), e - 1 - (n % 3) * 30);
            const double want = std::ldexp(v, -e);
            const double got = scaled_up(v, -e);
            ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0)
                << v << " * 2^" << -e << ": " << got << " against " << want;
        }
}

TEST(RootPoints, PowersOfTwoAreExact) {
    for (int k = -1074; k <= 1023; ++k)
        ASSERT_EQ(power_of_two(k), std::ldexp(1.0, k)) << k;
}

// The screen's record of a point: its binary exponent, as std::ilogb's,
// over every binade, subnormals included.
TEST(RootPoints, BinaryExponentIsIlogb) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> mantissa(0.5, 1.0);
    for (int k = -1074; k <= 1024; ++k)
        for (int n = 0; n < 4; ++n) {
            const double v = std::ldexp(n == 0 ? 0.5 : mantissa(rng), k);
            if (!(v > 0.0) || !std::isfinite(v)) continue;
            ASSERT_EQ(binary_exponent(v), std::ilogb(v)) << v;
        }
}

}  // namespace
}  // namespace runzelk
