/*
 * Tests double_double, a number held as the sum of two doubles, against 113-bit __float128
 * arithmetic. Random quads are split into operands, and each reference is computed from the split
 * parts, so what the split rounds away is not charged to the operation. Products, quotients and
 * roots are judged relative to their own result; comparison, conversion to double and the root of
 * a negative number are checked on fixed values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "numerics/double_double.h"

namespace runzelk {
namespace {

using quad = __float128;

quad exact(double_double x) { return quad(x.hi) + quad(x.lo); }

double_double from_quad(quad x) {
    const double hi = static_cast<double>(x);
    return {hi, static_cast<double>(x - hi)};
}

// |x / reference - 1| in units of 2^-100.
double relative_off(double_double x, quad reference) {
    const quad off = (exact(x) - reference) / reference;
    return static_cast<double>(off < 0 ? -off : off) * std::ldexp(1.0, 100);
}

TEST(DoubleDouble, EveryOperationKeeps100BitsAgainst113) {
    // Operands of both signs over many magnitudes, with low parts, and
    // pairs that nearly cancel (the low parts then carry the answer).
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> scale(-60, 60);
    for (int k = 0; k < 20000; ++k) {
        const quad a = quad(unit(rng)) * quad(unit(rng)) *
                       quad(std::ldexp(1.0, scale(rng)));
        quad b = quad(unit(rng)) * quad(unit(rng)) *
                 quad(std::ldexp(1.0, scale(rng)));
        // Every fourth b lies within a relative 2^-40 of -a, so x + y loses at least about 40
        // leading bits.
        if (k % 4 == 0) b = -a * (1 + quad(std::ldexp(unit(rng), -40)));
        const double_double x = from_quad(a), y = from_quad(b);
        // The operands as double-double hold: the exact sums of their parts.
        const quad ea = exact(x), eb = exact(y);
        // A sum that cancels is good to 2^-104 of the operands, not of
        // itself.
        const quad size = (ea < 0 ? -ea : ea) + (eb < 0 ? -eb : eb);
        const quad sum_off = (exact(x + y) - (ea + eb)) / size;
        EXPECT_LE(static_cast<double>(sum_off < 0 ? -sum_off : sum_off),
                  std::ldexp(1.0, -103))
            << k;
        const quad difference_off = (exact(x - y) - (ea - eb)) / size;
        EXPECT_LE(static_cast<double>(difference_off < 0 ? -difference_off
                                                         : difference_off),
                  std::ldexp(1.0, -103))
            << k;
        // 32 units of 2^-100 allow a relative error of 2^-95.
        EXPECT_LE(relative_off(x * y, ea * eb), 32.0) << k;
        EXPECT_LE(relative_off(x / y, ea / eb), 32.0) << k;
        const double_double magnitude = ea < 0 ? -x : x;
        // Squaring the root in quad avoids needing a quad square root, but roughly doubles the
        // root's relative error.
        const quad root_squared =
            exact(square_root(magnitude)) * exact(square_root(magnitude));
        EXPECT_LE(relative_off(from_quad(root_squared), ea < 0 ? -ea : ea),
                  32.0)
            << k;
    }
}

TEST(DoubleDouble, ComparesByBothParts) {
    const double_double one(1.0), above(1.0, 0x1p-70), below(1.0, -0x1p-70);
    EXPECT_TRUE(below < one && one < above);
    EXPECT_TRUE(above > one && one <= one && one >= one);
    EXPECT_TRUE(one != above && one == double_double(1.0, 0.0));
    // With a NaN both > and <= must be false, so neither can be defined as the negation of the
    // other.
    EXPECT_FALSE(double_double(std::nan("")) > 0.0);
    EXPECT_FALSE(double_double(std::nan("")) <= 1.0);
    // 2^-53 alone is a tie between 1 and 1 + 2^-52 and would round to the even 1; the extra 2^-70
    // tips it upward.
    EXPECT_EQ(static_cast<double>(double_double(1.0, 0x1p-53 + 0x1p-70)),
              1.0 + 0x1p-52);
    EXPECT_EQ(square_root(double_double(-4.0)).hi, 0.0);
}

}  // namespace
}  // namespace runzelk
