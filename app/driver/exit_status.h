// The exit statuses both programs share.
#pragma once

namespace runzelk {

constexpr int exit_usage = 1;   // the command line does not say what to run
constexpr int exit_input = 2;   // input or a setting refused
constexpr int exit_output = 3;  // the output could not be written
constexpr int exit_memory = 4;  // out of memory, or a thread cannot start

}  // namespace runzelk
