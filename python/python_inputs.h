// What the module's arguments mean to the library: the background, the
// thread count, the columns.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "runzelk/tree_model.h"

namespace zelk_python {

// A background given as "A,C,G,T" or as four numbers, read by the
// library's parser so that it refuses what zelkscore's --background
// refuses. Throws ValueError, or the library's background_error.
runzelk::background background_from(const pybind11::handle& value);

// 0: one per core. Throws ValueError outside 0 to the library's limit.
unsigned threads_from(long long threads);

// Columns as state codes, column after column: a 2-D uint8 array
// (n_columns, leaves) of 0-4, or strings of one letter per leaf (read as
// the alignment readers read letters). Throws ValueError; states above 4
// are left for the library to refuse.
std::vector<std::uint8_t> states_from(const pybind11::handle& columns,
                                      std::size_t leaves, std::uint64_t& count);

}  // namespace zelk_python
