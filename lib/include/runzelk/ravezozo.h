// The tree model and the column scorer of runZelk.
//
// One ravezozo holds one rooted tree read from Newick text, together with
// what its scorer shares: the nodes, the node lists, the symbol tables and
// the gamma tables. Build it from the tree text (read_tree_file, below,
// reads a tree file's), read the tree from its lists, and score with
// get_owscore; the column engines (column_engine.h) score faster from the
// same model.
//
// The tree reader takes Newick text in which every node but the root has a
// ':' and a branch length, internal nodes carry no label (one before a ':'
// is dropped), and the root's own length, if any, is ignored. A name runs
// from the previous ':' to the next, so text before the first '(' begins
// the first leaf's name; a length is read by its leading number, as
// strtod reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "runzelk/errors.h"

namespace runzelk {

// Presence flags of a node.
constexpr std::int32_t flag_unset = -2;
constexpr std::int32_t flag_absent = -1;
constexpr std::int32_t flag_foreground = 1;

// State codes: 0 A, 1 C, 2 G, 3 T, 4 gap.
constexpr std::int32_t state_gap = 4;

class ravezozo {
public:
    struct node {
        std::int32_t base = 0;  // state code in the column being scored
        std::int32_t flag = flag_unset;
        double retain = 0.0;  // e^-t for the branch of length t above it
        std::string name;     // the leaf's; "ancester" inside, "root"
        node* parent = nullptr;
        std::vector<node*> children;  // in text order
    };

    node* root = nullptr;
    std::vector<node*> allnodes;   // creation order, root first; owning
    std::vector<node*> ancestors;  // root first, then groups as they close
    std::vector<node*> leaves;     // text order: the column positions

    std::vector<std::string> innersymbols;  // "0" to "3"
    std::vector<std::string> leafsymbols;   // "0" to "4"
    std::vector<std::string> letters;       // "A", "C", "G", "T", "-"

    // Built afresh by every get_owscore from its background values.
    std::vector<double> gammarow;
    std::vector<double> gammatotal;
    std::vector<std::vector<double>> gammabase;

    std::int32_t nodecount = 0;
    std::int32_t ancestorcount = 0;
    std::int32_t leafcount = 0;

    // Builds the model from Newick text. Writes "Initialize RavEzozo ... "
    // and "done." on standard error. Throws tree_error (after ending the
    // open standard-error line) when the text is not a sound tree.
    explicit ravezozo(std::string tree_text);
    // The same, writing those messages to `messages` instead (none when
    // null), for programs whose standard error is not the model's.
    ravezozo(std::string tree_text, std::ostream* messages);
    // Releases every node and writes "RavEzozo has just been freed.".
    ~ravezozo();
    ravezozo(const ravezozo&) = delete;
    ravezozo& operator=(const ravezozo&) = delete;

    // Column "a...": writes the whole report to `out` and returns 0: one
    // line per leaf (">" and its name), then one per column, the first
    // leaf slowest: its letters, the background and foreground
    // likelihoods and their ratio. Any other column (state digits 0-4, one
    // per leaf): scores that column and returns its foreground likelihood;
    // throws std::invalid_argument for a malformed column. `flagstring`
    // has no effect; `bg` holds A, C, G, T. Throws write_error when `out`
    // fails.
    double get_owscore(std::string column, std::string flagstring,
                       std::vector<double> bg, std::ostream& out = std::cout);

private:
    std::ostream* messages_ = nullptr;
};

// Reading the tree text from a tree file.

// No tree that can be scored is longer than this: a tree of a million
// leaves with 40-character names is about 60 MB. A longer word is refused
// rather than held, so that a huge file or an endless one (/dev/zero)
// ends with a reason instead of exhausting memory.
constexpr std::size_t longest_tree_word = std::size_t{64} << 20;

// The tree text of a file is its last white-space-separated word (the
// empty text when it has none), so that a file may carry other words, a
// header say, before the tree. Throws treefile_error for a word longer
// than longest_tree_word.
std::string last_word(const std::string& content);

// Reads the file word by word, keeping only the last, and returns it.
// `words`, when given, gets the number of words of the file. Throws
// treefile_error.
std::string read_tree_file(const std::string& path,
                           std::uint64_t* words = nullptr);

}  // namespace runzelk
