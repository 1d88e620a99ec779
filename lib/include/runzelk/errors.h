// Errors that runZelk reports to its user.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace runzelk {

// Tree text that does not describe a sound tree. `position` is the 0-based
// index in the tree text of the character the problem was found at.
class tree_error : public std::runtime_error {
public:
    tree_error(std::size_t position, const std::string& what)
        : std::runtime_error(what), position_(position) {}
    std::size_t position() const { return position_; }

private:
    std::size_t position_;
};

// A tree whose columns (5 per leaf) or whose assignments of one column (4
// per ancestor) are too many for the scorer's 64-bit counters.
class count_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The report could not be written.
class write_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Background values that the chosen engine cannot work with.
class background_error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

}  // namespace runzelk
