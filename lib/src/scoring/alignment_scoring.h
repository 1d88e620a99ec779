// Scoring the columns of real alignments (MAF, aligned FASTA) by reference
// position, into tracks: what zelkscore runs.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runzelk/background.h"
#include "runzelk/ravezozo.h"
#include "alignment/alignment_block.h"
#include "shards/shard_range.h"
#include "tracks/column_collector.h"
#include "tracks/track_format.h"

namespace runzelk {

// Where the background comes from.
enum class background_source {
    given,       // scoring_settings::bg (--background A,C,G,T)
    tree_file,   // the BACKGROUND of a phyloFit model as the tree file
    alignments,  // the composition of the alignments (--background auto)
};

struct scoring_settings {
    std::string treefile;
    // Not empty: the tree file's content itself, read instead of the file
    // (`treefile` then only names it in messages).
    std::string tree_content;
    std::vector<std::string> alignments;  // "-" is standard input
    // The background composition: positive, summing to 1 within
    // composition_tolerance.
    background bg;
    background_source bg_source = background_source::given;
    // The Dirichlet prior's parameters are concentration * bg (1: the
    // table's prior).
    double concentration = 1.0;
    track_format format = track_format::tsv;
    std::string output;     // empty: standard output (not for bigwig)
    std::string reference;  // empty: each block's first row
    std::string map_file;   // empty: names matched as species.contig
    std::uint32_t min_present = 1;
    std::string region;  // CHROM:START-END, 1-based; empty: everything
    unsigned threads = 1;
    std::string engine = "prune";
    duplicate_choice duplicates = duplicate_choice::agree;
    // Of the input's blocks (the MAF blocks, the FASTA's column ranges,
    // over all the files, in order; see shard_blocks), only this shard's:
    // the outputs of shards 1..N one after the other are the whole output
    // for every format but bigwig. {1, 1}: everything.
    report_shard shard;
    // A BED file of elements: instead of a track, the table of elements
    // (see --elements), only their positions scored. Empty: a track.
    std::string elements;
    // Told, one line each, what the user should know about the run: the
    // parts of a phyloFit model the scores set aside, the background
    // taken from the alignments. Null: nobody is told.
    std::function<void(const std::string&)> notice;
};

struct scoring_summary {
    std::uint64_t positions = 0;   // reference positions read
    std::uint64_t scored = 0;      // columns scored and written
    std::uint64_t cache_hits = 0;  // of those, taken from the column cache
    std::uint64_t non_finite = 0;  // tracks only: left out, no finite log
    std::vector<std::string> unmatched;  // alignment species with no leaf
};

// Reads the tree and the alignments, scores every reference column with at
// least `min_present` present leaves and writes the track. With a shard of
// more than one part the alignments are read twice, first to count their
// blocks, so standard input is refused. Output to a file
// goes to a temporary file beside it that is renamed over it only when it
// is complete; a failed run leaves no file of that name behind it (an
// older file of the name stays).
//
// Throws treefile_error (tree_file_error: the tree refused, with its place
// in the file), background_missing, input_error (the
// alignment or a setting), count_error (a tree too large for the engine),
// background_error, write_error (the output) and std::bad_alloc.
scoring_summary score_alignments(const scoring_settings& settings);

// score_alignments, handing every scored column to `collect` instead of
// writing a track: settings.format and settings.output are not used.
// Throws what score_alignments throws, and whatever `collect` throws.
scoring_summary score_alignments(const scoring_settings& settings,
                                 const column_collector& collect);

// The state of one alignment letter as the readers take it: A, C, G, T
// in either case are 0 to 3, anything else (-, N, ...) is missing (4).
std::uint8_t letter_state(char letter);

// Scores `count` columns of states (states[c * leaf count + j]: leaf j
// of column c in the model's leaf order, 0 A, 1 C, 2 G, 3 T, 4 missing)
// with the engine named `engine` ("prune" or "enumerate") and the prior
// Dirichlet(concentration * bg), as score_alignments scores, on `threads`
// threads, handing each to `collect` in order with its index as its
// position. The all-missing column scores 1 and 1. Scored by the loop
// that scores alignments, so the numbers are zelkscore's. Throws
// input_error for a state above 4 (naming column and leaf, from 1) or an
// unknown engine, background_error (a background that is not a
// composition too) and count_error as score_alignments.
void score_state_columns(const ravezozo& model, const background& bg,
                         double concentration, const std::string& engine,
                         unsigned threads, const std::uint8_t* states,
                         std::uint64_t count, const column_collector& collect);

// Writes the bigWig `settings.output` from `bedgraph`, a bedGraph that
// zelkscore wrote for these alignments (or the bedGraphs of shards 1..N
// joined in order), instead of scoring: the bigWig a run with --format
// bigwig writes. The chromosome sizes come from the alignments, which are
// read, not scored. Throws what score_alignments throws, and input_error
// for a bedGraph line that is not such a run (with its line number).
void bedgraph_to_bigwig(const scoring_settings& settings,
                        const std::string& bedgraph);

// Reads everything and scores nothing; writes to `out` how the names
// matched, the blocks, the reference chromosomes with their ranges and how
// many columns would be scored, and the first problem a run would stop on.
// Returns that problem, empty when there is none. Throws what
// score_alignments throws for the tree and the settings.
std::string check_alignments(const scoring_settings& settings,
                             std::ostream& out);

}  // namespace runzelk
