/*
 * Checks get_owscore end to end: column text goes in, and either a whole report or a single
 * foreground value comes out. A report has one ">name" line per leaf and then one line per column
 * with its letters, the background likelihood, the foreground likelihood and their ratio. Some
 * tests compare with stored reports, others with values known by hand or with a second tree that
 * must score alike. The model is reused between calls, so repeated runs must not influence each
 * other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/model_fixture.h"

namespace runzelk {
namespace {

using testing::lines;
using testing::quiet;
using testing::report;
using testing::uniform;

// If the file cannot be opened the result is an empty string, so the comparison with a report
// fails instead of passing unnoticed.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(FIXTURES_DIR) + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the three numbers of a report line.
struct column_line {
    std::string letters;
    double back, fore, ratio;
};
// Extraction splits at the tabs and relies on the letters being a single word, which holds because
// gaps are written as "-".
column_line parse(const std::string& line) {
    column_line c;
    std::istringstream in(line);
    in >> c.letters >> c.back >> c.fore >> c.ratio;
    return c;
}

TEST(Scorer, TwoLeafReportMatchesItsGoldenCopy) {
    auto model = quiet("(A:0.5,B:0.5);");
    const std::string text = report(*model, uniform);
    EXPECT_EQ(text, fixture("two-leaf-uniform.report"));
    const auto all = lines(text);
    // 2 name lines plus 5 * 5 columns.
    ASSERT_EQ(all.size(), 27u);
    EXPECT_EQ(all[0], ">A");
    EXPECT_EQ(all[1], ">B");
    // The path between the leaves has length 1 and retains e^-1 = 0.36788. Background: 0.25 *
    // (0.36788 + 0.63212 * 0.25) = 0.13148. Foreground: 0.63212 * 0.15625 + 0.36788 * 0.25 =
    // 0.19074, where 0.15625 is the expected square of a base's share. The last field is
    // foreground over background.
    EXPECT_EQ(all[2],
              "AA\t1.3147739522e-01\t1.9073869761e-01\t1.4507337728e+00");
    // A change along the path: 0.25 * 0.25 * 0.63212 = 0.03951 in the background. The foreground
    // expects 0.03125 for two different shares instead of 0.0625, hence the ratio 0.5.
    EXPECT_EQ(all[3],
              "AC\t3.9507534927e-02\t1.9753767463e-02\t5.0000000000e-01");
    // With one leaf present no branch is scored and both likelihoods are that base's 0.25; with
    // none present both are 1.
    EXPECT_EQ(all[6],
              "A-\t2.5000000000e-01\t2.5000000000e-01\t1.0000000000e+00");
    EXPECT_EQ(all[26],
              "--\t1.0000000000e+00\t1.0000000000e+00\t1.0000000000e+00");
    // The last leaf varies fastest and the gap comes after the four bases.
    const char* order[] = {"AA", "AC", "AG", "AT", "A-", "CA", "CC", "CG", "CT",
                           "C-", "GA", "GC", "GG", "GT", "G-", "TA", "TC", "TG",
                           "TT", "T-", "-A", "-C", "-G", "-T", "--"};
    for (int k = 0; k < 25; ++k) EXPECT_EQ(parse(all[k + 2]).letters, order[k]);
}

TEST(Scorer, OneLeafGivesFiveColumns) {
    auto model = quiet("(Hs:0.3);");
    const auto all = lines(report(*model, {0.1, 0.2, 0.3, 0.4}));
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0], ">Hs");
    const double bg[] = {0.1, 0.2, 0.3, 0.4};
    const char* letters[] = {"A", "C", "G", "T"};
    for (int k = 0; k < 4; ++k) {
        // One present leaf: both likelihoods are its background value.
        const column_line c = parse(all[k + 1]);
        EXPECT_EQ(c.letters, letters[k]);
        EXPECT_NEAR(c.back, bg[k], 1e-15);
        EXPECT_NEAR(c.fore, bg[k], 1e-15);
    }
    EXPECT_EQ(parse(all[5]).letters, "-");
}

TEST(Scorer, ThreeLeafReportMatchesItsGoldenCopy) {
    auto model = quiet("((A:0.1,B:0.2):0.05,C:0.3);");
    EXPECT_EQ(report(*model, {0.3, 0.2, 0.2, 0.3}),
              fixture("three-leaf.report"));
}

TEST(Scorer, InfinitiesAndNansAreWrittenAsTheStreamWritesThem) {
    auto model = quiet("(A:0.5,B:0.5);");
    const auto all = lines(report(*model, {0.0, 0.0, 0.5, 0.5}));
    // A zero background value makes gamma-table entries infinite.
    EXPECT_EQ(all[2].substr(0, 3), "AA\t");
    // The raw text is searched, as the spelling of the value is what is being tested.
    EXPECT_NE(all[2].find("nan"), std::string::npos) << all[2];
}

TEST(Scorer, SinglePatternModeReturnsTheForegroundAndWritesNothing) {
    auto model = quiet("(A:0.5,B:0.5);");
    std::ostringstream out;
    // The digits index the letters, so "00" is the column AA and must give the foreground of that
    // report line.
    const double fore = model->get_owscore("00", "", uniform, out);
    EXPECT_EQ(out.str(), "");
    std::ostringstream printed;
    // The same notation and precision as in the report, so that the digits can be compared as
    // text.
    printed << std::scientific;
    printed.precision(10);
    printed << fore;
    EXPECT_EQ(printed.str(), "1.9073869761e-01");
    EXPECT_EQ(model->get_owscore("44", "", uniform, out), 1.0);
    // Characters past the leaves are ignored.
    EXPECT_EQ(model->get_owscore("00xyz", "", uniform, out), fore);
}

TEST(Scorer, AllColumnsModeIsChosenByTheFirstCharacter) {
    auto model = quiet("(A:0.5,B:0.5);");
    std::ostringstream out;
    // An "a" in front selects the full report whatever follows; the return value is then 0.
    EXPECT_EQ(model->get_owscore("anything", "", uniform, out), 0.0);
    EXPECT_EQ(lines(out.str()).size(), 27u);
}

TEST(Scorer, MalformedColumnsAreRefused) {
    auto model = quiet("((A:1,B:1):1,C:1);");
    struct test_case {
        const char* column;
        const char* says;
    };
    // A column that is too short is refused by its first missing position, and one with a wrong
    // symbol by that character, both counted from 1. "015" fails at the 5 because leaf symbols end
    // at 4.
    const test_case cases[] = {
        {"", "position 1"},     {"01", "position 3"},   {"015", "character 3"},
        {"x00", "character 1"}, {"0-0", "character 2"},
    };
    std::ostringstream out;
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.column);
        try {
            model->get_owscore(c.column, "", uniform, out);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << e.what();
        }
    }
    // A refused column must not leave partial output behind.
    EXPECT_EQ(out.str(), "");
}

TEST(Scorer, RepeatedCallsGiveTheSameReport) {
    auto model = quiet("((A:0.1,B:0.2):0.05,C:0.3);");
    const std::string first = report(*model, uniform);
    // Node flags and gamma tables live in the model, so leftovers from the first run would show up
    // as a difference here.
    EXPECT_EQ(report(*model, uniform), first);
    // A single column in between changes nothing either.
    std::ostringstream out;
    model->get_owscore("012", "", uniform, out);
    EXPECT_EQ(report(*model, uniform), first);
}

TEST(Scorer, FlagStringHasNoEffect) {
    auto model = quiet("((A:0.1,B:0.2):0.05,C:0.3);");
    std::ostringstream a, b;
    model->get_owscore("a", "", uniform, a);
    model->get_owscore("a", "000", uniform, b);
    EXPECT_EQ(a.str(), b.str());
    EXPECT_EQ(model->get_owscore("012", "2", uniform, a),
              model->get_owscore("012", "", uniform, b));
}

// Under this model two branches in a row compose into one whose length is
// their sum, so a chain of single-child nodes must score like one branch.
TEST(Scorer, SingleChildChainsScoreLikeTheirSummedBranch) {
    // The five lengths add up to 1.5, the length of A in the flat tree.
    auto chain = quiet("(((((A:0.1):0.2):0.3):0.4):0.5,B:0.7);");
    auto flat = quiet("(A:1.5,B:0.7);");
    const std::vector<double> bg{0.3, 0.2, 0.1, 0.4};
    const auto a = lines(report(*chain, bg));
    const auto b = lines(report(*flat, bg));
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 2; k < a.size(); ++k) {
        SCOPED_TRACE(a[k]);
        const column_line x = parse(a[k]), y = parse(b[k]);
        // The tolerance is relative, because the product of five rounded retains need not equal
        // exp(-1.5) to the last bit.
        EXPECT_NEAR(x.back, y.back, 1e-9 * y.back);
        EXPECT_NEAR(x.fore, y.fore, 1e-9 * y.fore);
    }
}

// A zero-length branch is the limit of ever shorter ones; it must not
// turn the foreground into NaN.
TEST(Scorer, ZeroLengthBranchIsTheLimitOfShortOnes) {
    const std::vector<double> bg{0.3, 0.2, 0.1, 0.4};
    const std::pair<const char*, const char*> cases[] = {
        {"((A:0,B:0.4):0.2,C:0.3);", "((A:1e-12,B:0.4):0.2,C:0.3);"},
        {"((A:0.1,B:0.4):0,C:0.3);", "((A:0.1,B:0.4):1e-12,C:0.3);"},
        // So short that its retain rounds to exactly 1.
        {"((A:1e-30,B:0.4):0.2,C:0);", "((A:1e-12,B:0.4):0.2,C:1e-12);"},
    };
    for (const auto& [zero, shorter] : cases) {
        SCOPED_TRACE(zero);
        auto exact = quiet(zero);
        auto near = quiet(shorter);
        const auto a = lines(report(*exact, bg));
        const auto b = lines(report(*near, bg));
        ASSERT_EQ(a.size(), b.size());
        // Three leaves mean three name lines to skip.
        for (std::size_t k = 3; k < a.size(); ++k) {
            SCOPED_TRACE(a[k]);
            const column_line x = parse(a[k]), y = parse(b[k]);
            EXPECT_FALSE(std::isnan(x.fore));
            // The relative part leaves room for the real difference that a branch of 1e-12 makes.
            EXPECT_NEAR(x.back, y.back, 1e-8 * y.back + 1e-300);
            EXPECT_NEAR(x.fore, y.fore, 1e-8 * y.fore + 1e-300);
        }
    }
}

}  // namespace
}  // namespace runzelk
