/*
 * Lists the engines by name, each with a function that builds it through one template; `reference`
 * has a null function, so a caller must test the pointer before calling it.
 */
#include "runzelk/engine_choice.h"

#include "runzelk/enumerate_engine.h"
#include "runzelk/prune_engine.h"

namespace runzelk {

namespace {

template <class engine>
std::unique_ptr<column_engine> make(const ravezozo& model,
                                    const std::vector<double>& bg) {
    return std::make_unique<engine>(model, bg);
}

}  // namespace

const std::vector<engine_choice>& engines() {
    static const std::vector<engine_choice> all = {
        {"enumerate", make<enumerate_engine>},
        {"reference", nullptr},
        {"prune", make<prune_engine>, false},
    };
    return all;
}

}  // namespace runzelk
