// The scorer of the enumerate engine (private to the library).
#pragma once

#include <memory>

#include "runzelk/column_engine.h"
#include "engines/enumerate/enumerate_engine.h"

namespace runzelk {

std::unique_ptr<column_scorer> makeenumeratescorer(
    const enumerate_engine& engine);

}  // namespace runzelk
