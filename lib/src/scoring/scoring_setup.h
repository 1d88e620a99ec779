// What a scoring run and a check both build from the settings: the model,
// the engine and the stream of blocks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scoring/alignment_scoring.h"
#include "runzelk/column_engine.h"
#include "runzelk/ravezozo.h"
#include "runzelk/tree_model.h"
#include "scoring/block_stream.h"

namespace runzelk {

struct scoring_setup {
    std::unique_ptr<ravezozo> model;  // built silently
    background bg;                    // from the settings' bg_source
    std::vector<std::string> leaves;  // leaf names in column order
    std::unique_ptr<column_engine> engine;
    std::unique_ptr<block_stream> blocks;
};

// The enumerate engine's work per column grows as 4^ancestors (it tables
// the column's whole block of up to 5^6 columns at once): beyond this many
// ancestors a column takes seconds or more.
constexpr std::int32_t max_enumerated_ancestors = 8;

// Throws input_error for a tree the enumerate engine would take too long
// on, saying why.
void check_enumerable(const ravezozo& model);

// How far from 1 the background's sum may be: a model file prints its
// values with 6 decimals.
constexpr double composition_tolerance = 1e-3;

// Throws background_error unless the four values sum to 1 within
// composition_tolerance.
void check_composition(const background& bg);

// Throws treefile_error (tree_file_error for a tree refused, with its
// place in the file), input_error (an unknown engine, the map file, the
// region, no background), count_error and background_error. Tells
// settings.notice what a phyloFit model sets aside and a background taken
// from the alignments.
scoring_setup setup_scoring(const scoring_settings& settings);

// Another stream of the same blocks from the start, for a second reading
// of the same files. Throws input_error as setup_scoring does.
std::unique_ptr<block_stream> open_blocks(
    const scoring_settings& settings, const std::vector<std::string>& leaves);

// Refuses standard input among the alignments for a run that must read
// them twice; `reading` says why ("--shard reads the alignments twice
// (first to count their blocks)"). Throws input_error.
// Throws input_error when settings.output names one of the run's input
// files (the tree, an alignment, the map, the elements or `more`), which
// the run would replace.
void refuse_output_among_inputs(const scoring_settings& settings,
                                const std::string& more = "");

// The problem of a --region whose chromosome is none of `chromosomes`
// (the alignment's, all of them), naming them; empty when there is none.
std::string region_problem(const scoring_settings& settings,
                           const std::vector<std::string>& chromosomes);

void refuse_standard_input(const scoring_settings& settings,
                           const std::string& reading);

// The readers' options from the settings (the map file read, the region
// parsed). Throws input_error.
reader_options make_reader_options(const scoring_settings& settings,
                                   const std::vector<std::string>& leaves);

}  // namespace runzelk
