// The phyloFit model (.mod) reader, and the choice between it and Newick.
#include "runzelk/tree_model.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace runzelk {
namespace {

// Reads a tree from either a phyloFit model or plain Newick text and builds the scoring model from
// it. The first key in the text decides the format: a known one sends the whole content through a
// line-by-line reader, anything else is taken as Newick. The reader splits each line into key and
// value, remembers the line of each key so that a repeat is refused, and gathers the values until
// the end, when the tree must be present. Errors carry a place in the file, which is why line
// numbers and columns travel with the text through the calls.
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// The pieces are views into the caller's text, so they may be used only while that text lives.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> found;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && blank(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !blank(text[i])) ++i;
        if (i > start) found.push_back(text.substr(start, i - start));
    }
    return found;
}

// The length of the key of "KEY:" at the start of `text`, 0 when there
// is none: upper-case letters and '_', the first a letter.
std::size_t key_length(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() &&
           ((text[n] >= 'A' && text[n] <= 'Z') || (n > 0 && text[n] == '_')))
        ++n;
    // The colon must follow the key directly: "TREE: x" gives 4, while "TREE" alone, "Tree:" and
    // "(A:0.1" give 0.
    return n > 0 && n < text.size() && text[n] == ':' ? n : 0;
}

// The whole of `word` as a finite number, read as strtod reads it (so
// that a .mod and --background with the same digits give the same value).
bool number(std::string_view word, double& value) {
    // strtod needs a terminated string, which a view does not promise, hence the copy.
    const std::string text(word);
    char* stop = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE would
    // refuse a good number.
    errno = 0;
    value = std::strtod(text.c_str(), &stop);
    return !text.empty() && stop == text.c_str() + text.size() &&
           errno != ERANGE && std::isfinite(value);
}

std::string joined(const std::vector<std::string_view>& list) {
    std::string text;
    for (std::string_view w : list)
        text += (text.empty() ? "" : " ") + std::string(w);
    return text;
}

class model_reader {
public:
    // Keeps only a view of the content, which must outlive the reader.
    explicit model_reader(std::string_view content) : content_(content) {}
    tree_model read();

private:
    void line(std::string_view text, std::size_t lead, std::uint64_t number);
    void value(std::string_view key, std::string_view rest,
               std::uint64_t number, std::size_t rest_column);
    [[noreturn]] void fail(std::uint64_t number,
                           const std::string& what) const {
        throw tree_file_error("line " + std::to_string(number), what);
    }

    std::string_view content_;
    // The transparent comparison lets find take a string_view without making a string.
    std::map<std::string, std::uint64_t, std::less<>> seen_;  // key -> line
    bool in_matrix_ = false;           // the lines after RATE_MAT
    std::optional<newick_text> tree_;  // TREE
    std::optional<background> bg_;     // BACKGROUND
    std::string substitution_;         // SUBST_MOD
    // Stays 1 without an NRATECATS line, so set_aside then reports no categories.
    std::uint32_t rate_categories_ = 1;
};

tree_model model_reader::read() {
    std::uint64_t number = 0;
    std::size_t start = 0;
    while (start < content_.size()) {
        std::size_t end = content_.find('\n', start);
        if (end == std::string_view::npos) end = content_.size();
        ++number;
        std::string_view text = content_.substr(start, end - start);
        std::size_t lead = 0;
        while (lead < text.size() && blank(text[lead])) ++lead;
        text.remove_prefix(lead);
        while (!text.empty() && blank(text.back())) text.remove_suffix(1);
        // The number of stripped blanks goes along so that columns can still be counted from the
        // start of the original line.
        if (!text.empty()) line(text, lead, number);
        start = end + 1;
    }
    // By now number is that of the last line, or 0 for empty content.
    if (!tree_) fail(number, "the model has no TREE: line");
    // Moves the tree out, so read can be called only once on a reader.
    tree_model model(std::move(*tree_));
    model.phylofit = true;
    model.bg = bg_;
    model.substitution = substitution_;
    model.rate_categories = rate_categories_;
    return model;
}

// One line that is not blank; `lead` blanks before it.
void model_reader::line(std::string_view text, std::size_t lead,
                        std::uint64_t number) {
    const std::size_t key = key_length(text);
    if (key == 0) {
        double unused = 0.0;
        // Starting from in_matrix_ makes a row of numbers acceptable only below RATE_MAT;
        // elsewhere even a fully numeric line is refused.
        bool numbers = in_matrix_;
        for (std::string_view w : words(text))
            numbers = numbers && ::runzelk::number(w, unused);
        if (numbers) return;  // a row of the rate matrix
        fail(number, "expected a line 'KEY: value' of a phyloFit model" +
                         std::string(in_matrix_ ? " or a row of numbers of "
                                                  "its RATE_MAT"
                                                : ""));
    }
    const std::string_view name = text.substr(0, key);
    const auto earlier = seen_.find(name);
    if (earlier != seen_.end())
        fail(number, "a second " + std::string(name) +
                         ": line (the first is "
                         "line " +
                         std::to_string(earlier->second) + ")");
    seen_.emplace(std::string(name), number);
    // Any other key ends the matrix, so numeric rows after it are errors again.
    in_matrix_ = name == "RATE_MAT";
    // The column is 1-based and names the character after the colon: for "TREE:" with no lead, 0 +
    // 4 + 2 = 6.
    value(name, text.substr(key + 1), number, lead + key + 2);
}

void model_reader::value(std::string_view key, std::string_view rest,
                         std::uint64_t number, std::size_t rest_column) {
    // A key without a branch below, such as TRAINING_LNL or RATE_MAT, is accepted and its value
    // ignored.
    const std::vector<std::string_view> list = words(rest);
    if (key == "ALPHABET") {
        if (joined(list) != "A C G T")
            fail(number, "ALPHABET is '" + joined(list) +
                             "': only the nucleotide alphabet A C G T can "
                             "be scored");
    } else if (key == "ORDER") {
        if (joined(list) != "0")
            fail(number, "ORDER is '" + joined(list) +
                             "': only models of single sites (ORDER: 0) can "
                             "be scored");
    } else if (key == "SUBST_MOD") {
        if (list.size() != 1) fail(number, "SUBST_MOD needs one name");
        substitution_ = std::string(list[0]);
    } else if (key == "NRATECATS") {
        double n = 0.0;
        if (list.size() != 1 || !::runzelk::number(list[0], n) || n < 1 ||
            n != std::floor(n) || n > 1e6)
            fail(number, "NRATECATS is '" + joined(list) +
                             "': expected a whole number of categories");
        // The checks above bound n to whole numbers from 1 to 1e6, so the cast loses nothing:
        // "4.0" gives 4, "2.5" was refused.
        rate_categories_ = static_cast<std::uint32_t>(n);
    } else if (key == "BACKGROUND") {
        background bg;
        if (list.size() != 4)
            fail(number, "BACKGROUND has " + std::to_string(list.size()) +
                             " values; expected four, A C G T");
        for (std::size_t k = 0; k < 4; ++k)
            if (!::runzelk::number(list[k], bg.values[k]))
                fail(number, "BACKGROUND value " + std::to_string(k + 1) +
                                 " is '" + std::string(list[k]) +
                                 "', not a number");
        bg_ = bg;
    } else if (key == "TREE") {
        // Passes rest with its leading blanks, not the split words, because rest_column is the
        // column of its first character.
        tree_.emplace(rest, number, rest_column);
    }
}

// Whether the text begins with a key that phyloFit writes (ALPHABET
// first, but any of them will do).
bool model_begins(std::string_view text) {
    const std::size_t key = key_length(text);
    if (key == 0) return false;
    // Whole keys are compared, so a longer word that merely starts with a known key does not
    // count.
    for (const char* known :
         {"ALPHABET", "ORDER", "SUBST_MOD", "NRATECATS", "ALPHA",
          "TRAINING_LNL", "BACKGROUND", "RATE_MAT", "TREE"})
        if (text.substr(0, key) == known) return true;
    return false;
}

}  // namespace

// Empty when nothing is ignored. With REV and 4 categories the middle part reads "its substitution
// model REV and its 4 rate categories".
std::string tree_model::set_aside() const {
    std::string what;
    if (!substitution.empty() && substitution != "F81")
        what = "its substitution model " + substitution;
    if (rate_categories > 1)
        what += (what.empty() ? "its " : " and its ") +
                std::to_string(rate_categories) + " rate categories";
    if (what.empty()) return what;
    return "the model's tree and background are scored with zelkscore's "
           "F81-style model; " +
           what + " set aside";
}

tree_model parse_tree_model(std::string_view content) {
    std::size_t first = 0;
    while (first < content.size() &&
           (blank(content[first]) || content[first] == '\n'))
        ++first;
    // The leading blanks are skipped only for this test; both readers get the full content, so
    // that places in it still count from its start.
    if (model_begins(content.substr(first)))
        return model_reader(content).read();
    return tree_model(newick_text(content));
}

std::unique_ptr<ravezozo> build_model(const tree_model& file) {
    try {
        // The null stream keeps the model's progress messages quiet.
        return std::make_unique<ravezozo>(file.tree.text(), nullptr);
    } catch (const tree_error& e) {
        // The position is an offset into the tree text alone; where turns it into a place in the
        // file for the message.
        throw tree_file_error(file.tree.where(e.position()), e.what());
    }
}

}  // namespace runzelk
