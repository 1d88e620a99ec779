#include "tracks/scaled_text.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include "report/column_line.h"

namespace runzelk {

namespace {

constexpr long double log10_of_2 = 0.301029995663981195213738894724493027L;

// Whether ldexpl(mantissa, exponent) is a normal long double: there every
// such value is exact, and printf's digits are correctly rounded.
bool fits_long_double(double mantissa, std::int64_t exponent) {
    if (std::numeric_limits<long double>::max_exponent <= DBL_MAX_EXP)
        return false;
    int binary = 0;
    std::frexp(mantissa, &binary);
    const std::int64_t total = binary + exponent;
    return total > std::numeric_limits<long double>::min_exponent + 64 &&
           total < std::numeric_limits<long double>::max_exponent - 1;
}

bool fits_double(double mantissa, std::int64_t exponent) {
    int binary = 0;
    std::frexp(mantissa, &binary);
    const std::int64_t total = binary + exponent;
    return total > DBL_MIN_EXP && total <= DBL_MAX_EXP;
}

// Beyond a long double's range (never met by a tree the engines can
// score): the digits from the logarithm, good to about 13 of them.
void append_from_log(std::string& text, const scaled& value) {
    const long double log =
        std::log10(std::fabs(static_cast<long double>(value.mantissa))) +
        static_cast<long double>(value.exponent) * log10_of_2;
    long double decimal = std::floor(log);
    long double digits = std::pow(10.0L, log - decimal);
    if (digits >= 9.99999999995L) {
        digits /= 10.0L;
        decimal += 1.0L;
    }
    char number[64];
    std::snprintf(number, sizeof number, "%s%.10Lfe%c%02lld",
                  value.mantissa < 0 ? "-" : "", digits,
                  decimal < 0 ? '-' : '+',
                  static_cast<long long>(std::fabs(decimal)));
    text += number;
}

}  // namespace

scaled scaled_ratio(const scaled& fore, const scaled& back) {
    return {fore.mantissa / back.mantissa, fore.exponent - back.exponent};
}

void append_scaled(std::string& text, const scaled& value) {
    const double m = value.mantissa;
    if (value.exponent == 0 || m == 0.0 || !std::isfinite(m)) {
        append_number(text, m);
        return;
    }
    // A normal double holds the value exactly: the table's own formatter,
    // which is fast, writes the same digits.
    if (fits_double(m, value.exponent)) {
        append_number(text, std::ldexp(m, static_cast<int>(value.exponent)));
        return;
    }
    if (!fits_long_double(m, value.exponent)) {
        append_from_log(text, value);
        return;
    }
    const long double v = std::ldexp(static_cast<long double>(m),
                                     static_cast<int>(value.exponent));
    char number[64];
    std::snprintf(number, sizeof number, "%.10Le", v);
    text += number;
}

std::optional<double> scaled_log10(const scaled& value) {
    const double m = value.mantissa;
    if (!(m > 0.0) || !std::isfinite(m)) return std::nullopt;
    if (value.exponent == 0) return std::log10(m);
    return static_cast<double>(std::log10(static_cast<long double>(m)) +
                               static_cast<long double>(value.exponent) *
                                   log10_of_2);
}

std::string track_value(double value) {
    // The engines agree to about 1e-12 on the ratio: a logarithm closer to
    // 0 than that is rounding (a column of one leaf, whose ratio is 1 up to
    // it), and would print as noise such as -9.64327e-17.
    if (std::fabs(value) < track_zero) value = 0.0;
    char number[32];
    std::snprintf(number, sizeof number, "%.6g", value);
    return number;
}

}  // namespace runzelk
