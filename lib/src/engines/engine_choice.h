// The engines by name: the ways of writing the report that RUNZELK_ENGINE
// chooses from, and the column engines among them, which programs that
// score columns of their own (zelkscore, the benchmarks) build directly.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runzelk/tree_model.h"
#include "runzelk/column_engine.h"
#include "runzelk/errors.h"
#include "runzelk/ravezozo.h"
#include "report/report_writer.h"

namespace runzelk {

// Builds a column engine. Throws background_error for background values it
// cannot work with.
using engine_maker = std::unique_ptr<column_engine> (*)(const ravezozo& model,
                                                        const background& bg);
// The same with the foreground's prior Dirichlet(alpha) apart from the
// background.
using prior_engine_maker = std::unique_ptr<column_engine> (*)(
    const ravezozo& model, const background& bg, const background& alpha);

struct column_engine_choice {
    std::string name;
    engine_maker make;
    // Null for an engine that takes no prior of its own.
    prior_engine_maker make_with_prior = nullptr;
    // Whether its report is the reference's byte for byte; the prune
    // engine's agrees to rounding only.
    bool reference_bytes = true;
    // Whether it enumerates the columns' assignments, so that it takes only
    // trees whose assignments a 64-bit counter can count (check_countable).
    bool counts_assignments = false;
};

// The engines that score one column at a time, the default first.
const std::vector<column_engine_choice>& column_engines();

// The column engine called `name`. Any other name throws input_error
// "<what> '<name>': expected prune or enumerate".
const column_engine_choice& column_engine_named(
    const std::string& name, const std::string& what = "engine");

// The column engine `name` for the background `bg` and the prior
// Dirichlet(alpha), or null where that engine takes no prior of its own.
// Throws what make_column_engine throws, for `bg` and for `alpha`.
std::unique_ptr<column_engine> make_prior_column_engine(
    const std::string& name, const ravezozo& model, const background& bg,
    const background& alpha);

// Writes the report (of `request.shard`) and returns the scorer's value,
// which runZelk writes after it. Throws count_error when the columns
// cannot be counted, background_error when the engine cannot work with
// the background values, write_error when a write fails.
using report_function = double (*)(ravezozo& model, const background& bg,
                                   const report_request& request);

struct engine_choice {
    std::string name;
    report_function write;
};

// Every engine RUNZELK_ENGINE can name, the default first: the column
// engines through the report writer, and the model's own reference
// scorer.
const std::vector<engine_choice>& engines();

}  // namespace runzelk
