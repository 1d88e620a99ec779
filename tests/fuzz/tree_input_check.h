// One arbitrary input run through everything the tool does with a tree
// text: reading, the model check and, for trees small enough to score in a
// few milliseconds, scoring by the reference and by every engine. Shared
// by the libFuzzer target and by the replay test that runs the kept corpus
// in every build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace runzelk::fuzz {

// Refused tree text and refused patterns are fine outcomes; anything else
// that goes wrong (an unexpected exception, an unsound model, a report
// that contradicts itself) prints what and aborts.
void check_tree_input(const std::uint8_t* data, std::size_t size);

}  // namespace runzelk::fuzz
