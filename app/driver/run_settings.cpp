#include "driver/run_settings.h"

#include <sched.h>

#include <string>
#include <thread>

namespace runzelk {

unsigned availablecores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? reported : 1;
}

unsigned parsethreads(const char* text) {
    if (text == nullptr) return 1;
    const std::string value = text;
    auto refuse = [&](const std::string& why) {
        throw setting_error("RUNZELK_THREADS is '" + value + "': " + why);
    };
    const char* expected =
        "expected a whole number of threads (0 for one per available core)";
    if (value.empty()) refuse(expected);
    unsigned long long count = 0;
    for (char c : value) {
        if (c < '0' || c > '9') refuse(expected);
        count = count * 10 + static_cast<unsigned>(c - '0');
        if (count > max_threads)
            refuse("at most " + std::to_string(max_threads) +
                   " threads (0 for one per available core)");
    }
    return count == 0 ? availablecores() : static_cast<unsigned>(count);
}

engine_choice parseengine(const char* text) {
    const std::vector<engine_choice>& all = engines();
    if (text == nullptr) return all.front();
    std::string names;
    for (const engine_choice& e : all) {
        if (e.name == text) return e;
        names += (names.empty() ? "" : ", ") + e.name;
    }
    throw setting_error("RUNZELK_ENGINE is '" + std::string(text) +
                        "': expected one of " + names);
}

run_settings readsettings(const char* engine, const char* threads) {
    run_settings settings;
    settings.engine = parseengine(engine);
    settings.threads = parsethreads(threads);
    return settings;
}

}  // namespace runzelk
