// Scores alignments by reference position with the runZelk library, as
// zelkscore scores them, keeping the numbers itself.
//
//   alignment-score TREEFILE A,C,G,T ALIGNMENT...
//
// Each ALIGNMENT is MAF or aligned FASTA, plain or gzip. Prints one line
// per scored column: the chromosome, the 1-based position, the leaves
// present and log10 of the Bayes factor. A failure is one line on
// standard error with zelkscore's message.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "runzelk/runzelk.h"

namespace {

void print_column(const std::string& chrom,
                  const runzelk::column_log10& column) {
    std::printf("%s\t%llu\t%u\t%.12f\n", chrom.c_str(),
                static_cast<unsigned long long>(column.position + 1),
                column.present, column.ratio);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: alignment-score TREEFILE A,C,G,T ALIGNMENT...\n";
        return 1;
    }
    const std::string tree = std::string("tree file '") + argv[1] + "'";
    try {
        runzelk::alignment_settings settings;
        settings.treefile = argv[1];
        settings.bg = runzelk::parse_background(argv[2]);
        settings.alignments.assign(argv + 3, argv + argc);
        settings.notice = [](const std::string& line) {
            std::cerr << "alignment-score: " << line << '\n';
        };
        const runzelk::scoring_summary summary =
            runzelk::score_alignments(settings, print_column);
        for (const std::string& name : summary.unmatched)
            std::cerr << "alignment-score: no leaf for " << name << '\n';
    } catch (...) {
        const runzelk::scoring_failure failure =
            runzelk::describe_failure(std::current_exception(), tree);
        std::cerr << "alignment-score: " << failure.message << '\n';
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
