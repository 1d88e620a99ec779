// The instruction sets that the enumerate engine's vector code is built
// for. Every build does the same IEEE double operations on the same
// operands in the same order (never fused), so every build writes the same
// report; they differ in speed only.
#pragma once

#include <vector>

namespace runzelk {

enum class instruction_set {
    widest,    // the widest of the others that the processor runs
    baseline,  // x86-64 as every such processor runs it (or any other target)
    avx2,      // four doubles to a vector instruction
    avx512,    // the same, each tally's factors picked by one permute
};

// The instruction sets (other than widest) that this processor runs,
// baseline first.
std::vector<instruction_set> runnable_instruction_sets();

// What widest stands for on this processor.
instruction_set widest_instruction_set();

}  // namespace runzelk
