// Reading the tree text from a tree file.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace runzelk {

// The file could not be opened or read, or holds a word too long to be a
// tree; what() says which.
class treefile_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
// Throws treefile_error.
std::string read_tree_file(const std::string& path);

}  // namespace runzelk
