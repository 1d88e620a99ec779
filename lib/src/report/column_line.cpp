#include "report/column_line.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace runzelk {

namespace {

constexpr int significant = 11;  // one digit before the point, ten after

// The stream's scientific form is printf's "%.*e" in the classic locale:
// the correctly rounded digits, an exponent of at least two digits, and
// inf, -inf, nan and -nan, which std::to_chars writes alike (the route
// for anything write_fast leaves alone).

// Powers of ten in extended precision, each correctly rounded (strtold),
// for scaling any normal double to 11 digits before the point.
constexpr int lowest_power = -300;
constexpr int highest_power = 330;
using power_table = std::array<long double, highest_power - lowest_power + 1>;

const power_table& powers_of_ten() {
    static const power_table table = [] {
        power_table t{};
        for (int k = lowest_power; k <= highest_power; ++k) {
            const std::string text = "1e" + std::to_string(k);
            t[k - lowest_power] = std::strtold(text.c_str(), nullptr);
        }
        return t;
    }();
    return table;
}

constexpr bool extended = std::numeric_limits<long double>::digits >= 64;

// The 11 digits of a normal double, scaled in 64-bit-mantissa arithmetic:
// each of the two roundings (the table entry, the product) is off by at
// most 2^-64 relatively, so the scaled value, below 1e11, is within 2e-8
// of the exact one. Whenever the fraction is within 1e-6 of a half, or the
// scaled value strays from [1e10, 1e11 - 1), the exact route decides.
char* write_fast(char* w, double value) {
    if (!extended) return nullptr;
    const double magnitude = std::fabs(value);
    if (!(magnitude >= DBL_MIN) || !(magnitude <= DBL_MAX)) return nullptr;
    std::uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    // magnitude lies in [2^(binary - 1), 2^binary).
    const int binary = static_cast<int>(bits >> 52) - 1022;
    // floor(log10(2^(binary - 1))): floor(log10(magnitude)) or one less.
    int exponent = ((binary - 1) * 78913) >> 18;
    const power_table& powers = powers_of_ten();
    long double scaled = 0.0L;
    for (int tries = 0; tries < 2; ++tries) {
        const int power = significant - 1 - exponent;
        if (power < lowest_power || power > highest_power) return nullptr;
        scaled =
            static_cast<long double>(magnitude) * powers[power - lowest_power];
        if (scaled < 1e11L) break;
        ++exponent;
    }
    if (!(scaled >= 1e10L) || !(scaled < 1e11L - 1)) return nullptr;
    std::uint64_t digits = static_cast<std::uint64_t>(scaled);
    const long double fraction = scaled - static_cast<long double>(digits);
    if (std::fabs(fraction - 0.5L) < 1e-6L) return nullptr;
    if (fraction > 0.5L) ++digits;

    if (std::signbit(value)) *w++ = '-';
    char out[significant];
    for (int k = significant - 1; k >= 0; --k) {
        out[k] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    *w++ = out[0];
    *w++ = '.';
    for (int k = 1; k < significant; ++k) *w++ = out[k];
    *w++ = 'e';
    *w++ = exponent < 0 ? '-' : '+';
    const int size = exponent < 0 ? -exponent : exponent;
    if (size >= 100) *w++ = static_cast<char>('0' + size / 100);
    *w++ = static_cast<char>('0' + size / 10 % 10);
    *w++ = static_cast<char>('0' + size % 10);
    return w;
}

// Writes the number at w and returns the end; w has room for 32 chars.
// Every NaN is "-nan", the NaN that arithmetic makes, whatever its sign
// bit: the sign of a NaN from the input depends on operand order.
char* write_number(char* w, double value) {
    if (std::isnan(value)) {
        std::memcpy(w, "-nan", 4);
        return w + 4;
    }
    if (char* end = write_fast(w, value)) return end;
    return std::to_chars(w, w + 32, value, std::chars_format::scientific,
                         significant - 1)
        .ptr;
}

}  // namespace

void append_number(std::string& text, double value) {
    char number[34];
    text.append(number, write_number(number, value));
}

void append_column_line(std::string& text, const std::uint8_t* column,
                        std::size_t leaf_count, double back, double fore) {
    static const char letters[] = {'A', 'C', 'G', 'T', '-'};
    for (std::size_t j = 0; j < leaf_count; ++j) text += letters[column[j]];
    char numbers[3 * 34];
    char* w = numbers;
    *w++ = '\t';
    w = write_number(w, back);
    *w++ = '\t';
    w = write_number(w, fore);
    *w++ = '\t';
    w = write_number(w, fore / back);
    *w++ = '\n';
    text.append(numbers, w);
}

}  // namespace runzelk
