// Cost per column of a column engine on balanced and caterpillar trees.
//
//   column_cost ENGINE MINLEAVES MAXLEAVES [SAMPLE]
//
// ENGINE is a RUNZELK_ENGINE name. Columns are scored on one thread in
// report order through one scorer, as the report writer hands them out;
// nothing is written. Trees with more than SAMPLE columns (default 5^8)
// are sampled: 64 runs of consecutive columns spread evenly over the
// report. Prints a Markdown table.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "model/column_count.h"
#include "engines/engine_choice.h"
#include "runzelk/ravezozo.h"

namespace {

std::string balanced(int first, int count) {
    if (count == 1) return "L" + std::to_string(first);
    const int left = (count + 1) / 2;
    return "(" + balanced(first, left) + ":0.1," +
           balanced(first + left, count - left) + ":0.1)";
}

std::string caterpillar(int count) {
    std::string text = "L1";
    for (int j = 2; j <= count; ++j)
        text = "(" + text + ":0.1,L" + std::to_string(j) + ":0.1)";
    return text;
}

// The column at position `index` of the report order (first leaf slowest).
void column_at(std::uint64_t index, std::vector<std::uint8_t>& column) {
    for (std::size_t j = column.size(); j-- > 0;) {
        column[j] = static_cast<std::uint8_t>(index % 5);
        index /= 5;
    }
}

void next(std::vector<std::uint8_t>& column) {
    for (std::size_t j = column.size(); j-- > 0;) {
        if (++column[j] < 5) return;
        column[j] = 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: column_cost ENGINE MINLEAVES MAXLEAVES [SAMPLE]\n";
        return 1;
    }
    const std::string name = argv[1];
    const int min_leaves = std::atoi(argv[2]);
    const int max_leaves = std::atoi(argv[3]);
    const std::uint64_t sample =
        argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 390625;
    runzelk::engine_maker make = nullptr;
    for (const auto& e : runzelk::column_engines())
        if (e.name == name) make = e.make;
    if (make == nullptr) {
        std::cerr << "column_cost: no column engine named '" << name << "'\n";
        return 1;
    }
    const runzelk::background bg{{0.3, 0.2, 0.2, 0.3}};
    std::cout << "| Tree | Leaves | Columns scored | Time | Per column |\n"
              << "|---|---|---|---|---|\n";
    for (const char* shape : {"balanced", "caterpillar"})
        for (int leaves = min_leaves; leaves <= max_leaves; ++leaves) {
            const std::string text =
                (std::string(shape) == "balanced" ? balanced(1, leaves)
                                                  : caterpillar(leaves)) +
                ";";
            // The model's progress messages would clutter the table.
            std::streambuf* saved = std::cerr.rdbuf(nullptr);
            auto model = std::make_unique<runzelk::ravezozo>(text);
            const auto engine = make(*model, bg);
            auto scorer = engine->make_scorer();
            const std::uint64_t total = runzelk::column_count(leaves);
            const std::uint64_t runs = total > sample ? 64 : 1;
            const std::uint64_t run_length =
                total > sample ? sample / 64 : total;
            std::vector<std::uint8_t> column(leaves);
            double checksum = 0.0;
            const auto start = std::chrono::steady_clock::now();
            for (std::uint64_t r = 0; r < runs; ++r) {
                column_at(r * (total / runs), column);
                for (std::uint64_t i = 0; i < run_length; ++i) {
                    double back, fore;
                    scorer->score(column.data(), back, fore);
                    checksum += fore / back;
                    next(column);
                }
            }
            const double seconds = std::chrono::duration<double>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
            const double scored = static_cast<double>(runs * run_length);
            std::printf("| %s | %d | %.0f%s | %.3f s | %.3g us |\n", shape,
                        leaves, scored, runs > 1 ? " (sample)" : "", seconds,
                        seconds / scored * 1e6);
            std::fflush(stdout);
            if (checksum == 12345.678) std::puts("");  // keep the work
            model.reset();
            std::cerr.clear();
            std::cerr.rdbuf(saved);
        }
}
