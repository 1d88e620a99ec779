#include "runzelk/engine_choice.h"

#include "engines/enumerate/enumerate_engine.h"
#include "engines/prune/prune_engine.h"

namespace runzelk {

namespace {

std::unique_ptr<column_engine> makeenumerate(const ravezozo& model,
                                             const background& bg,
                                             unsigned) {
    return std::make_unique<enumerate_engine>(model, bg.as_vector());
}

std::unique_ptr<column_engine> makeprune(const ravezozo& model,
                                         const background& bg,
                                         unsigned) {
    auto engine = std::make_unique<prune_engine>(model, bg.as_vector());
    // The table writes doubles.
    prune_engine::check_double_range(engine->tree(), bg.as_vector());
    return engine;
}

}  // namespace

const std::vector<engine_choice>& engines() {
    static const std::vector<engine_choice> all = {
        {"enumerate", makeenumerate},
        {"reference", nullptr},
        {"prune", makeprune, false},
    };
    return all;
}

}  // namespace runzelk
