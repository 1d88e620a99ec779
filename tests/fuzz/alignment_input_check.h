// One arbitrary input read as an alignment file, as zelkscore reads it
// and as --check does. Shared by the libFuzzer target and the replay test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace runzelk::fuzz {

// Refusals (alignment_error) are fine outcomes; a block that breaks the
// readers' promises, or any other exception, prints what and aborts.
void check_alignment_input(const std::uint8_t* data, std::size_t size);

}  // namespace runzelk::fuzz
