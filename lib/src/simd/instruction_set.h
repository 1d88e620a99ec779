// The instruction sets the engines' vector code is built for, which of
// them this processor runs, and the one a run uses: the widest it runs,
// unless capped (RUNZELK_SIMD in the programs).
//
// Every build does the same IEEE double operations on the same operands
// in the same order (never fused), so every build gives the same numbers;
// they differ in speed only. Each engine keeps the code of a build in a
// file of its own compiled for that set (`-mavx2`, ...): GCC's `target`
// attributes once turned vector code scalar here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runzelk {

enum class instruction_set {
    baseline,  // what every processor of the target runs (SSE2 on x86-64)
    avx2,      // four doubles to a vector instruction
    avx512,    // AVX-512 F, DQ and VL: what both engines' widest builds use
};

const char* name_of(instruction_set set);

// The set of that name (baseline, avx2, avx512), or nullopt.
std::optional<instruction_set> instruction_set_named(std::string_view name);

// The builds compiled into this library, baseline first.
std::vector<instruction_set> compiled_instruction_sets();

// Of those, the ones this processor runs, baseline first.
std::vector<instruction_set> runnable_instruction_sets();

// The widest of `runnable`, no wider than `cap` when given. Throws
// setting_error, naming `source`, when `runnable` does not hold the cap.
instruction_set choose_instruction_set(
    const std::vector<instruction_set>& runnable,
    std::optional<instruction_set> cap, const std::string& source);

// What the engines use: the widest this processor runs, no wider than
// the cap set last.
instruction_set chosen_instruction_set();

// Caps the choice for the rest of the process (nullopt: no cap), after
// checking it as choose_instruction_set does.
void cap_instruction_set(std::optional<instruction_set> cap,
                         const std::string& source);

}  // namespace runzelk
