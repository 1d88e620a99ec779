// A tree file as zelkscore reads it: Newick text (blanks, line breaks and
// [...] comments allowed), or a phyloFit model (.mod), told apart by
// content. A model gives its TREE and may give its BACKGROUND.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runzelk/background.h"
#include "runzelk/errors.h"

namespace runzelk {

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

}  // namespace runzelk
