// The settings a run takes from its environment (max_threads and
// available_cores are the library's, runzelk/alignments.h).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "runzelk/alignments.h"
#include "runzelk/errors.h"
#include "engines/engine_choice.h"
#include "report/report_writer.h"

namespace runzelk {

struct run_settings {
    engine_choice engine;
    unsigned threads = 1;
    report_shard shard;
    bool progress = true;  // whether a progress line may be drawn at all
};

// RUNZELK_THREADS: unset means 1, "0" one per available core, otherwise a
// whole number from 1 to max_threads.
unsigned parse_threads(const char* text);
// RUNZELK_ENGINE: unset means the default engine; otherwise one of the
// names of engines().
engine_choice parse_engine(const char* text);

// A shard K/N: two whole numbers with 1 <= K <= N, nothing else. `name`
// (the variable or option it came from) starts the message of a refusal.
report_shard parse_shard(const std::string& name, const std::string& text);

// RUNZELK_PROGRESS: only "0" turns the progress line off.
bool parse_progress(const char* text);

// The value of an environment variable, null when it is unset.
using environment = std::function<const char*(const char* name)>;

// Every setting of a run, each from its variable: RUNZELK_ENGINE,
// RUNZELK_THREADS, RUNZELK_SHARD (unset: the whole report) and
// RUNZELK_PROGRESS. The driver passes std::getenv.
run_settings read_settings(const environment& lookup);

}  // namespace runzelk
