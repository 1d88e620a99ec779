// The settings a run takes from its environment.
#pragma once

#include <stdexcept>

#include "runzelk/engine_choice.h"

namespace runzelk {

// A setting with a value the tool does not accept; what() says which and
// what it accepts.
class setting_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// More threads than this are refused rather than attempted.
constexpr unsigned max_threads = 1024;

struct run_settings {
    engine_choice engine;
    unsigned threads = 1;
};

// RUNZELK_THREADS: unset means 1, "0" one per available core, otherwise a
// whole number from 1 to max_threads.
unsigned parsethreads(const char* text);
// RUNZELK_ENGINE: unset means the default engine; otherwise one of the
// names of engines().
engine_choice parseengine(const char* text);

// Both, from the values of the two variables (null when unset).
run_settings readsettings(const char* engine, const char* threads);

// The processors this process may run on, at least 1.
unsigned availablecores();

}  // namespace runzelk
