/*
 * Checks how parse_tree_model turns file content, either bare Newick text or a phyloFit model,
 * into a cleaned tree text plus optional model settings. Cleaning removes blanks and bracketed
 * comments, but newick_text remembers where each kept character stood, so an error can still name
 * a line and character of the file. Refusals arrive as tree_file_error, which the refusal helper
 * turns into a position to compare. The cleaned text is what the ravezozo constructor reads.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "runzelk/ravezozo.h"
#include "runzelk/tree_model.h"

namespace runzelk {
namespace {

// Binary mode stops line endings from being translated, so the parser sees the bytes as stored.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(FIXTURES_DIR) + "/models/" + name,
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where a refusal was found: "line L, character C", or an empty text when
// nothing was refused.
std::string refusal(const std::string& content) {
    // An exception of another type is not caught here and fails the test that called.
    try {
        parse_tree_model(content);
    } catch (const tree_file_error& e) {
        return e.where();
    }
    return "";
}

TEST(NewickText, BlanksLineBreaksAndCommentsBetweenTokensAreTakenOut) {
    const std::string tree = "((A:1,B:2.5e-3):3,C:4);";
    const std::string cases[] = {
        tree,
        tree + "\n",
        "((A:1, B:2.5e-3):3, C:4);",  // as ape's write.tree
        "(\n  (\n    A:1,\n    B:2.5e-3\n  ):3,\n  C:4\n);\n",
        "((A : 1 , B : 2.5e-3) : 3 , C : 4) ;",
        "\t((A:1,\r\nB:2.5e-3):3,\r\nC:4);\r\n",
        "[&R] ((A:1[&&NHX:S=x],B:2.5e-3)[support 90]:3,C:4);",
        "((A:1,[a comment\nover two lines]B:2.5e-3):3,C:4);[after]\n",
    };
    for (const std::string& content : cases) {
        SCOPED_TRACE(content);
        const tree_model model = parse_tree_model(content);
        // No keyed lines were found, so the content counts as a plain tree without model settings.
        EXPECT_FALSE(model.phylofit);
        EXPECT_EQ(model.tree.text(), tree);
    }
}

TEST(NewickText, RefusalsSayWhereInTheFile) {
    // A blank inside a name or number is refused at the character after it: in the first case the
    // blank is character 7 and the "s" is 8. A comment left open is reported where it opens, not
    // at the end of the file.
    const std::pair<std::string, std::string> cases[] = {
        {"((Homo sapiens:1,B:2):3,C:4);", "line 1, character 8"},
        {"((A:1,B:0. 2):3,C:4);", "line 1, character 12"},
        {"((A:1,B:2):3,\n C:4);\n(D:1,E:1);", "line 3, character 1"},
        {"((A:1,B:2):3,C:4); extra", "line 1, character 20"},
        {"((A:1,B:2):3,C:4);\n[open\n", "line 2, character 1"},
        {"((A:1,B:2]:3,C:4);", "line 1, character 10"},
        {"tree ((A:1,B:2):3,C:4);", "line 1, character 1"},
        {"  \n  A:1;", "line 2, character 3"},
    };
    for (const auto& [content, where] : cases) {
        SCOPED_TRACE(content);
        EXPECT_EQ(refusal(content), where);
    }
}

TEST(NewickText, PositionsOfTheTextPointIntoTheFile) {
    const newick_text tree("(\n  (A:1,\tB:2):3,\n  C:4\n);", 7, 1);
    ASSERT_EQ(tree.text(), "((A:1,B:2):3,C:4);");
    // Positions count from 0 in the cleaned text, lines and characters from 1 in the file.
    // Position 6 is the B, which stands at character 9 of its line because two leading blanks and
    // a tab, counted as one character, precede it.
    const std::pair<std::size_t, std::string> cases[] = {
        {0, "line 7, character 1"},   {1, "line 8, character 3"},
        {2, "line 8, character 4"},   {6, "line 8, character 9"},
        {13, "line 9, character 3"},  {16, "line 10, character 1"},
        {18, "line 10, character 3"},  // the end: after the ';'
    };
    for (const auto& [position, where] : cases) {
        SCOPED_TRACE(position);
        EXPECT_EQ(tree.where(position), where);
    }
}

TEST(TreeModel, ReadsEveryLineOfAPhyloFitModel) {
    const std::string text = fixture("hky85-four-rates.mod");
    // The added line break lets the loop search for a key at the start of a line, including the
    // first one.
    const std::string lines = "\n" + text;
    for (const char* key :
         {"ALPHABET:", "ORDER:", "SUBST_MOD:", "NRATECATS:", "ALPHA:",
          "TRAINING_LNL:", "BACKGROUND:", "RATE_MAT:", "TREE:"})
        ASSERT_NE(lines.find(std::string("\n") + key), std::string::npos)
            << key << " (ALPHABET is the first line)";
    const tree_model model = parse_tree_model(text);
    EXPECT_TRUE(model.phylofit);
    EXPECT_EQ(model.tree.text(),
              "((human:4.85277e-17,chimp:0.0139046):0.0392799,(mouse:1."
              "51649e-18,rat:0.044146):0.0392799);");
    // "TREE:" and a blank fill characters 1 to 6, so the tree starts at 7.
    EXPECT_EQ(model.tree.where(0), "line 13, character 7");
    ASSERT_TRUE(model.bg.has_value());
    // The very doubles that --background 0.272727,... gives.
    EXPECT_EQ(model.bg->values[0], 0.272727);
    EXPECT_EQ(model.bg->values[1], 0.253788);
    EXPECT_EQ(model.bg->values[2], 0.242424);
    EXPECT_EQ(model.bg->values[3], 0.231061);
    EXPECT_EQ(model.substitution, "HKY85");
    EXPECT_EQ(model.rate_categories, 4u);
    // set_aside describes what the model holds but the scoring leaves out. This model has two such
    // things, its substitution model and its rate categories, and both must be mentioned.
    EXPECT_NE(model.set_aside().find("HKY85"), std::string::npos);
    EXPECT_NE(model.set_aside().find("4 rate categories"), std::string::npos);
    // The cleaned text has to be acceptable to the tree reader as it stands.
    ravezozo tree(model.tree.text(), nullptr);
    EXPECT_EQ(tree.leafcount, 4);
}

TEST(TreeModel, AnF81ModelSetsNothingAside) {
    const tree_model model = parse_tree_model(fixture("f81.mod"));
    EXPECT_EQ(model.substitution, "F81");
    EXPECT_EQ(model.set_aside(), "");
}

TEST(TreeModel, AModelWithoutBackgroundLeavesItToTheCommandLine) {
    const tree_model model = parse_tree_model(
        "ALPHABET: A C G T\nSUBST_MOD: F81\nTREE: (a:1,b:2);\n");
    EXPECT_TRUE(model.phylofit);
    // An empty optional differs from a default background: the caller can tell that the file gave
    // none.
    EXPECT_FALSE(model.bg.has_value());
    EXPECT_EQ(model.tree.text(), "(a:1,b:2);");
}

TEST(TreeModel, RefusedModelsNameTheirLine) {
    const std::string f81 = fixture("f81.mod");
    // Replaces the first match in the good model. If the pattern is not there, the check reports
    // it and replace then throws, so a changed fixture cannot turn a case into an unnoticed no-op.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = f81;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const std::pair<std::string, std::string> cases[] = {
        {with("ALPHABET: A C G T", "ALPHABET: A C G T -"), "line 1"},
        {with("ALPHABET: A C G T", "ALPHABET: A R N D C Q E G H I"), "line 1"},
        {with("ORDER: 0", "ORDER: 2"), "line 2"},
        {with("SUBST_MOD: F81", "SUBST_MOD:"), "line 3"},
        {with("BACKGROUND: 0.272727 0.253788 0.242424 0.231061",
              "BACKGROUND: 0.3 0.3 0.4"),
         "line 5"},
        {with("0.253788 0.242424 0.231061 \nRATE",
              "0.253788 0.242424 x \nRATE"),
         "line 5"},
        {with("RATE_MAT:", "RATE_MAT: \nrate matrix follows"), "line 7"},
        {with("TRAINING_LNL", "ORDER: 0\nTRAINING_LNL"), "line 4"},
        {with("TREE: ((human", "TREE ((human"), "line 11"},
        {with("TREE: ((human", "NOTREE: ((human"), "line 11"},
        {with("TREE: ((human", "TREE: ((hu man"), "line 11, character 12"},
        {with("ALPHABET: A C G T \n", "ALPHABET: A C G T \n  0.5\n"), "line 2"},
    };
    for (const auto& [content, where] : cases) {
        SCOPED_TRACE(content);
        EXPECT_EQ(refusal(content), where);
    }
}

TEST(TreeModel, ReadsAFile) {
    const std::string path = ::testing::TempDir() + "/tree_model_test.mod";
    {
        // The inner block closes the stream, so the content is on disk before it is read.
        std::ofstream out(path, std::ios::binary);
        out << fixture("f81.mod");
    }
    EXPECT_TRUE(read_tree_model(path).phylofit);
    std::remove(path.c_str());
    // The file is gone now. Failure to open it has its own exception type, separate from the
    // tree_file_error for bad content.
    EXPECT_THROW(read_tree_model(path), treefile_error);
}

}  // namespace
}  // namespace runzelk
