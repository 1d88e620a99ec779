#include "runzelk/engine_choice.h"

#include "runzelk/column_count.h"
#include "engines/enumerate/enumerate_engine.h"
#include "engines/prune/prune_engine.h"
#include "engines/reference/reference_writer.h"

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

// Nothing more to check before the table of an engine's doubles.
void any_range(const column_engine&, const background&) {}

// The prune engine keeps a scale that the table's doubles cannot show:
// trees whose likelihoods leave their range are refused up front.
void double_range(const column_engine& engine, const background& bg) {
    prune_engine::check_double_range(
        static_cast<const prune_engine&>(engine).tree(), bg.as_vector());
}

// A column engine's report: the tree is checked and the engine built
// first, so that a refusal comes before any line is written.
template <engine_maker make,
          void (*check)(const column_engine&, const background&)>
double write_columns(ravezozo& model, const background& bg,
                     const report_request& request) {
    check_countable(model);
    const std::unique_ptr<column_engine> engine = make(model, bg);
    check(*engine, bg);
    write_report(model, *engine, request.fd, request.threads, request.progress,
                 request.shard);
    return 0.0;
}

}  // namespace

const std::vector<column_engine_choice>& column_engines() {
    static const std::vector<column_engine_choice> all = {
        {"enumerate", make_enumerate, true},
        {"prune", make_prune, false},
    };
    return all;
}

const std::vector<engine_choice>& engines() {
    static const std::vector<engine_choice> all = {
        {"enumerate", write_columns<make_enumerate, any_range>},
        {"reference", write_reference_report},
        {"prune", write_columns<make_prune, double_range>},
    };
    return all;
}

}  // namespace runzelk
