// The settings a run takes from its environment.
#pragma once

#include <stdexcept>
#include <string>

#include "runzelk/engine_choice.h"
#include "runzelk/report_writer.h"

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
    report_shard shard;
};

// RUNZELK_THREADS: unset means 1, "0" one per available core, otherwise a
// whole number from 1 to max_threads.
unsigned parsethreads(const char* text);
// RUNZELK_ENGINE: unset means the default engine; otherwise one of the
// names of engines().
engine_choice parseengine(const char* text);

// A shard K/N: two whole numbers with 1 <= K <= N, nothing else. `name`
// (the variable or option it came from) starts the message of a refusal.
report_shard parseshard(const std::string& name, const std::string& text);

// All three, from the values of RUNZELK_ENGINE, RUNZELK_THREADS and
// RUNZELK_SHARD (null when unset; an unset shard is the whole report).
run_settings readsettings(const char* engine, const char* threads,
                          const char* shard = nullptr);

// The processors this process may run on, at least 1.
unsigned availablecores();

}  // namespace runzelk
