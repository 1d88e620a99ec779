#include "scoring/scoring_setup.h"

#include <sstream>

#include "runzelk/column_count.h"
#include "runzelk/engine_choice.h"
#include "runzelk/treefile.h"
#include "alignment/genomic_region.h"
#include "alignment/map_file.h"

namespace runzelk {

namespace {

std::unique_ptr<column_engine> make_engine(const scoring_settings& settings,
                                           const ravezozo& model) {
    for (int k = 0; k < 4; ++k)
        if (!(settings.bg[k] > 0.0)) {
            std::ostringstream value;
            value << settings.bg[k];
            throw background_error(
                std::string("the background value for ") + "ACGT"[k] + " is " +
                value.str() +
                ": the values must be positive, they are the Dirichlet "
                "prior's parameters");
        }
    // The column engines as they are, without the table's refusal of
    // likelihoods that leave the range of a double: alignments are scored
    // with the scale beside each value.
    if (settings.engine != "prune" && settings.engine != "enumerate")
        throw input_error("engine '" + settings.engine +
                          "': expected prune or enumerate");
    if (settings.engine == "enumerate") check_countable(model);
    for (const column_engine_choice& e : column_engines())
        if (e.name == settings.engine)
            // Each thread's scorer tables whole blocks of the enumerate
            // engine: alignment columns come in no order it can share.
            return e.make(model, settings.bg);
    throw input_error("engine '" + settings.engine + "' is not built in");
}

duplicate_rows duplicates(duplicate_choice choice) {
    switch (choice) {
        case duplicate_choice::first:
            return duplicate_rows::first;
        case duplicate_choice::missing:
            return duplicate_rows::missing;
        case duplicate_choice::refuse:
            break;
    }
    return duplicate_rows::refuse;
}

}  // namespace

reader_options make_reader_options(const scoring_settings& settings,
                                   const std::vector<std::string>& leaves) {
    reader_options options;
    options.reference = settings.reference;
    options.duplicates = duplicates(settings.duplicates);
    try {
        if (!settings.region.empty())
            options.region = parse_region(settings.region);
        if (!settings.map_file.empty())
            options.map = read_map_file(settings.map_file, leaves);
    } catch (const region_error& e) {
        throw input_error(e.what());
    } catch (const alignment_error& e) {
        throw input_error(e.where() + ": " + e.what());
    }
    return options;
}

scoring_setup setup_scoring(const scoring_settings& settings) {
    scoring_setup setup;
    setup.model =
        std::make_unique<ravezozo>(read_tree_file(settings.treefile), nullptr);
    for (const ravezozo::node* leaf : setup.model->leaves)
        setup.leaves.push_back(leaf->name);
    setup.engine = make_engine(settings, *setup.model);
    setup.blocks = open_blocks(settings, setup.leaves);
    return setup;
}

std::unique_ptr<block_stream> open_blocks(
    const scoring_settings& settings, const std::vector<std::string>& leaves) {
    const reader_options options = make_reader_options(settings, leaves);
    return std::make_unique<block_stream>(
        settings.alignments, [leaves, options](const std::string& path) {
            return open_alignment(path, leaves, options);
        });
}

}  // namespace runzelk
