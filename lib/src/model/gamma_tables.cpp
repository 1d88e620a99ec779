/*
 * Fills one row of gamma values for the background total and one for each of the four bases.
 */
#include "model/gamma_tables.h"

#include <cmath>

namespace runzelk {

std::vector<double> gamma_row(double alpha, std::int32_t reach) {
    std::vector<double> row;
    // The bound is inclusive, so a row has reach + 1 entries and index j holds the value for alpha
    // + j.
    for (std::int32_t j = 0; j <= reach; ++j)
        row.push_back(std::exp(std::lgamma(alpha + j)));
    return row;
}

double dirichlet_total(const background& bg) {
    return ((0.0 + bg[0] + bg[1]) + bg[2]) + bg[3];
}

gamma_tables make_gamma_tables(const background& bg, std::int32_t reach) {
    gamma_tables tables;
    tables.total = gamma_row(dirichlet_total(bg), reach);
    for (int k = 0; k < 4; ++k) tables.base[k] = gamma_row(bg[k], reach);
    return tables;
}

}  // namespace runzelk
