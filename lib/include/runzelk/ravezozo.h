// The tree model and the column scorer of runZelk.
//
// One ravezozo holds one rooted tree read from Newick text, together with
// everything the scoring operations share: the nodes, the node lists, the
// symbol tables and the gamma tables. The tree half lives in
// ravezozo_tree.cpp, the scoring half in ravezozo_score.cpp.
#pragma once

#include <array>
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

// Counts of the branch tally, one entry per state A, C, G, T.
using state_counts = std::array<std::int32_t, 4>;
// Ratio lists of the branch tally, one list per state A, C, G, T.
using state_ratios = std::array<std::vector<double>, 4>;

// What backmodel computes for one full assignment.
struct back_result {
    double backprob = 0.0;  // background likelihood of the assignment
    double bgpart = 1.0;    // product of the background-only branch factors
    // A rigid branch (length 0, foreground) changes state: the assignment has
    // probability 0 under the foreground model, whatever the equilibrium.
    bool rigid_change = false;
};

class ravezozo {
public:
    struct node {
        std::int32_t base = 0;
        std::int32_t flag = flag_unset;
        double retain = 0.0;
        std::string name;
        node* parent = nullptr;
        std::vector<node*> children;
    };

    node* root = nullptr;
    std::vector<node*> allnodes;   // creation order, root first; owning
    std::vector<node*> ancestors;  // root first, then groups as they close
    std::vector<node*> leaves;     // text order: the column positions

    std::vector<std::string> innersymbols;
    std::vector<std::string> leafsymbols;
    std::vector<std::string> letters;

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
    ~ravezozo();
    ravezozo(const ravezozo&) = delete;
    ravezozo& operator=(const ravezozo&) = delete;

    void insertnode(node* parent);
    void readtree(std::string tree_text, node* start);
    std::int32_t getconpat(node* n);

    std::vector<std::string> allcombases(std::vector<node*> nodes,
                                         std::vector<std::string> prefixes,
                                         std::int32_t length,
                                         std::vector<std::string> alphabet);
    back_result backmodel(state_counts& unchanged, state_counts& changed,
                          state_ratios& ratios, const std::vector<double>& bg);
    std::vector<double> getcoeff(std::vector<double> x);
    double foremodel(const state_counts& unchanged, const state_counts& changed,
                     const state_ratios& ratios);

    // Rebuilds gammatotal and gammabase from a background vector.
    void build_gamma_tables(const std::vector<double>& bg);
    // Highest index the gamma tables need for this tree.
    std::int32_t gamma_reach() const;

    // Column "a...": writes the whole report to `out` and returns 0. Any
    // other column (state digits 0-4, one per leaf): scores that column
    // and returns its foreground likelihood; throws std::invalid_argument
    // for a malformed column. Throws write_error when `out` fails.
    double get_owscore(std::string column, std::string flagstring,
                       std::vector<double> bg, std::ostream& out = std::cout);

private:
    std::ostream* messages_ = nullptr;
    void free_nodes();
    // Scores the column currently written into the leaves.
    void score_column(const std::vector<double>& bg, state_counts& unchanged,
                      state_counts& changed, state_ratios& ratios, double& back,
                      double& fore);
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
