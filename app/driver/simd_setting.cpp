/*
 * Applies the instruction set cap and reports the result, with one flag remembering that a cap was
 * set.
 */
#include "driver/simd_setting.h"

#include <optional>

#include "runzelk/errors.h"
#include "simd/instruction_set.h"

namespace runzelk {

namespace {

// Written without a lock, so the cap belongs in start-up, before other threads.
bool capped = false;

}  // namespace

void apply_simd_setting(const char* value) {
    if (value == nullptr) return;
    const std::optional<instruction_set> cap = instruction_set_named(value);
    if (!cap)
        throw setting_error(std::string("RUNZELK_SIMD is '") + value +
                            "': expected baseline, avx2 or avx512");
    cap_instruction_set(cap, "RUNZELK_SIMD");
    // Set last, so a refused value leaves the flag false and the version text does not credit
    // RUNZELK_SIMD.
    capped = true;
}

std::string simd_version_lines() {
    std::string built;
    for (instruction_set s : compiled_instruction_sets())
        built += std::string(built.empty() ? "" : " ") + name_of(s);
    return "instruction sets built in: " + built +
           "\ninstruction set used here: " + name_of(chosen_instruction_set()) +
           (capped ? " (RUNZELK_SIMD)" : " (the widest this processor runs)") +
           "\n";
}

}  // namespace runzelk
