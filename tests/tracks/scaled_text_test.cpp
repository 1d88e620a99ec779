/*
 * Checks the text and arithmetic of numbers held as a double mantissa times a power of two, a form
 * that reaches far past the range of a double. Printing is compared with the plain number
 * formatter at exponent 0 and with precomputed digits elsewhere. Division and log10 follow on such
 * values, then the shorter rounding used for track values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "report/column_line.h"
#include "tracks/scaled_text.h"

namespace runzelk {
namespace {

std::string text(const scaled& value) {
    std::string out;
    append_scaled(out, value);
    return out;
}

TEST(ScaledText, ExponentZeroIsTheTablesNumber) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : {0.0, 1.0, 0.13147739522, 1e-300, 4.9e-324, 2.5e-310, inf,
                     -inf, std::nan(""), 123456.789}) {
        std::string table;
        append_number(table, v);
        // Strings are compared, not numbers, so NaN can take part although it equals nothing.
        EXPECT_EQ(text({v, 0}), table) << v;
    }
}

// Digits from exact decimal arithmetic on the double times the power of
// two (Python's decimal module at 80 digits).
TEST(ScaledText, TrueExponentBeyondTheDoubles) {
    struct known {
        double mantissa;
        std::int64_t exponent;
        const char* digits;
    };
    // Eleven significant digits are expected. As a double, 0.6 x 2^-1074 would round up to
    // 4.9e-324 instead of giving 2.96e-324.
    const known cases[] = {
        {0.5, -2001, "2.1774524541e-603"},
        {3.1415926536, -2034, "1.5927172809e-612"},
        {0.7071067811865476, -1, "3.5355339059e-01"},
        {0.123456789012345, -4000, "9.3655291793e-1206"},
        {1.0, 3000, "1.2302319222e+903"},
        {0.99999999999, -100, "7.8886090521e-31"},
        // Below the smallest normal double: no rounding to a subnormal.
        {0.6, -1074, "2.9643938750e-324"},
        {0.6, -1030, "5.2150168559e-311"},
    };
    for (const known& c : cases)
        EXPECT_EQ(text({c.mantissa, c.exponent}), c.digits)
            << c.mantissa << " x 2^" << c.exponent;
}

TEST(ScaledText, RatioAndLogarithm) {
    const scaled fore{0.75, -3000};
    const scaled back{0.5, -3001};
    // Both operands would be 0 as doubles, yet the ratio is ordinary: 0.75 / 0.5 = 1.5, times
    // 2^(-3000 + 3001), is 3.
    const scaled ratio = scaled_ratio(fore, back);
    EXPECT_EQ(std::ldexp(ratio.mantissa, static_cast<int>(ratio.exponent)),
              3.0);
    EXPECT_DOUBLE_EQ(*scaled_log10(ratio), std::log10(3.0));
    // log10(0.5 x 2^-2001) = -602.6620513192904 (exact decimal arithmetic).
    EXPECT_NEAR(*scaled_log10({0.5, -2001}), -602.6620513192904, 1e-12);
    // Zero, negative, infinite and NaN mantissas give an empty result, so test it before
    // dereferencing.
    EXPECT_FALSE(scaled_log10({0.0, 0}));
    EXPECT_FALSE(scaled_log10({-1.0, 5}));
    EXPECT_FALSE(scaled_log10({std::numeric_limits<double>::infinity(), 0}));
    EXPECT_FALSE(scaled_log10({std::nan(""), 0}));
}

TEST(ScaledText, TrackValuesHaveSixSignificantDigits) {
    EXPECT_EQ(track_value(0.0131926789), "0.0131927");
    EXPECT_EQ(track_value(-602.6620513192904), "-602.662");
    EXPECT_EQ(track_value(1.5e-7), "1.5e-07");
    EXPECT_EQ(track_value(0.0), "0");
    // Rounding around a ratio of 1 is not a score.
    EXPECT_EQ(track_value(-9.64327e-17), "0");
    EXPECT_EQ(track_value(1.9e-16), "0");
    EXPECT_EQ(track_value(2e-12), "2e-12");
}

}  // namespace
}  // namespace runzelk
