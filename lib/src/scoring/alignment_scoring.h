// Scoring the columns of real alignments (MAF, aligned FASTA) by reference
// position, into tracks: what zelkscore runs. What a caller that collects
// the columns itself sees is runzelk/alignments.h.
#pragma once

#include <ostream>
#include <string>

#include "alignment/alignment_block.h"
#include "runzelk/alignments.h"
#include "shards/shard_range.h"
#include "tracks/track_format.h"

namespace runzelk {

// zelkscore's settings: those of a run whose columns a caller collects
// (alignment_settings), and those of the track it writes. A run into a
// collector (score_alignments in runzelk/alignments.h) takes the first
// alone: it writes no track, reads every block and all of each.
struct scoring_settings : alignment_settings {
    track_format format = track_format::tsv;
    std::string output;  // empty: standard output (not for bigwig)
    duplicate_choice duplicates = duplicate_choice::agree;
    // Of the input's blocks (the MAF blocks, the FASTA's column ranges,
    // over all the files, in order; see shard_blocks), only this shard's:
    // the outputs of shards 1..N one after the other are the whole output
    // for every format but bigwig. {1, 1}: everything.
    report_shard shard;
    // A BED file of elements: instead of a track, the table of elements
    // (see --elements), only their positions scored. Empty: a track.
    std::string elements;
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
