// A tree file as zelkscore reads it: Newick text (blanks, line breaks and
// [...] comments allowed), or a phyloFit model (.mod), told apart by
// content. A model gives its TREE and may give its BACKGROUND: the
// background composition, one value for each of A, C, G and T, the
// equilibrium of the background model and the parameter vector of the
// Dirichlet prior of the foreground model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runzelk/errors.h"
#include "runzelk/ravezozo.h"

namespace runzelk {

// The background composition.
struct background {
    std::array<double, 4> values{};  // A, C, G, T

    double operator[](int state) const {
        return values[static_cast<std::size_t>(state)];
    }
    // The form the model's get_owscore takes.
    std::vector<double> as_vector() const {
        return {values[0], values[1], values[2], values[3]};
    }
};

// runZelk's four arguments, each read like C's strtod: leading blanks are
// skipped and the longest leading number is taken, so "1x" is 1 and "abc"
// is 0. Nothing is refused.
background background_from_words(const std::array<std::string, 4>& words);

// "A,C,G,T": four numbers separated by commas, as zelkscore's
// --background takes them. Each must be a whole finite number (blanks
// around it allowed); anything else throws background_error naming the
// value and its place.
background parse_background(const std::string& text);

// Newick text as it is written by hand and by tree programs: blanks and
// line breaks between its tokens, and comments in square brackets, all
// taken out, each character of `text` remembering where in the file it
// stood.
class newick_text {
public:
    // Reads `content`, whose first character is at `line` and `column`
    // (1-based) of its file. Throws tree_file_error for an unclosed
    // comment, a blank inside a name or a number, text after the tree's
    // closing ';' or text that does not begin with '('.
    newick_text(std::string_view content, std::uint64_t line = 1,
                std::uint64_t column = 1);

    const std::string& text() const { return text_; }
    // "line L, character C" of the file for a position in text(); the end
    // of the text is just after its last character.
    std::string where(std::size_t position) const;

private:
    struct piece {
        std::size_t position;  // in text_, where a run of characters begins
        std::uint64_t line, column;
    };
    void keep(char c, bool separated, std::uint64_t line, std::uint64_t column);

    std::string text_;
    std::vector<piece> pieces_;
    std::uint64_t end_line_ = 1, end_column_ = 1;
};

struct tree_model {
    explicit tree_model(newick_text text) : tree(std::move(text)) {}

    newick_text tree;
    bool phylofit = false;              // read from a phyloFit model
    std::optional<background> bg;       // the model's BACKGROUND
    std::string substitution;           // the model's SUBST_MOD, empty if none
    std::uint32_t rate_categories = 1;  // the model's NRATECATS

    // What of the model a score on its tree and background leaves aside
    // (a substitution model other than F81, rate categories), as one
    // sentence; empty when nothing is.
    std::string set_aside() const;
};

// The content of a tree file. It is a phyloFit model when its first word
// is a key such as "ALPHABET:" (upper-case letters and '_', then ':'):
// lines "KEY: value", the rate matrix's rows after RATE_MAT, and
// - ALPHABET: A C G T (anything else is refused),
// - ORDER: 0 (context-dependent models are refused),
// - BACKGROUND: four numbers, A C G T,
// - TREE: the Newick tree (required),
// each at most once; other keys are read past. Anything else is Newick
// text. Throws tree_file_error naming the line.
tree_model parse_tree_model(std::string_view content);

// Reads the file (at most 4 x longest_tree_word bytes) and parses it.
// Throws treefile_error (tree_file_error for refused content).
tree_model read_tree_model(const std::string& path);

// The model of a tree file's tree, built silently. Throws tree_file_error
// naming the line and character of the file for a tree that is not sound.
std::unique_ptr<ravezozo> build_model(const tree_model& file);

}  // namespace runzelk
