// Runs every file under the given files or folders through the fuzzer's
// check, so that the kept corpus and every input that once crashed are
// tested by every build, with or without libFuzzer. The tree input's
// check, or with --alignment first the alignment input's.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "alignment_input_check.h"
#include "tree_input_check.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    int first = 1;
    auto check = runzelk::fuzz::check_tree_input;
    if (argc > 1 && std::string(argv[1]) == "--alignment") {
        check = runzelk::fuzz::check_alignment_input;
        first = 2;
    }
    for (int k = first; k < argc; ++k) {
        const fs::path given = argv[k];
        if (fs::is_directory(given)) {
            for (const auto& entry : fs::recursive_directory_iterator(given))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else {
            inputs.push_back(given);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "replay_inputs: no inputs found\n");
        return 1;
    }
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "replay_inputs: cannot read %s\n",
                         path.c_str());
            return 1;
        }
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        // Named first, so that an abort in the check says which input.
        std::fprintf(stderr, "%s\n", path.c_str());
        check(reinterpret_cast<const std::uint8_t*>(bytes.data()),
              bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
