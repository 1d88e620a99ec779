// Errors that runZelk and zelkscore report to their user: every error type
// of the library.
#pragma once

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

namespace runzelk {

// The message with its control characters written out (\n, \r, \t,
// otherwise \xNN, NUL bytes too): a setting's value, a file's name or a
// name read from a file may hold any byte, and an error must stay one
// whole line on standard error.
inline std::string one_line(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            line += escaped;
        } else {
            line += c;
        }
    }
    return line;
}

// The tree file could not be opened or read, or holds a word too long to
// be a tree; what() says which.
class treefile_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The tree file was read but its content is refused. where() is "line L"
// or "line L, character C" of the file; what() says what is wrong there.
class tree_file_error : public treefile_error {
public:
    tree_file_error(std::string where, const std::string& what)
        : treefile_error(what), where_(std::move(where)) {}
    const std::string& where() const { return where_; }

private:
    std::string where_;
};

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

// The system could not give a run what it needs: a thread that cannot
// start.
class resource_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Background values that the chosen engine cannot work with.
class background_error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Input that cannot be scored: a bad alignment, map file or setting.
// what() names the file and line where there is one.
// The message is kept whole, escaped as one_line: what() is read as a C
// string, which a NUL byte would cut.
class input_error : public std::runtime_error {
public:
    explicit input_error(const std::string& what)
        : std::runtime_error(one_line(what)) {}
};

// No background was given and the tree file has none: an error of the
// command line rather than of the input.
class background_missing : public input_error {
public:
    using input_error::input_error;
};

// An input file that could not be opened or read at all (not one whose
// text is refused); what() names it.
class file_error : public input_error {
public:
    using input_error::input_error;
};

// Input that cannot be read as an alignment. `where` names the file and
// line ("chr1.maf.gz, line 12"); what() says what is wrong there.
// `unreadable`: the file could not be opened or read at all, as opposed
// to text that is refused.
class alignment_error : public std::runtime_error {
public:
    alignment_error(std::string where, const std::string& what,
                    bool unreadable = false)
        : std::runtime_error(one_line(what)),
          where_(one_line(where)),
          unreadable_(unreadable) {}
    const std::string& where() const { return where_; }
    bool unreadable() const { return unreadable_; }

private:
    std::string where_;
    bool unreadable_;
};

// Region text that does not name a stretch of a chromosome.
class region_error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A setting with a value the tool does not accept; what() says which and
// what it accepts.
class setting_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace runzelk
