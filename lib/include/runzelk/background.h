// The background composition: one value for each of A, C, G and T. It is
// the equilibrium of the background model and the parameter vector of the
// Dirichlet prior of the foreground model.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace runzelk {

struct background {
    std::array<double, 4> values{};  // A, C, G, T

    double operator[](int state) const {
        return values[static_cast<std::size_t>(state)];
    }
    // The form the model's get_owscore takes.
    std::vector<double> as_vector() const {
        return {values[0], values[1], values[2], values[3]};
    }
};

// runZelk's four arguments, each read like C's strtod: leading blanks are
// skipped and the longest leading number is taken, so "1x" is 1 and "abc"
// is 0. Nothing is refused.
background background_from_words(const std::array<std::string, 4>& words);

// "A,C,G,T": four numbers separated by commas, as zelkscore's
// --background takes them. Each must be a whole finite number (blanks
// around it allowed); anything else throws background_error naming the
// value and its place.
background parse_background(const std::string& text);

}  // namespace runzelk
