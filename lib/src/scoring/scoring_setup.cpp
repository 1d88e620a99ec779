/*
 * Turns the settings of a run into what the scoring loop needs: a model, a checked background, an
 * engine and a stream of blocks. setup_scoring does this in a fixed order, since each step uses
 * the result of an earlier one: the tree gives the leaves, the leaves and the tree file give the
 * background, and the model and background give the engine. The remaining functions refuse
 * settings that cannot work, with messages that name the option to change, or open the alignments
 * again for another reading.
 */
#include "scoring/scoring_setup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "model/column_count.h"
#include "engines/engine_choice.h"
#include "runzelk/ravezozo.h"
#include "runzelk/tree_model.h"
#include "scoring/alignment_background.h"
#include "alignment/genomic_region.h"
#include "alignment/map_file.h"
#include "scoring/prior_strength.h"

namespace runzelk {

namespace {

// Picks the background from the one source the settings name; there is no falling back from one to
// another. The result is not checked here: setup_scoring passes it to check_composition, whichever
// source it came from.
background choose_background(const scoring_settings& settings,
                             const tree_model& file,
                             const std::vector<std::string>& leaves) {
    switch (settings.bg_source) {
        case background_source::given:
            return settings.bg;
        case background_source::alignments: {
            const background bg = alignment_background(settings, leaves);
            // The notice callback is optional, and calling an empty std::function would throw.
            if (settings.notice)
                settings.notice("background from the alignments (A,C,G,T): " +
                                background_text(bg));
            return bg;
        }
        case background_source::tree_file:
            break;
    }
    if (!file.bg)
        throw background_missing(
            "no background: give --background A,C,G,T (or auto, the "
            "alignments' composition), or a phyloFit model with a "
            "BACKGROUND line as the tree file");
    return *file.bg;
}

}  // namespace

// A run that reads its alignments twice calls this first: what has been consumed from standard
// input is gone by the second reading. One "-" among several paths is enough to refuse.
void refuse_standard_input(const scoring_settings& settings,
                           const std::string& reading) {
    for (const std::string& path : settings.alignments)
        if (path == "-")
            throw input_error(reading +
                              " and standard input cannot be read again; "
                              "give the alignment as a file");
}

// Compares files by device and inode rather than by path, so another spelling of the path, a
// symbolic link or a hard link to an input is caught too. An output that cannot be looked up, such
// as one that does not exist yet, matches nothing and passes.
void refuse_output_among_inputs(const scoring_settings& settings,
                                const std::string& more) {
    struct stat out {};
    if (settings.output.empty() || ::stat(settings.output.c_str(), &out) != 0)
        return;
    std::vector<std::string> inputs = settings.alignments;
    inputs.insert(inputs.end(), {settings.treefile, settings.map_file,
                                 settings.elements, more});
    for (const std::string& input : inputs) {
        struct stat in {};
        // Unset options are empty strings and "-" is standard input; neither is a path to look up.
        // An input that cannot be looked up is passed over here.
        if (!input.empty() && input != "-" && ::stat(input.c_str(), &in) == 0 &&
            in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            throw input_error("--output '" + settings.output +
                              "' is the input file '" + input +
                              "', which the run would replace");
    }
}

std::string region_problem(const scoring_settings& settings,
                           const std::vector<std::string>& chromosomes) {
    if (settings.region.empty()) return "";
    const std::string chrom = parse_region(settings.region).chrom;
    if (std::find(chromosomes.begin(), chromosomes.end(), chrom) !=
        chromosomes.end())
        return "";
    std::string problem = "--region " + settings.region + ": '" + chrom +
                          "' is not a reference chromosome of the alignment";
    // Catches a name given with its species: for hg38.chr1 the part after the first dot, chr1, is
    // looked up, and the hint appears only if the alignment has it.
    const std::size_t dot = chrom.find('.');
    if (dot != std::string::npos &&
        std::find(chromosomes.begin(), chromosomes.end(),
                  chrom.substr(dot + 1)) != chromosomes.end())
        problem += " (chromosomes are named without their species: " +
                   chrom.substr(dot + 1) + ")";
    if (chromosomes.empty()) return problem + ", which has none";
    problem += "; it holds";
    // Keeps the message short on assemblies with many scaffolds: of 25 names, 20 are listed,
    // followed by "and 5 more".
    constexpr std::size_t shown = 20;
    for (std::size_t k = 0; k < chromosomes.size() && k < shown; ++k)
        problem += (k == 0 ? " " : ", ") + chromosomes[k];
    if (chromosomes.size() > shown)
        problem +=
            " and " + std::to_string(chromosomes.size() - shown) + " more";
    return problem;
}

void check_enumerable(const ravezozo& model) {
    const std::int32_t ancestors = model.ancestorcount;
    if (ancestors <= max_enumerated_ancestors) return;
    // 4^n is written as 2^(2n), so 9 ancestors give 1 << 18 = 262144. From 32 ancestors on the
    // shift would reach the width of 64 bits, which is undefined, so the number is then left out
    // and only the power is shown.
    const std::string work =
        ancestors < 32
            ? " = " + std::to_string(std::uint64_t{1} << (2 * ancestors))
            : "";
    throw input_error(
        "the enumerate engine's work per column is 4^ancestors: this tree "
        "has " +
        std::to_string(ancestors) + " ancestors (4^" +
        std::to_string(ancestors) + work +
        " assignments per column), more than the 4^" +
        std::to_string(max_enumerated_ancestors) +
        " it takes in reasonable time; use --engine prune");
}

void check_composition(const background& bg) {
    const double sum = bg[0] + bg[1] + bg[2] + bg[3];
    // Written as "return if within" so that a NaN sum, for which the comparison is false, is
    // refused as well. Four values of 0.25 pass; 2,2,2,2 sums to 8 and is refused, with a pointer
    // to --concentration.
    if (std::fabs(sum - 1.0) <= composition_tolerance) return;
    std::ostringstream text;
    text << "the background " << bg[0] << ',' << bg[1] << ',' << bg[2] << ','
         << bg[3] << " sums to " << sum
         << ": it is a composition, its four values must sum to 1 (within "
         << composition_tolerance
         << "); the Dirichlet prior's strength is --concentration";
    throw background_error(text.str());
}

// Reads the map file anew at each call, so open_blocks does too. Errors in the region or the map
// become input_error, since both come from what the user gave.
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
        throw_input_error(e);
    }
    return options;
}

scoring_setup setup_scoring(const scoring_settings& settings) {
    scoring_setup setup;
    // Tree text given directly wins over the path, which is then not read.
    const tree_model file = settings.tree_content.empty()
                                ? read_tree_model(settings.treefile)
                                : parse_tree_model(settings.tree_content);
    setup.model = build_model(file);
    for (const ravezozo::node* leaf : setup.model->leaves)
        setup.leaves.push_back(leaf->name);
    // Checked before the background is chosen, which may need the alignments. A minimum equal to
    // the number of leaves is allowed: it scores only columns without a gap.
    if (settings.min_present > setup.leaves.size())
        throw input_error(
            "--min-present " + std::to_string(settings.min_present) +
            " is above the tree's " + std::to_string(setup.leaves.size()) +
            " leaves: no column could be scored");
    setup.bg = choose_background(settings, file, setup.leaves);
    // Must come before the engine is made: the concentration is applied there, and only the
    // unscaled values have to sum to 1.
    check_composition(setup.bg);
    // The column engines as they are, without the table's refusal of
    // likelihoods that leave the range of a double: alignments are scored
    // with the scale beside each value.
    if (settings.engine == "enumerate") check_enumerable(*setup.model);
    setup.engine = make_prior_engine(settings.engine, *setup.model, setup.bg,
                                     settings.concentration);
    const std::string set_aside = file.set_aside();
    if (!set_aside.empty() && settings.notice)
        settings.notice("tree file '" + settings.treefile + "': " + set_aside);
    setup.blocks = open_blocks(settings, setup.leaves);
    return setup;
}

std::unique_ptr<block_stream> open_blocks(
    const scoring_settings& settings, const std::vector<std::string>& leaves) {
    const reader_options options = make_reader_options(settings, leaves);
    // The function holds its own copies of the leaves and options, so the stream may outlive the
    // arguments of this call.
    return std::make_unique<block_stream>(
        settings.alignments, [leaves, options](const std::string& path) {
            return open_alignment(path, leaves, options);
        });
}

}  // namespace runzelk
