#include "runzelk/engine_choice.h"

#include "engines/enumerate/enumerate_engine.h"
#include "engines/prune/prune_engine.h"

namespace runzelk {

namespace {

std::unique_ptr<column_engine> makeenumerate(const ravezozo& model,
                                             const std::vector<double>& bg,
                                             unsigned) {
    return std::make_unique<enumerate_engine>(model, bg);
}

std::unique_ptr<column_engine> makeprune(const ravezozo& model,
                                         const std::vector<double>& bg,
                                         unsigned) {
    auto engine = std::make_unique<prune_engine>(model, bg);
    // The table writes doubles.
    prune_engine::check_double_range(engine->tree(), bg);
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
