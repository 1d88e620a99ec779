// Background vectors across the whole positive range of a double, for the
// tests that hold the prune engine to the mathematics.
#pragma once

#include <string>
#include <vector>

namespace runzelk::testing {

// `name` labels the row; `bg` holds four positive values, which need not sum to 1.
struct background_case {
    std::string name;
    std::vector<double> bg;
};

// The table is built on the first call and shared by reference afterwards, so callers must not
// expect a copy of their own. In the "sum overflows" row each value fits a double, but the sum,
// about 2e308, is above the largest double, about 1.8e308; the "largest x4" row exceeds it in the
// same way.
inline const std::vector<background_case>& background_table() {
    static const std::vector<background_case> table = {
        {"plain", {0.3, 0.2, 0.2, 0.3}},
        {"unnormalised", {0.7, 1.3, 0.05, 2.0}},
        {"1e-5 x4", {1e-5, 1e-5, 1e-5, 1e-5}},
        {"1e-8 x4", {1e-8, 1e-8, 1e-8, 1e-8}},
        {"1e-12 x4", {1e-12, 1e-12, 1e-12, 1e-12}},
        {"1e-20 x4", {1e-20, 1e-20, 1e-20, 1e-20}},
        {"1e-300 x4", {1e-300, 1e-300, 1e-300, 1e-300}},
        {"smallest normal x4", {2.3e-308, 2.3e-308, 2.3e-308, 2.3e-308}},
        {"two tiny", {1.0, 1e-20, 1.0, 1e-20}},
        {"two tinier", {1.0, 1e-200, 1.0, 1e-200}},
        {"one tiny", {0.4, 0.3, 1e-250, 0.3}},
        {"43 x4", {43.0, 43.0, 43.0, 43.0}},
        {"one large", {1.0, 1.0, 1.0, 160.0}},
        {"1e155 and ones", {1e155, 1.0, 1.0, 1.0}},
        {"1e200 and ones", {1e200, 1.0, 1.0, 1.0}},
        {"1e300 x4", {1e300, 1e300, 1e300, 1e300}},
        {"sum overflows", {1.0, 1e308, 1e308, 1.0}},
        {"largest x4", {1.7e308, 1.7e308, 1.7e308, 1.7e308}},
        {"tiny and huge", {1e-300, 1e300, 0.5, 1e-10}},
    };
    return table;
}

}  // namespace runzelk::testing
