// libFuzzer entry point: arbitrary bytes as tree text.
#include <cstddef>
#include <cstdint>

#include "tree_input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
    runzelk::fuzz::check_tree_input(data, size);
    return 0;
}
