// Scores one alignment column on a tree with the runZelk library.
//
//   column-score TREEFILE COLUMN bgA bgC bgG bgT
//
// COLUMN holds one letter per leaf, in the tree's leaf order: A, C, G, T,
// or - for a gap. Prints the column's foreground likelihood, computed for
// that column alone, and then the column's line of the full report.
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "runzelk/ravezozo.h"

int main(int argc, char** argv) {
    if (argc != 7) {
        std::cerr << "usage: column-score TREEFILE COLUMN bgA bgC bgG bgT\n";
        return 1;
    }
    const std::string column = argv[2];
    std::vector<double> bg;
    for (int k = 3; k <= 6; ++k) bg.push_back(std::strtod(argv[k], nullptr));

    // The scorer takes a column as state digits: 0 A, 1 C, 2 G, 3 T, 4 gap.
    const std::string letters = "ACGT-";
    std::string digits;
    for (char c : column) {
        const std::size_t code = letters.find(c);
        if (code == std::string::npos) {
            std::cerr << "column-score: '" << c << "' is not one of ACGT-\n";
            return 1;
        }
        digits += static_cast<char>('0' + code);
    }

    try {
        runzelk::ravezozo model(runzelk::read_tree_file(argv[1]));
        std::ostringstream unused;
        const double fore = model.get_owscore(digits, "", bg, unused);
        std::cout << std::scientific;
        std::cout.precision(10);
        std::cout << "fore\t" << fore << '\n';

        // The whole report, kept in memory, and the line of this column.
        std::ostringstream report;
        model.get_owscore("a", "", bg, report);
        std::istringstream lines(report.str());
        std::string line;
        while (std::getline(lines, line))
            if (line.compare(0, column.size() + 1, column + '\t') == 0)
                std::cout << line << '\n';
    } catch (const std::exception& e) {
        std::cerr << "column-score: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
