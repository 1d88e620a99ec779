#include "scoring/scoring_setup.h"

#include <sstream>

#include "model/column_count.h"
#include "engines/engine_choice.h"
#include "runzelk/ravezozo.h"
#include "alignment/genomic_region.h"
#include "alignment/map_file.h"

namespace runzelk {

reader_options make_reader_options(const scoring_settings& settings,
                                   const std::vector<std::string>& leaves) {
    reader_options options;
    options.reference = settings.reference;
    options.duplicates = settings.duplicates;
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
    // The column engines as they are, without the table's refusal of
    // likelihoods that leave the range of a double: alignments are scored
    // with the scale beside each value.
    setup.engine =
        make_column_engine(settings.engine, *setup.model, settings.bg);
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
