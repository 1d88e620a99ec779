/*
 * Maps engine names to functions through two tables: one of engines that score single columns, one
 * of ways to write a whole report. The makers at the top feed both. For a report, write_columns
 * takes a maker and a range check as template arguments, so that each pairing becomes a plain
 * function pointer the table can hold. Callers that want a column engine by name get the
 * background checked first, then the name looked up, then the tree checked if the engine counts
 * assignments, and only then the engine built.
 */
#include "engines/engine_choice.h"

#include <sstream>

#include "engines/enumerate/enumerate_engine.h"
#include "engines/prune/prune_engine.h"
#include "engines/reference/reference_writer.h"
#include "model/column_count.h"

namespace runzelk {

namespace {

std::unique_ptr<column_engine> make_enumerate(const ravezozo& model,
                                              const background& bg) {
    return std::make_unique<enumerate_engine>(model, bg.as_vector());
}

std::unique_ptr<column_engine> make_prune(const ravezozo& model,
                                          const background& bg) {
    return std::make_unique<prune_engine>(model, bg.as_vector());
}

std::unique_ptr<column_engine> make_prune_with_prior(const ravezozo& model,
                                                     const background& bg,
                                                     const background& alpha) {
    return std::make_unique<prune_engine>(model, bg.as_vector(),
                                          alpha.as_vector());
}

// Throws for the first bad value in the order A, C, G, T. The negated comparison also catches NaN,
// which `bg[k] <= 0.0` would let through.
void check_positive(const background& bg) {
    for (int k = 0; k < 4; ++k)
        if (!(bg[k] > 0.0)) {
            // A stream keeps tiny values readable: -1e-07 prints as such, where std::to_string
            // would give -0.000000.
            std::ostringstream value;
            value << bg[k];
            throw background_error(
                std::string("the background value for ") + "ACGT"[k] + " is " +
                value.str() +
                ": the values must be positive, they are the Dirichlet "
                "prior's parameters");
        }
}

// Nothing more to check before the table of an engine's doubles.
void any_range(const column_engine&, const background&) {}

// The prune engine keeps a scale that the table's doubles cannot show:
// trees whose likelihoods leave their range are refused up front.
void double_range(const column_engine& engine, const background& bg) {
    // The cast is unchecked, so this function may only be paired with make_prune, as in engines().
    prune_engine::check_double_range(
        static_cast<const prune_engine&>(engine).tree(), bg.as_vector());
}

// A column engine's report: the tree is checked and the engine built
// first, so that a refusal comes before any line is written.
template <engine_maker make,
          void (*check)(const column_engine&, const background&)>
double write_columns(ravezozo& model, const background& bg,
                     const report_request& request) {
    // Asked of both engines here, while make_column_engine asks it only of those with
    // counts_assignments set.
    check_countable(model);
    const std::unique_ptr<column_engine> engine = make(model, bg);
    check(*engine, bg);
    write_report(model, *engine, request.fd, request.threads, request.progress,
                 request.shard);
    return 0.0;
}

}  // namespace

const std::vector<column_engine_choice>& column_engines() {
    // Static, so the references that column_engine_named returns stay valid after the call.
    static const std::vector<column_engine_choice> all = {
        {"enumerate", make_enumerate, nullptr, true, true},
        {"prune", make_prune, make_prune_with_prior, false, false},
    };
    return all;
}

const column_engine_choice& column_engine_named(const std::string& name,
                                                const std::string& what) {
    for (const column_engine_choice& e : column_engines())
        if (e.name == name) return e;
    // The names are spelled out by hand, so a new row in the table needs this text changed too.
    throw input_error(what + " '" + name + "': expected prune or enumerate");
}

std::unique_ptr<column_engine> make_column_engine(const std::string& name,
                                                  const ravezozo& model,
                                                  const background& bg) {
    check_positive(bg);
    const column_engine_choice& choice = column_engine_named(name);
    if (choice.counts_assignments) check_countable(model);
    return choice.make(model, bg);
}

std::unique_ptr<column_engine> make_prior_column_engine(
    const std::string& name, const ravezozo& model, const background& bg,
    const background& alpha) {
    check_positive(bg);
    check_positive(alpha);
    const column_engine_choice& choice = column_engine_named(name);
    // Comes after both checks, so a bad alpha throws even for enumerate, which would otherwise
    // give null.
    if (choice.make_with_prior == nullptr) return nullptr;
    if (choice.counts_assignments) check_countable(model);
    return choice.make_with_prior(model, bg, alpha);
}

std::vector<std::string> column_engine_names() {
    std::vector<std::string> names;
    for (const column_engine_choice& e : column_engines())
        names.push_back(e.name);
    return names;
}

const std::vector<engine_choice>& engines() {
    // `reference` is only in this table, so column_engine_named("reference") throws.
    static const std::vector<engine_choice> all = {
        {"enumerate", write_columns<make_enumerate, any_range>},
        {"reference", write_reference_report},
        {"prune", write_columns<make_prune, double_range>},
    };
    return all;
}

}  // namespace runzelk
