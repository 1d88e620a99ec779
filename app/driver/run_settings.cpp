/*
 * Turns environment text into the settings of a run and refuses a bad value with a setting_error
 * that quotes it and says what was expected. read_settings asks the lookup function for each
 * variable and hands the text to one parser per setting. The parsers keep no state between calls,
 * so zelkscore can call parse_threads and parse_shard on their own.
 */
#include "driver/run_settings.h"

#include <cstdint>
#include <string>

namespace runzelk {

unsigned parse_threads(const char* text) {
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
        // Tested after each digit, so a long run of digits is refused before count can overflow.
        // Leading zeros are harmless: "004" gives 4.
        if (count > max_threads)
            refuse("at most " + std::to_string(max_threads) +
                   " threads (0 for one per available core)");
    }
    return count == 0 ? available_cores() : static_cast<unsigned>(count);
}

engine_choice parse_engine(const char* text) {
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

namespace {

// The whole number in text[from, to), or false when it is empty, holds
// anything but digits or does not fit 64 bits.
bool whole_number(const std::string& text, std::size_t from, std::size_t to,
                  std::uint64_t& value) {
    // An empty range is refused here, which is how "/4" and "3/" fail in parse_shard.
    if (from >= to) return false;
    value = 0;
    for (std::size_t i = from; i < to; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value never wraps: 18446744073709551615 passes, while a
        // last digit of 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

}  // namespace

report_shard parse_shard(const std::string& name, const std::string& text) {
    const std::size_t slash = text.find('/');
    report_shard shard;
    // The missing slash is tested first, since the ranges after it rely on slash. In "2/3/4" the
    // second range is "3/4", which whole_number refuses.
    if (slash == std::string::npos ||
        !whole_number(text, 0, slash, shard.part) ||
        !whole_number(text, slash + 1, text.size(), shard.parts) ||
        shard.part < 1 || shard.part > shard.parts)
        throw setting_error(name + " is '" + text +
                            "': expected K/N, two whole numbers with "
                            "1 <= K <= N (shard K of N)");
    return shard;
}

bool parse_progress(const char* text) {
    return text == nullptr || std::string(text) != "0";
}

run_settings read_settings(const environment& lookup) {
    run_settings settings;
    settings.engine = parse_engine(lookup("RUNZELK_ENGINE"));
    settings.threads = parse_threads(lookup("RUNZELK_THREADS"));
    if (const char* shard = lookup("RUNZELK_SHARD"))
        settings.shard = parse_shard("RUNZELK_SHARD", shard);
    settings.progress = parse_progress(lookup("RUNZELK_PROGRESS"));
    return settings;
}

}  // namespace runzelk
