// RUNZELK_SIMD, the cap on the engines' instruction set, and what
// --version says of the instruction sets.
#pragma once

#include <string>

namespace runzelk {

// Caps the instruction set at `value` (baseline, avx2 or avx512; null:
// no cap). Throws setting_error for another value, or for one that this
// processor or build does not run.
void apply_simd_setting(const char* value);

// Two lines for --version: the builds compiled in, and the one a run
// uses here (after RUNZELK_SIMD).
std::string simd_version_lines();

}  // namespace runzelk
