// How far a report's numbers lie from the mathematics: every column line
// against the long-double oracle of the tests (tests/support/exact_oracle.h).
//
//   runZelk TREE bgA bgC bgG bgT | report_accuracy TREE bgA bgC bgG bgT
//   report_accuracy TREE bgA bgC bgG bgT ENGINE
//
// The first reads the printed report (ten digits after the point: its
// rounding alone is up to 5e-11); the second scores every column with the
// engine's scorer (enumerate or prune) and compares its doubles.
//
// Prints the largest relative error of back, fore and ratio, each with its
// column, and how many lines hold a NaN or infinity where the oracle's
// value is finite.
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
#include "support/exact_oracle.h"

namespace {

struct worst {
    double error = 0.0;
    std::string column;
    void note(double e, const std::string& c) {
        if (e > error || (e != e && error == error)) {
            error = e;
            column = c;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(
            stderr,
            "usage: report_accuracy TREE bgA bgC bgG bgT [ENGINE] < report\n");
        return 1;
    }
    runzelk::ravezozo model(runzelk::read_tree_file(argv[1]), nullptr);
    const std::vector<double> bg{
        std::strtod(argv[2], nullptr), std::strtod(argv[3], nullptr),
        std::strtod(argv[4], nullptr), std::strtod(argv[5], nullptr)};
    worst back, fore, ratio;
    std::uint64_t lines = 0, non_finite = 0;
    std::unique_ptr<runzelk::column_engine> engine;
    std::unique_ptr<runzelk::column_scorer> scorer;
    if (argc == 7)
        for (const auto& choice : runzelk::column_engines())
            if (choice.name == argv[6]) {
                engine = choice.make(model, {{bg[0], bg[1], bg[2], bg[3]}});
                scorer = engine->make_scorer();
            }
    if (argc == 7 && !scorer) {
        std::fprintf(stderr, "report_accuracy: no engine '%s'\n", argv[6]);
        return 1;
    }
    const std::uint64_t all = runzelk::column_count(model.leafcount);
    std::uint64_t next = 0;
    for (std::string line;;) {
        std::vector<std::uint8_t> column;
        std::string letters;
        double b = 0.0, f = 0.0, r = 0.0;
        if (scorer) {
            if (next == all) break;
            std::uint64_t rest = next++;
            column.assign(static_cast<std::size_t>(model.leafcount), 0);
            for (std::size_t j = column.size(); j-- > 0; rest /= 5)
                column[j] = static_cast<std::uint8_t>(rest % 5);
            for (std::uint8_t c : column) letters += "ACGT-"[c];
            scorer->score(column.data(), b, f);
            r = f / b;
        } else {
            if (!std::getline(std::cin, line)) break;
            if (line.empty() || line[0] == '>') continue;
            const std::size_t tab = line.find('\t');
            letters = line.substr(0, tab);
            for (char c : letters)
                column.push_back(
                    static_cast<std::uint8_t>(std::string("ACGT-").find(c)));
            char* at = &line[tab];
            b = std::strtod(at, &at);
            f = std::strtod(at, &at);
            r = std::strtod(at, &at);
        }
        const auto want = runzelk::testing::exact_column(model, column, bg);
        const auto want_ratio = want.fore / want.back;
        const double eb = runzelk::testing::relative_error(b, want.back);
        const double ef = runzelk::testing::relative_error(f, want.fore);
        const double er = want.back.mantissa > 0.0L
                              ? runzelk::testing::relative_error(r, want_ratio)
                              : 0.0;
        if (!(eb < 1e300) || !(ef < 1e300) || !(er < 1e300)) ++non_finite;
        back.note(eb, letters);
        fore.note(ef, letters);
        ratio.note(er, letters);
        ++lines;
    }
    std::printf(
        "%llu lines; worst relative error: back %.3g (%s), fore %.3g (%s), "
        "ratio %.3g (%s); %llu lines off by more than 1e300 or not finite\n",
        static_cast<unsigned long long>(lines), back.error, back.column.c_str(),
        fore.error, fore.column.c_str(), ratio.error, ratio.column.c_str(),
        static_cast<unsigned long long>(non_finite));
    return 0;
}
