// What both programs say about themselves: their error lines and their
// version line.
#pragma once

#include <iostream>
#include <string>

#include "driver/error_line.h"
#include "runzelk/runzelk.h"

namespace runzelk {

// A program's lines on standard error, "<program>: <message>", each one
// line. Called as fail(status, message) it writes a failure and returns
// the exit status, for main to return:
//   const program_failure fail{"runZelk"};
//   return fail(exit_input, "...");
struct program_failure {
    const char* program;

    void say(const std::string& message) const {
        std::cerr << program << ": " << one_line(message) << std::endl;
    }
    int operator()(int status, const std::string& message) const {
        say(message);
        return status;
    }
};

// "<program> <version>", the library's version ("unknown" in a build
// without one).
inline std::string version_line(const std::string& program) {
    return program + " " + version();
}

}  // namespace runzelk
