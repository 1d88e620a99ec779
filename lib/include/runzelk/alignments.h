// Scoring alignments as zelkscore scores them, for a program that keeps
// the numbers itself: MAF or aligned FASTA, plain or gzip, scored by
// reference position on a tree and a background, each column handed to
// the caller in log10; columns given directly as states; and the one-line
// message of each error the scoring throws.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "runzelk/ravezozo.h"
#include "runzelk/tree_model.h"

namespace runzelk {

// More threads than this are refused rather than attempted.
constexpr unsigned max_threads = 1024;

// The processors this process may run on, at least 1.
unsigned available_cores();

// Where the background comes from.
enum class background_source {
    given,       // alignment_settings::bg (--background A,C,G,T)
    tree_file,   // the BACKGROUND of a phyloFit model as the tree file
    alignments,  // the composition of the alignments (--background auto)
};

struct alignment_settings {
    std::string treefile;
    // Not empty: the tree file's content itself, read instead of the file
    // (`treefile` then only names it in messages).
    std::string tree_content;
    std::vector<std::string> alignments;  // "-" is standard input
    // The background composition: positive, summing to 1 within 1e-3.
    background bg;
    background_source bg_source = background_source::given;
    // The Dirichlet prior's parameters are concentration * bg (1: the
    // table's prior).
    double concentration = 1.0;
    std::string reference;  // empty: each block's first row
    std::string map_file;   // empty: names matched as species.contig
    std::uint32_t min_present = 1;
    std::string region;  // CHROM:START-END, 1-based; empty: everything
    unsigned threads = 1;
    std::string engine = "prune";  // or "enumerate"
    // Told, one line each, what the user should know about the run: the
    // parts of a phyloFit model the scores set aside, the background
    // taken from the alignments. Null: nobody is told.
    std::function<void(const std::string&)> notice;
};

// One scored column as a collector is handed it, in log10, so that
// likelihoods beyond the range of a double survive. A likelihood of 0 is
// -infinity.
struct column_log10 {
    std::uint64_t position = 0;  // 0-based reference position, or index
    std::uint32_t present = 0;   // leaves not missing
    double back = 0.0;           // the background likelihood
    double fore = 0.0;           // the foreground likelihood
    double ratio = 0.0;          // fore / back, the tracks' value
};

// Called for every scored column, in order, on the calling thread.
// `chrom` is the reference chromosome (empty for state columns).
using column_collector =
    std::function<void(const std::string& chrom, const column_log10& column)>;

struct scoring_summary {
    std::uint64_t positions = 0;   // reference positions read
    std::uint64_t scored = 0;      // columns scored and written
    std::uint64_t cache_hits = 0;  // of those, taken from the column cache
    std::uint64_t non_finite = 0;  // tracks only: left out, no finite log
    std::vector<std::string> unmatched;  // alignment species with no leaf
};

// Reads the tree and the alignments and hands every reference column with
// at least `min_present` present leaves to `collect`: the positions and
// numbers of zelkscore's TSV track.
//
// Throws treefile_error (tree_file_error: the tree refused, with its place
// in the file), background_missing, input_error (the alignment or a
// setting), count_error (a tree too large for the engine),
// background_error, std::bad_alloc, and whatever `collect` throws.
scoring_summary score_alignments(const alignment_settings& settings,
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

// What a failed scoring says: zelkscore's one-line message for each error
// the library throws, and which kind of failure it is.
enum class failure_kind {
    input,   // input or a setting refused
    file,    // an input file (the tree, an alignment) unreadable
    output,  // the output could not be written
    memory,  // out of memory, or a thread cannot start
};

struct scoring_failure {
    failure_kind kind = failure_kind::input;
    std::string message;  // one line, without the program's name
};

// `error` holds an exception from the library; `tree` names the tree in
// the messages ("tree file 'PATH'").
scoring_failure describe_failure(const std::exception_ptr& error,
                                 const std::string& tree);

}  // namespace runzelk
