// Reading the tree text from a tree file.
#pragma once

#include <stdexcept>
#include <string>

namespace runzelk {

// The file could not be opened or read; what() is the system's reason.
class treefile_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The tree text of a file is its last white-space-separated word (the
// empty text when it has none), so that a file may carry other words, a
// header say, before the tree.
std::string lastword(const std::string& content);

// Reads the whole file and returns its last word. Throws treefile_error.
std::string readtreefile(const std::string& path);

}  // namespace runzelk
