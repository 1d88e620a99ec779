/*
 * Gets tree text from disk and reduces it to compact Newick text whose characters can be traced
 * back to their line and column. One route streams a file and keeps only its last word; the other
 * loads the whole file under a size cap and passes it to parse_tree_model. Both draw on the same
 * piecewise reader, so a word may be split between two pieces. The Newick constructor drops blanks
 * and comments and notes a new starting place after each gap, and a later lookup turns a position
 * in the compact text into a place in the file.
 */
#include "runzelk/ravezozo.h"
#include "runzelk/tree_model.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace runzelk {

namespace {

// Counts '\n' as blank, unlike the model reader's test, and accepts more than the C library
// function of the same name, which in the default locale takes only space and tab.
bool isblank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
           c == '\v';
}

// Takes a file's bytes piece by piece and keeps only its last complete
// word and the word being read, so that memory follows the longest word,
// not the file.
class last_word_scanner {
public:
    // A word cut by the end of a piece stays in current_ and grows on the next call. "ab" followed
    // by "c d" leaves last_ as "abc", current_ as "d" and a count of 2.
    void take(const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (isblank(bytes[i])) {
                if (!current_.empty()) {
                    // Swapping hands the finished word over without a copy and lets both strings
                    // reuse their storage.
                    last_.swap(current_);
                    current_.clear();
                }
                continue;
            }
            // Counted at a word's first byte, so a word carried over from the previous piece is
            // not counted twice.
            if (current_.empty()) ++words_;
            std::size_t end = i;
            while (end < count && !isblank(bytes[end])) ++end;
            // Tested before the append, so current_ stays within the limit. An overlong word is
            // refused wherever it stands, not only as the last one.
            if (current_.size() + (end - i) > longest_tree_word)
                throw treefile_error(
                    "a word of the file is longer than " +
                    std::to_string(longest_tree_word) +
                    " bytes, longer than any tree that can be scored");
            current_.append(bytes + i, end - i);
            // The loop's own ++i then lands on the blank that ended the word, or on `count`.
            i = end - 1;
        }
    }
    // A word that runs to the end of the file has no blank after it to move it into last_, so it
    // is taken from current_. Content without words gives an empty string.
    std::string finish() { return current_.empty() ? last_ : current_; }
    std::uint64_t words() const { return words_; }

private:
    std::uint64_t words_ = 0;
    std::string last_;
    std::string current_;
};

}  // namespace

std::string last_word(const std::string& content) {
    last_word_scanner scanner;
    scanner.take(content.data(), content.size());
    return scanner.finish();
}

namespace {

// Hands the file's bytes to `take` piece by piece. Throws treefile_error.
template <typename Take>
void read_pieces(const std::string& path, Take take) {
    errno = 0;
    // The deleter closes the file on every way out, including when `take` throws on an overlong
    // word or file.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw treefile_error(std::strerror(errno));
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    std::size_t got;
    while ((got = std::fread(buffer.get(), 1, 1 << 16, file.get())) > 0)
        take(buffer.get(), got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells a failed read
    // from a complete one.
    if (std::ferror(file.get())) throw treefile_error(std::strerror(errno));
}

}  // namespace

// `words` may be null when the count is not wanted, and it is written only after the whole file
// has been read.
std::string read_tree_file(const std::string& path, std::uint64_t* words) {
    last_word_scanner scanner;
    read_pieces(path, [&scanner](const char* bytes, std::size_t count) {
        scanner.take(bytes, count);
    });
    if (words != nullptr) *words = scanner.words();
    return scanner.finish();
}

tree_model read_tree_model(const std::string& path) {
    // The cap covers the raw file, with its comments, blanks and other model lines. The tree
    // itself is held to longest_tree_word when keep() adds its characters.
    constexpr std::size_t most = 4 * longest_tree_word;
    std::string content;
    read_pieces(path, [&content](const char* bytes, std::size_t count) {
        if (content.size() + count > most)
            throw treefile_error("the file is longer than " +
                                 std::to_string(most) +
                                 " bytes, longer than any tree file that "
                                 "can be scored");
        content.append(bytes, count);
    });
    return parse_tree_model(content);
}

namespace {

// The characters that end a Newick name or number.
bool newick_mark(char c) {
    return c == '(' || c == ')' || c == ',' || c == ':' || c == ';';
}

std::string place(std::uint64_t line, std::uint64_t column) {
    return "line " + std::to_string(line) + ", character " +
           std::to_string(column);
}

}  // namespace

// `line` and `column` give the place of the content's first character and move along with the
// loop, so text from the middle of a model file still reports places in that file.
newick_text::newick_text(std::string_view content, std::uint64_t line,
                         std::uint64_t column) {
    bool separated = false;  // a blank or a comment since the last kept
    bool ended = false;      // the tree's ';' was kept
    for (std::size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\n') {
            ++line;
            column = 1;
            separated = true;
            continue;
        }
        if (isblank(c)) {
            ++column;
            separated = true;
            continue;
        }
        if (c == '[') {  // a comment, to its ']'
            // Saved because both counters move on through the comment, and an unclosed one is
            // reported where it opens.
            const std::uint64_t open_line = line, open_column = column;
            // Comments do not nest: the first ']' ends one. The loop stops on that ']', and the
            // outer ++i passes it.
            for (++i, ++column; i < content.size() && content[i] != ']'; ++i)
                if (content[i] == '\n') {
                    ++line;
                    column = 1;
                } else {
                    ++column;
                }
            if (i == content.size())
                throw tree_file_error(place(open_line, open_column),
                                      "the comment '[' is never closed by "
                                      "']'");
            ++column;
            separated = true;
            continue;
        }
        // Comes after the blank and comment branches, so both may still follow the ';'.
        if (ended)
            throw tree_file_error(place(line, column),
                                  "text after the tree's closing ';' (a "
                                  "tree file holds one tree)");
        if (c == ']')
            throw tree_file_error(place(line, column), "']' closes no comment");
        keep(c, separated, line, column);
        separated = false;
        ended = c == ';';
        ++column;
    }
    // The place just past the content, which where() gives for positions at or beyond the end of
    // the text.
    end_line_ = line;
    end_column_ = column;
}

void newick_text::keep(char c, bool separated, std::uint64_t line,
                       std::uint64_t column) {
    if (text_.empty() && c != '(')
        throw tree_file_error(
            place(line, column),
            "the file begins with '" + std::string(1, c) +
                "': expected a Newick tree, which begins with '(' such as "
                "(A:0.1,B:0.2);, or a phyloFit model, which begins with a "
                "line such as 'ALPHABET: A C G T'");
    // A gap is harmless beside a mark, as in "A :0.1", but between two other characters it would
    // fuse them: "Homo sapiens" would become one name. A comment counts as a gap too, so "A[x]B"
    // is refused.
    if (separated && !text_.empty() && !newick_mark(text_.back()) &&
        !newick_mark(c))
        throw tree_file_error(place(line, column),
                              "a blank inside a name or a branch length; "
                              "names are written without blanks "
                              "(Homo_sapiens, not Homo sapiens)");
    if (text_.size() >= longest_tree_word)
        throw tree_file_error(place(line, column),
                              "the tree is longer than " +
                                  std::to_string(longest_tree_word) +
                                  " bytes, longer than any tree that can "
                                  "be scored");
    // Within a piece the characters stand side by side on one line, so its starting place is
    // enough to work out the rest.
    if (separated || text_.empty())
        pieces_.push_back(piece{text_.size(), line, column});
    text_ += c;
}

std::string newick_text::where(std::size_t position) const {
    if (position >= text_.size() || pieces_.empty())
        return place(end_line_, end_column_);
    // The last piece that begins at or before the position (the first
    // begins at 0).
    const piece& p =
        *(std::upper_bound(
              pieces_.begin(), pieces_.end(), position,
              [](std::size_t at, const piece& q) { return at < q.position; }) -
          1);
    return place(p.line, p.column + (position - p.position));
}

}  // namespace runzelk
