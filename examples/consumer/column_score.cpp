// Scores alignment columns on a tree with the runZelk library, through a
// column engine.
//
//   column-score TREEFILE bgA bgC bgG bgT COLUMN...
//   column-score --version
//
// Each COLUMN holds one letter per leaf, in the tree's leaf order: A, C,
// G, T, or - for a gap. RUNZELK_ENGINE names the engine (enumerate, the
// default, or prune). Prints one line per column: the column, its
// background and foreground likelihoods and their ratio, as runZelk's
// table writes them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runzelk/runzelk.h"

namespace {

// The column as the engines take it: 0 A, 1 C, 2 G, 3 T, 4 gap.
std::vector<std::uint8_t> state_codes(const std::string& column,
                                      std::size_t leaves) {
    if (column.size() != leaves)
        throw std::invalid_argument(
            "column " + column + " has " + std::to_string(column.size()) +
            " letters for " + std::to_string(leaves) + " leaves");
    const std::string letters = "ACGT-";
    std::vector<std::uint8_t> codes;
    for (char c : column) {
        const std::size_t code = letters.find(c);
        if (code == std::string::npos)
            throw std::invalid_argument("column " + column + ": '" +
                                        std::string(1, c) +
                                        "' is not one of ACGT-");
        codes.push_back(static_cast<std::uint8_t>(code));
    }
    return codes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::cout << "column-score, runZelk " << runzelk::version() << '\n';
        return 0;
    }
    if (argc < 7) {
        std::cerr << "usage: column-score TREEFILE bgA bgC bgG bgT COLUMN...\n";
        return 1;
    }
    try {
        const runzelk::ravezozo model(runzelk::read_tree_file(argv[1]),
                                      nullptr);
        runzelk::background bg;
        for (int k = 0; k < 4; ++k)
            bg.values[k] = std::strtod(argv[2 + k], nullptr);
        const char* engine = std::getenv("RUNZELK_ENGINE");
        const std::unique_ptr<runzelk::column_engine> scorers =
            runzelk::make_column_engine(engine ? engine : "enumerate", model,
                                        bg);
        const std::unique_ptr<runzelk::column_scorer> scorer =
            scorers->make_scorer();
        for (int i = 6; i < argc; ++i) {
            const std::string column = argv[i];
            double back = 0.0, fore = 0.0;
            scorer->score(state_codes(column, model.leaves.size()).data(), back,
                          fore);
            std::printf("%s\t%.10e\t%.10e\t%.10e\n", column.c_str(), back, fore,
                        fore / back);
        }
    } catch (const std::exception& e) {
        std::cerr << "column-score: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
