// The gamma functions of the Dirichlet expectations, tabled. The model's
// reference scorer and the enumerate engine both read these tables, and
// their reports agree byte for byte only while the entries do: both build
// them here.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "runzelk/tree_model.h"

namespace runzelk {

// Gamma(alpha + j) for j = 0 .. reach, each exp(lgamma(alpha + j)).
// std::lgamma sets a global sign, so this must not run while another
// thread calls it.
std::vector<double> gamma_row(double alpha, std::int32_t reach);

struct gamma_tables {
    std::vector<double> total;                // Gamma(alpha0 + j)
    std::array<std::vector<double>, 4> base;  // Gamma(bg[k] + j)
};

// alpha0 = bgA + bgC + bgG + bgT, added in that order.
double dirichlet_total(const background& bg);

// The tables up to `reach` (the model's gamma_reach()).
gamma_tables make_gamma_tables(const background& bg, std::int32_t reach);

}  // namespace runzelk
