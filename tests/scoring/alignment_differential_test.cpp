// Random alignments on random trees, through the readers, the loop and the
// TSV writer: with the enumerate engine every line's last fields are the
// table's line for that column, byte for byte; the prune engine's numbers
// agree to the last of the 11 digits printed (its doubles agree to 1e-12:
// scoring_loop_test).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engines/enumerate/enumerate_engine.h"
#include "engines/prune/prune_engine.h"
#include "scoring/alignment_scoring.h"
#include "report/report_writer.h"
#include "support/model_fixture.h"
#include "support/random_tree.h"
#include "tracks/scaled_text.h"

namespace runzelk {
namespace {

// A scratch folder for one test, removed with it.
struct scratch {
    std::string dir;
    scratch() {
        // mkdtemp replaces the six X's in place, so the template has to be a writable array, not a
        // pointer to a literal.
        char name[] = "/tmp/zelkscore-test-XXXXXX";
        dir = ::mkdtemp(name);
    }
    ~scratch() {
        const std::string command = "rm -rf '" + dir + "'";
        // A removal that fails does not fail the test; the branch only makes use of the returned
        // status.
        if (std::system(command.c_str()) != 0) return;
    }
    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = dir + "/" + name;
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before the path is handed to a reader.
        std::ofstream(path) << text;
        return path;
    }
};

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    // Empty fields between tabs are kept, so later indexes stay put: "a\t\tb" gives three fields.
    // A tab at the very end adds no empty last field.
    for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
    return out;
}

// The TSV's lines without its header lines.
std::vector<std::string> records(const std::string& text) {
    std::vector<std::string> kept;
    for (const std::string& line : testing::lines(text))
        if (line[0] != '#') kept.push_back(line);
    return kept;
}

// Every column line of the table, by its letters.
std::map<std::string, std::string> table_lines(const ravezozo& model,
                                               const std::vector<double>& bg) {
    // The whole table is scored, 5^leaves lines, which is why the test keeps its trees small: at 6
    // leaves that is 15625 lines.
    const enumerate_engine engine(model, bg);
    std::ostringstream out;
    write_report(model, engine, out, 1);
    std::map<std::string, std::string> lines;
    for (const std::string& line : testing::lines(out.str()))
        if (line[0] != '>') lines[line.substr(0, line.find('\t'))] = line;
    return lines;
}

// One random alignment: a row per species (the tree's leaves that take
// part, in shuffled order, and one species the tree does not have).
struct random_alignment {
    // names and rows run in parallel: rows[r] belongs to names[r], and every row has the same
    // number of columns.
    std::vector<std::string> names;
    std::vector<std::string> rows;
    std::size_t reference = 0;  // index in names
};

char random_letter(std::mt19937_64& rng, bool dots) {
    const char* bases = "ACGT";
    const char* ambiguous = "NnRYKMSWBDHVrykmswbdhv*";
    // Both numbers are drawn before any branch, so each letter takes a roll and a base whatever it
    // turns out to be. Rolls 0-54 give an upper-case base, 55-74 a lower-case one, 75-87 a gap and
    // 88-99 one of the 23 other characters. With dots allowed, 75-80 give '.' and 81-87 give '-'.
    const int roll = std::uniform_int_distribution<int>(0, 99)(rng);
    const int base = std::uniform_int_distribution<int>(0, 3)(rng);
    if (roll < 55) return bases[base];
    if (roll < 75) return static_cast<char>(bases[base] - 'A' + 'a');
    if (roll < 88) return dots && roll < 81 ? '.' : '-';
    return ambiguous[std::uniform_int_distribution<int>(0, 22)(rng)];
}

random_alignment draw_alignment(const std::vector<std::string>& leaves,
                                std::size_t columns, bool dots,
                                std::mt19937_64& rng) {
    random_alignment a;
    // The first two leaves are taken without a draw, so at least two tree species take part; each
    // later leaf joins with probability 0.8. A leaf left out has no row and must come out as a
    // gap.
    for (const std::string& leaf : leaves)
        if (a.names.size() < 2 || std::bernoulli_distribution(0.8)(rng))
            a.names.push_back(leaf);
    // Added before the shuffle, so the species unknown to the tree can land on any row, the first
    // included.
    a.names.push_back("Xspecies");
    std::shuffle(a.names.begin(), a.names.end(), rng);
    for (std::size_t r = 0; r < a.names.size(); ++r) {
        std::string row;
        for (std::size_t c = 0; c < columns; ++c)
            row += random_letter(rng, dots);
        a.rows.push_back(row);
    }
    // The reference must be a species of the tree, so the index is redrawn while it hits the extra
    // one. The loop ends because at least two other names are there.
    do {
        a.reference = std::uniform_int_distribution<std::size_t>(
            0, a.names.size() - 1)(rng);
    } while (a.names[a.reference] == "Xspecies");
    return a;
}

std::string fasta(const random_alignment& a) {
    std::string text;
    // A row of 70 is split into 25 and 45 letters. A row of 4 fits on the first line; the min then
    // makes the second substr start at the row's end, which yields an empty line instead of an
    // out_of_range exception.
    for (std::size_t r = 0; r < a.names.size(); ++r)
        // Records over two lines where they are long enough.
        text += ">" + a.names[r] + "\n" + a.rows[r].substr(0, 25) + "\n" +
                a.rows[r].substr(std::min<std::size_t>(25, a.rows[r].size())) +
                "\n";
    return text;
}

std::string maf(const random_alignment& a, std::uint64_t start) {
    std::string text = "##maf version=1\n\na score=0\n";
    for (std::size_t r = 0; r < a.names.size(); ++r) {
        const std::string& row = a.rows[r];
        // The size field of an "s" line counts the characters that are not gaps. Only '-' is left
        // out here, which suffices because rows for MAF are drawn without dots.
        const auto letters = static_cast<std::size_t>(std::count_if(
            row.begin(), row.end(), [](char c) { return c != '-'; }));
        // The source is written as species, dot, chromosome: the species part has to match the
        // leaf name, and "chr9" is what the first TSV field must show. The start is zero-based.
        text += "s " + a.names[r] + ".chr9 " + std::to_string(start) + " " +
                std::to_string(letters) + " + 100000 " + row + "\n";
    }
    return text + "\n";
}

// The TSV lines a run must write: letters in leaf order, the reference's
// gaps left out, positions counted along the reference.
std::vector<std::string> expected_columns(
    const random_alignment& a, const std::vector<std::string>& leaves,
    std::uint64_t first) {
    std::vector<std::string> lines;
    const std::string& ref = a.rows[a.reference];
    std::uint64_t position = first;
    for (std::size_t c = 0; c < ref.size(); ++c) {
        // A gap in the reference gives no line and does not move the position. With first = 5001
        // and reference "a-NG", a is at 5001, N at 5002 and G at 5003.
        if (ref[c] == '-' || ref[c] == '.') continue;
        std::string letters;
        int present = 0;
        for (const std::string& leaf : leaves) {
            // A leaf without a row keeps the '-' set below, just like a leaf whose row has a gap.
            const auto row = std::find(a.names.begin(), a.names.end(), leaf);
            char letter = '-';
            if (row != a.names.end()) {
                const char x = static_cast<char>(std::toupper(
                    a.rows[static_cast<std::size_t>(row - a.names.begin())]
                          [c]));
                // Lower-case bases count as bases after toupper; N, the other ambiguity letters,
                // '*' and '.' all stay '-'.
                if (x == 'A' || x == 'C' || x == 'G' || x == 'T') letter = x;
            }
            present += letter != '-' ? 1 : 0;
            letters += letter;
        }
        // A column where no leaf has a base is not written, yet the position below still advances,
        // since the reference holds a character there, such as N.
        if (present > 0)
            lines.push_back(std::to_string(position) + "\t" + letters + "\t" +
                            std::to_string(present));
        ++position;
    }
    return lines;
}

struct differential_case {
    // True writes the alignment as MAF, without dots and starting at 5000; false writes FASTA,
    // with dots and positions from 1.
    bool maf;
};

class AlignmentDifferential
    : public ::testing::TestWithParam<differential_case> {};

TEST_P(AlignmentDifferential, EnumerateWritesTheTablesLinesPruneAgrees) {
    const bool use_maf = GetParam().maf;
    // Fixed seeds, one per format, make each run repeatable while the two formats see different
    // trees.
    testing::random_trees trees(use_maf ? 1301 : 1302);
    for (int t = 0; t < 24; ++t) {
        testing::random_tree_shape shape;
        shape.leaves = 2 + t % 5;
        const std::string tree = trees.tree(shape);
        // A composition, as zelkscore takes it.
        std::vector<double> bg = trees.background();
        const double total = bg[0] + bg[1] + bg[2] + bg[3];
        // The same normalised values go to the settings and to table_lines; the byte-for-byte
        // comparison needs both sides to start from identical doubles.
        for (double& b : bg) b /= total;
        const testing::quiet_ptr model = testing::quiet(tree);
        std::vector<std::string> leaves;
        for (const ravezozo::node* leaf : model->leaves)
            leaves.push_back(leaf->name);
        const random_alignment a =
            draw_alignment(leaves, 70, !use_maf, trees.rng());
        const std::uint64_t start = 5000;

        scratch dir;
        // One settings object serves all three runs below. Each run changes the engine and the
        // output path, and the concentration is set only before the last, so the first two run at
        // its default.
        scoring_settings settings;
        settings.treefile = dir.write("tree.nwk", tree);
        settings.alignments = {use_maf ? dir.write("a.maf", maf(a, start))
                                       : dir.write("a.fa", fasta(a))};
        settings.bg = background{{bg[0], bg[1], bg[2], bg[3]}};
        settings.reference = a.names[a.reference];
        settings.engine = "enumerate";
        settings.output = dir.dir + "/enumerate.tsv";
        const scoring_summary summary = score_alignments(settings);
        EXPECT_EQ(summary.unmatched, std::vector<std::string>{"Xspecies"});
        settings.engine = "prune";
        settings.output = dir.dir + "/prune.tsv";
        score_alignments(settings);

        const std::vector<std::string> expected =
            expected_columns(a, leaves, use_maf ? start + 1 : 1);
        const std::vector<std::string> exact =
            records(read_all(dir.dir + "/enumerate.tsv"));
        const std::vector<std::string> near =
            records(read_all(dir.dir + "/prune.tsv"));
        const std::map<std::string, std::string> table =
            table_lines(*model, bg);
        // These sizes are asserted, not just expected, because the loop below indexes all three
        // vectors with the same k.
        ASSERT_EQ(exact.size(), expected.size()) << tree;
        ASSERT_EQ(near.size(), exact.size()) << tree;
        const std::string chrom = use_maf ? "chr9" : a.names[a.reference];
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const std::vector<std::string> f = fields(exact[k]);
            ASSERT_EQ(f.size(), 7u);
            EXPECT_EQ(f[0], chrom);
            EXPECT_EQ(f[1] + "\t" + f[2] + "\t" + f[3], expected[k]) << tree;
            // A TSV line has chromosome, position, letters, base count, background, foreground and
            // ratio; a table line has letters and the three numbers. Leaving out f[3], the base
            // count, makes the two comparable.
            EXPECT_EQ(f[2] + "\t" + f[4] + "\t" + f[5] + "\t" + f[6],
                      table.at(f[2]))
                << tree;
            const std::vector<std::string> g = fields(near[k]);
            ASSERT_EQ(g.size(), 7u);
            EXPECT_EQ(g[2], f[2]);
            // The bound is relative: with 11 digits written, one step in the last digit is about
            // 1e-10 of a number starting with 1.0, but only about 1e-11 of one starting with 9.9.
            for (std::size_t n = 4; n < 7; ++n) {
                const double want = std::stod(f[n]);
                EXPECT_NEAR(std::stod(g[n]), want, 1e-10 * std::fabs(want))
                    << tree << " column " << f[2];
            }
        }

        // A prior of another strength: the foreground is the table's at
        // the parameters C * bg, the background the table's at bg.
        const double strength = t % 2 == 0 ? 0.35 : 4.0;
        // The parameters sum to the strength, not to 1. Strengths alternate with t while leaf
        // counts cycle through five values, so over 24 trees every leaf count meets both
        // strengths.
        std::vector<double> alpha = bg;
        for (double& v : alpha) v *= strength;
        const std::map<std::string, std::string> prior_table =
            table_lines(*model, alpha);
        settings.engine = "enumerate";
        settings.concentration = strength;
        settings.output = dir.dir + "/prior.tsv";
        score_alignments(settings);
        const std::vector<std::string> prior =
            records(read_all(settings.output));
        ASSERT_EQ(prior.size(), exact.size()) << tree;
        for (std::size_t k = 0; k < prior.size(); ++k) {
            const std::vector<std::string> f = fields(prior[k]);
            ASSERT_EQ(f.size(), 7u);
            const std::vector<std::string> at_bg = fields(table.at(f[2]));
            const std::vector<std::string> at_alpha =
                fields(prior_table.at(f[2]));
            // The numbers sit at 4 and 5 in a TSV line but at 1 and 2 in a table line. The
            // background must not move with the concentration; only the foreground follows alpha.
            EXPECT_EQ(f[4], at_bg[1]) << tree << " column " << f[2];
            EXPECT_EQ(f[5], at_alpha[2]) << tree << " column " << f[2];
            // One leaf: E[pi_x] = bg_x at every strength.
            if (f[3] != "1") {
                // This compares the written text, so the change of strength has to show within the
                // printed digits. It guards against a concentration that is silently ignored.
                EXPECT_NE(f[5], fields(exact[k])[5])
                    << tree << " column " << f[2];
            }
        }
    }
}

// A balanced tree of 160 leaves on long branches, a rare base in every
// leaf: the background likelihood is about 0.001^160, far below the
// smallest double. The TSV carries each value with its true exponent, as
// the engine's scale gives it.
std::string balanced_tree(int first, int count) {
    if (count == 1) return "L" + std::to_string(first) + ":4";
    // Leaves are numbered first to first + count - 1 without overlap; an odd count gives the
    // larger part to the right, so 5 splits into 2 and 3.
    const int half = count / 2;
    return "(" + balanced_tree(first, half) + "," +
           balanced_tree(first + half, count - half) + "):4";
}

TEST(AlignmentScaled, BigTreesKeepTheirExponents) {
    const std::string whole = balanced_tree(1, 160);
    // The recursion gives the root a branch length too; cutting at the last ':' removes just that
    // one before the closing semicolon.
    const std::string tree = whole.substr(0, whole.rfind(':')) + ";";
    const testing::quiet_ptr model = testing::quiet(tree);
    random_alignment a;
    std::mt19937_64 rng(1303);
    for (const ravezozo::node* leaf : model->leaves) {
        a.names.push_back(leaf->name);
        std::string row = "CCCC";
        // C has background 0.001, so the rows are mostly the rare base, with about one letter in
        // twenty turned into A. No row has a gap, so all four columns must be written.
        for (char& c : row)
            if (std::bernoulli_distribution(0.05)(rng)) c = 'A';
        a.rows.push_back(row);
    }
    scratch dir;
    scoring_settings settings;
    settings.treefile = dir.write("tree.nwk", tree);
    settings.alignments = {dir.write("a.fa", fasta(a))};
    settings.bg = background{{0.4, 0.001, 0.299, 0.3}};
    settings.output = dir.dir + "/out.tsv";
    score_alignments(settings);
    const std::vector<std::string> lines = records(read_all(settings.output));
    ASSERT_EQ(lines.size(), 4u);

    const prune_engine prune(*model, settings.bg.as_vector());
    const auto engine = prune.make_scorer();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::vector<std::string> f = fields(lines[k]);
        std::vector<std::uint8_t> column;
        // The position in "ACGT-" is the code the scorer takes: A is 0, T is 3 and a gap is 4.
        for (char c : f[2])
            column.push_back(
                static_cast<std::uint8_t>(std::string("ACGT-").find(c)));
        scaled back, fore;
        engine->score_scaled(column.data(), back, fore);
        std::string want;
        append_scaled(want, back);
        want += '\t';
        append_scaled(want, fore);
        want += '\t';
        // The ratio is formed from the scaled values, since as plain doubles a background near
        // 1e-480 would be zero and the division meaningless.
        append_scaled(want, scaled_ratio(fore, back));
        EXPECT_EQ(f[4] + "\t" + f[5] + "\t" + f[6], want);
        // The exponent is read from the text because the number itself is too small for a double.
        // Below -308 it lies under the smallest normal double, which shows that the scale reached
        // the file.
        const int exponent = std::stoi(f[4].substr(f[4].find('e') + 1));
        EXPECT_LT(exponent, -308) << f[4];
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, AlignmentDifferential,
                         ::testing::Values(differential_case{false},
                                           differential_case{true}),
                         [](const auto& test_info) {
                             // The returned text becomes the suffix of the test's name, so it must
                             // differ between the two cases.
                             return std::string(test_info.param.maf ? "Maf"
                                                                    : "Fasta");
                         });

}  // namespace
}  // namespace runzelk
