// What a failed scoring run says: zelkscore's one-line message for each
// error the library throws, and the exit status it ends with. The Python
// module raises the same messages.
#pragma once

#include <exception>
#include <string>

namespace runzelk {

enum class failure_kind {
    input,   // input or a setting refused
    file,    // an input file (the tree, an alignment) unreadable
    output,  // the output could not be written
    memory,  // out of memory
};

struct scoring_failure {
    failure_kind kind = failure_kind::input;
    int status = 0;       // the exit status
    std::string message;  // one line, without the program's name
};

// `error` holds an exception from the library; `tree` names the tree in
// the messages ("tree file 'PATH'").
scoring_failure describe_failure(const std::exception_ptr& error,
                                 const std::string& tree);

}  // namespace runzelk
