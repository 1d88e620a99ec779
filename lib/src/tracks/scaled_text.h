// Scaled likelihoods as text: the table's notation with the true exponent,
// and the log10 ratio that the track formats carry.
#pragma once

#include <optional>
#include <string>

#include "runzelk/column_engine.h"

namespace runzelk {

// fore / back: the mantissas divided as doubles, the exponents subtracted.
scaled scaled_ratio(const scaled& fore, const scaled& back);

// Appends the value in the table's "%.10e" notation with its true decimal
// exponent (3.1415926536e-612). A value of exponent 0 is written exactly
// as the table writes that double.
void append_scaled(std::string& text, const scaled& value);

// log10 of a positive value, or nothing when it has no finite logarithm
// (zero, negative, infinite, NaN).
std::optional<double> scaled_log10(const scaled& value);

// A track value: 6 significant digits ("%.6g"); values nearer 0 than
// track_zero are 0.
constexpr double track_zero = 1e-12;
std::string track_value(double value);

}  // namespace runzelk
