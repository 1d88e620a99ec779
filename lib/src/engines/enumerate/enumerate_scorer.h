// The scorer of the enumerate engine (private to the library).
#pragma once

#include <memory>

#include "runzelk/column_engine.h"
#include "engines/enumerate/enumerate_engine.h"

namespace runzelk {

std::unique_ptr<column_scorer> make_enumerate_scorer(
    const enumerate_engine& engine);
std::unique_ptr<block_part_scorer> make_enumerate_part_scorer(
    const enumerate_engine& engine);

}  // namespace runzelk
