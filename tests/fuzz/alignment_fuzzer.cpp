// libFuzzer entry point: arbitrary bytes as an alignment file.
#include <cstddef>
#include <cstdint>

#include "alignment_input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
    runzelk::fuzz::check_alignment_input(data, size);
    return 0;
}
