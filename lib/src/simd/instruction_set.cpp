/*
 * Finds which builds of the vector code can run here and settles on one. The compiled sets are
 * filtered by what the processor reports, and as the order of every_set is kept throughout, the
 * last one left is the widest. A cap is checked when it is set, then held in one atomic for the
 * whole process, which chosen_instruction_set reads on each call.
 */
#include "simd/instruction_set.h"

#include <algorithm>
#include <atomic>

#include "runzelk/errors.h"

namespace runzelk {

namespace {

// Must keep the order of the enumerators: cap_instruction_set stores an enumerator's value, and
// chosen_instruction_set uses it as an index here.
constexpr instruction_set every_set[] = {
    instruction_set::baseline, instruction_set::avx2, instruction_set::avx512};

bool processor_runs(instruction_set set) {
#if RUNZELK_X86_BUILDS
    // Needed in case this is called before static constructors have run; repeating it does no
    // harm.
    __builtin_cpu_init();
    switch (set) {
        case instruction_set::baseline:
            return true;
        case instruction_set::avx2:
            return __builtin_cpu_supports("avx2");
        case instruction_set::avx512:
            return __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512dq") &&
                   __builtin_cpu_supports("avx512vl");
    }
    return false;
#else
    return set == instruction_set::baseline;
#endif
}

std::string names(const std::vector<instruction_set>& sets) {
    std::string text;
    for (instruction_set s : sets) {
        if (!text.empty()) text += ", ";
        text += name_of(s);
    }
    return text;
}

// -1: no cap; else the capping set's place in every_set.
std::atomic<int> cap_index{-1};

}  // namespace

const char* name_of(instruction_set set) {
    switch (set) {
        case instruction_set::baseline:
            return "baseline";
        case instruction_set::avx2:
            return "avx2";
        case instruction_set::avx512:
            return "avx512";
    }
    return "baseline";
}

std::optional<instruction_set> instruction_set_named(std::string_view name) {
    for (instruction_set s : every_set)
        if (name == name_of(s)) return s;
    return std::nullopt;
}

std::vector<instruction_set> compiled_instruction_sets() {
#if RUNZELK_X86_BUILDS
    return {std::begin(every_set), std::end(every_set)};
#else
    return {instruction_set::baseline};
#endif
}

std::vector<instruction_set> runnable_instruction_sets() {
    std::vector<instruction_set> sets;
    for (instruction_set s : compiled_instruction_sets())
        if (processor_runs(s)) sets.push_back(s);
    return sets;
}

instruction_set choose_instruction_set(
    const std::vector<instruction_set>& runnable,
    std::optional<instruction_set> cap, const std::string& source) {
    // back() needs a list that is not empty; runnable_instruction_sets meets this, as baseline
    // always passes.
    if (!cap) return runnable.back();
    if (std::find(runnable.begin(), runnable.end(), *cap) == runnable.end())
        throw setting_error(source + " '" + name_of(*cap) +
                            "': this processor and build run only " +
                            names(runnable));
    return *cap;
}

instruction_set chosen_instruction_set() {
    const std::vector<instruction_set> runnable = runnable_instruction_sets();
    const int cap = cap_index.load();
    if (cap < 0) return runnable.back();
    return choose_instruction_set(runnable, every_set[cap], "the cap");
}

void cap_instruction_set(std::optional<instruction_set> cap,
                         const std::string& source) {
    // Called for its exception alone: a refused cap throws before the store, so the earlier cap
    // stays in force.
    if (cap) choose_instruction_set(runnable_instruction_sets(), cap, source);
    cap_index = cap ? static_cast<int>(*cap) : -1;
}

}  // namespace runzelk
