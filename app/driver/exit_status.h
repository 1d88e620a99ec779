// The exit statuses both programs share.
#pragma once

#include "runzelk/alignments.h"

namespace runzelk {

constexpr int exit_usage = 1;   // the command line does not say what to run
constexpr int exit_input = 2;   // input or a setting refused
constexpr int exit_output = 3;  // the output could not be written
constexpr int exit_memory = 4;  // out of memory, or a thread cannot start

// The status a scoring failure (describe_failure) ends with.
constexpr int exit_status(failure_kind kind) {
    if (kind == failure_kind::output) return exit_output;
    if (kind == failure_kind::memory) return exit_memory;
    return exit_input;
}

}  // namespace runzelk
