// Scored columns handed to a collector: the same positions and numbers as
// the TSV track, the same numbers again when the columns are handed in as
// states, and the errors that tell a missing file from refused input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runzelk/errors.h"
#include "runzelk/ravezozo.h"
#include "scoring/alignment_scoring.h"

namespace runzelk {
namespace {

// FIXTURES_DIR must expand to a string literal, because the paths are joined to it by literal
// concatenation.
const std::string tree_path = FIXTURES_DIR "/scoring/three-species.nwk";
const std::string maf_path = FIXTURES_DIR "/scoring/two-chromosomes.maf";

// chrom[k] and columns[k] describe the same column: the collector pushes to both in one call, so
// their sizes stay equal.
struct collected {
    std::vector<std::string> chrom;
    std::vector<column_log10> columns;
};

// Leaves `output` alone; collect() hands the settings on like this, while tsv_of() fills in a file
// name.
scoring_settings settings_for(const std::string& alignment) {
    scoring_settings s;
    s.treefile = tree_path;
    s.alignments = {alignment};
    s.bg = parse_background("0.3,0.2,0.2,0.3");
    return s;
}

// The callback writes into `out` by reference, which is enough because `out` lives until
// score_alignments has returned. If scoring throws, the exception passes through and the columns
// gathered so far are dropped.
collected collect(const scoring_settings& s) {
    collected out;
    score_alignments(
        s, [&out](const std::string& chrom, const column_log10& column) {
            out.chrom.push_back(chrom);
            out.columns.push_back(column);
        });
    return out;
}

// "1.2345678901e-612" to its log10.
double text_log10(const std::string& text) {
    // The two halves are converted apart because a value such as 1e-612 is far below the smallest
    // double and std::stod could not return it. Here log10(1.2345678901) is about 0.0915, and
    // adding -612 gives about -611.9085. The text must contain an 'e'.
    const std::size_t e = text.find('e');
    return std::log10(std::stod(text.substr(0, e))) +
           std::stod(text.substr(e + 1));
}

// One data line of the TSV, with the position as printed and the three scores already turned into
// log10.
struct tsv_line {
    std::string chrom, column;
    std::uint64_t position = 0;
    std::uint32_t present = 0;
    double back = 0, fore = 0, ratio = 0;
};

// Takes the settings by value, so that setting `output` here leaves the caller's copy as it was.
std::vector<tsv_line> tsv_of(scoring_settings s) {
    char name[] = "/tmp/collector-test-XXXXXX";
    // mkstemp creates the file and opens it; only the name is needed, so the descriptor is closed
    // at once.
    const int fd = ::mkstemp(name);
    EXPECT_GE(fd, 0);
    ::close(fd);
    s.output = name;
    score_alignments(s);
    std::ifstream in(name);
    std::vector<tsv_line> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (line[0] == '#') continue;  // the header lines
        std::istringstream f(line);
        tsv_line t;
        std::string back, fore, ratio;
        // The scores are read as text, not as doubles, since they may lie outside the range of a
        // double.
        f >> t.chrom >> t.position >> t.column >> t.present >> back >> fore >>
            ratio;
        t.back = text_log10(back);
        t.fore = text_log10(fore);
        t.ratio = text_log10(ratio);
        lines.push_back(t);
    }
    std::remove(name);
    return lines;
}

// The TSV prints 11 significant digits: its log10 is good to 2.2e-11.
constexpr double tsv_digits = 2.5e-11;

TEST(ColumnCollector, AgreesWithTheTsvTrack) {
    const scoring_settings s = settings_for(maf_path);
    const collected got = collect(s);
    const std::vector<tsv_line> want = tsv_of(s);
    ASSERT_EQ(got.columns.size(), want.size());
    // Keeps the loop below from passing on an empty or nearly empty track.
    ASSERT_GT(want.size(), 5u);
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got.chrom[k], want[k].chrom);
        // The collector counts positions from 0 and the TSV from 1.
        EXPECT_EQ(got.columns[k].position + 1, want[k].position);
        EXPECT_EQ(got.columns[k].present, want[k].present);
        EXPECT_NEAR(got.columns[k].back, want[k].back, tsv_digits);
        EXPECT_NEAR(got.columns[k].fore, want[k].fore, tsv_digits);
        EXPECT_NEAR(got.columns[k].ratio, want[k].ratio, tsv_digits);
    }
}

TEST(ColumnCollector, StateColumnsScoreAsTheAlignmentsColumns) {
    const scoring_settings s = settings_for(maf_path);
    const collected from_alignment = collect(s);
    const std::vector<tsv_line> lines = tsv_of(s);
    std::vector<std::uint8_t> states;
    // Each TSV column holds one letter per leaf, so appending the letters line by line lays the
    // states out column after column, as score_state_columns reads them.
    for (const tsv_line& t : lines)
        for (char c : t.column) states.push_back(letter_state(c));
    // The tree has three leaves, so three states make one more column; this is the + 1 in the
    // column count below.
    states.insert(states.end(), {4, 4, 4});  // the all-missing column
    const ravezozo model(read_tree_file(tree_path), nullptr);
    for (unsigned threads : {1u, 3u}) {
        std::vector<column_log10> got;
        score_state_columns(
            model, s.bg, 1.0, "prune", threads, states.data(), lines.size() + 1,
            [&got](const std::string& chrom, const column_log10& column) {
                // State columns belong to no chromosome: the name is empty and the position is the
                // column's index from 0.
                EXPECT_EQ(chrom, "");
                got.push_back(column);
            });
        ASSERT_EQ(got.size(), lines.size() + 1);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(got[k].position, k);
            EXPECT_EQ(got[k].present, from_alignment.columns[k].present);
            // Compared for exact equality, not within a tolerance: both ways in must give the same
            // bits.
            EXPECT_EQ(got[k].ratio, from_alignment.columns[k].ratio);
            EXPECT_EQ(got[k].back, from_alignment.columns[k].back);
        }
        // With no leaf present the likelihood is 1 under both models, so both log10 values are
        // exactly 0.
        EXPECT_EQ(got.back().present, 0u);
        EXPECT_EQ(got.back().back, 0.0);
        EXPECT_EQ(got.back().fore, 0.0);
    }
}

// Upper and lower case read alike, and the other characters tried here, gaps and ambiguity letters
// among them, read as 4.
TEST(ColumnCollector, LetterStatesAreTheReadersStates) {
    const std::string letters = "ACGTacgt-N.n*RXz?";
    const std::vector<int> want = {0, 1, 2, 3, 0, 1, 2, 3, 4,
                                   4, 4, 4, 4, 4, 4, 4, 4};
    for (std::size_t k = 0; k < letters.size(); ++k)
        EXPECT_EQ(letter_state(letters[k]), want[k]) << letters[k];
}

TEST(ColumnCollector, StatesAboveFourAreRefusedByColumnAndLeaf) {
    const ravezozo model(read_tree_file(tree_path), nullptr);
    // Two columns of three leaves. The 5 sits at index 5, which is column 5 / 3 = 1 and leaf 5 % 3
    // = 2 from zero; the message counts both from 1.
    const std::vector<std::uint8_t> states = {0, 1, 2, 3, 4, 5};
    try {
        score_state_columns(model, parse_background("0.25,0.25,0.25,0.25"), 1.0,
                            "prune", 1, states.data(), 2,
                            [](const std::string&, const column_log10&) {});
        FAIL() << "no error";
    } catch (const input_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "column 2, leaf 3: state 5 (expected 0-3 for A, C, G, T "
                  "or 4 for missing)");
    }
}

TEST(ColumnCollector, MissingFileIsFileErrorRefusedTextIsNot) {
    EXPECT_THROW(collect(settings_for("/nonexistent/x.maf")), file_error);
    char name[] = "/tmp/collector-bad-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before it is scored. The third line has "x" where its start number belongs.
    std::ofstream(name) << "##maf version=1\na\ns ref.chr1 x 1 + 10 A\n";
    try {
        collect(settings_for(name));
        FAIL() << "no error";
    } catch (const file_error&) {
        // Handlers are tried in order, so file_error has to come before input_error: were it
        // derived from input_error, the later handler would otherwise take it.
        FAIL() << "refused text reported as an unreadable file";
    } catch (const input_error& e) {
        EXPECT_NE(std::string(e.what()).find(", line 3"), std::string::npos)
            << e.what();
    }
    std::remove(name);
}

}  // namespace
}  // namespace runzelk
