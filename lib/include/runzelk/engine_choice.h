// The engines RUNZELK_ENGINE can name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runzelk/background.h"
#include "runzelk/column_engine.h"
#include "runzelk/ravezozo.h"

namespace runzelk {

// `threads`: how many threads will score columns.
using engine_maker = std::unique_ptr<column_engine> (*)(
    const ravezozo& model, const background& bg, unsigned threads);

struct engine_choice {
    std::string name;
    // Null for "reference": the model's own get_owscore writes the report.
    engine_maker make = nullptr;
    // Whether its report is the reference's byte for byte; the prune
    // engine's agrees to rounding only.
    bool referencebytes = true;
};

// Every engine by name, the default first.
const std::vector<engine_choice>& engines();

}  // namespace runzelk
