/*
 * Tests how a tree is taken from text: last_word picks the last run of non-blank characters out of
 * a string, and read_tree_file does the same for a file on disk. The string cases pin down the
 * splitting; the file cases add line ends, long content and failures, which surface as
 * treefile_error. Tests that write a file put it in the test temp directory and remove it at the
 * end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "runzelk/ravezozo.h"

namespace runzelk {
namespace {

TEST(TreeFile, TreeTextIsTheLastWord) {
    const std::string tree = "((A:1,B:2):3,C:4);";
    const std::pair<std::string, std::string> cases[] = {
        {tree, tree},
        {tree + "\n", tree},
        {tree + "\r\n", tree},
        {"#NEXUS-like header words\n" + tree + "\n\n", tree},
        {"\t\v\f " + tree + " \t", tree},
        // A tree broken by white space leaves only its last piece.
        {"((A:1,B:2):3,\nC:4);\n", "C:4);"},
        {"", ""},
        {" \n\t ", ""},
    };
    for (const auto& [content, word] : cases) {
        SCOPED_TRACE(content);
        EXPECT_EQ(last_word(content), word);
    }
}

TEST(TreeFile, ReadsTheLastWordOfAFile) {
    const std::string path = ::testing::TempDir() + "/treefile_test.nwk";
    {
        // Binary mode keeps "\r\n" exactly as written, so the reader itself has to drop the
        // carriage return.
        std::ofstream out(path, std::ios::binary);
        out << "tree\r\n(A:1,B:1);\r\n";
    }
    EXPECT_EQ(read_tree_file(path), "(A:1,B:1);");
    std::remove(path.c_str());
}

// The file is read in pieces: words that straddle two pieces, and many
// words before the tree, still leave the tree as the last word.
TEST(TreeFile, WordsAcrossReadsOfTheFile) {
    const std::string path = ::testing::TempDir() + "/treefile_long.nwk";
    const std::string tree = "((A:1,B:2):3,C:4);";
    // `before` counts the first word and its line break, so it is the offset where the 70000-byte
    // second word starts: just below, at and above 65536, then well past it.
    for (std::size_t before : {65535u, 65536u, 65537u, 200000u}) {
        {
            std::ofstream out(path, std::ios::binary);
            out << std::string(before - 1, 'w') << '\n';
            out << std::string(70000, 'v') << ' ' << tree;
        }
        EXPECT_EQ(read_tree_file(path), tree) << before;
    }
    std::remove(path.c_str());
}

TEST(TreeFile, AWordTooLongForATreeIsRefused) {
    try {
        // This device never ends and its zero bytes are not white space, so only the length limit
        // can stop the read.
        read_tree_file("/dev/zero");
        ADD_FAILURE() << "read";
    } catch (const treefile_error& e) {
        EXPECT_NE(std::string(e.what()).find("longer than any tree"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_THROW(last_word(std::string(longest_tree_word + 1, 'x')),
                 treefile_error);
    // The limit is inclusive: a word of exactly longest_tree_word bytes passes, one byte more
    // throws.
    EXPECT_EQ(last_word(std::string(longest_tree_word, 'x') + " (A:1);"),
              "(A:1);");
}

TEST(TreeFile, UnreadableFilesSayWhy) {
    const std::pair<std::string, std::string> cases[] = {
        {::testing::TempDir() + "/no/such/file.nwk",
         "No such file or directory"},
        {::testing::TempDir(), "Is a directory"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        try {
            read_tree_file(path);
            ADD_FAILURE() << "read";
        } catch (const treefile_error& e) {
            EXPECT_EQ(std::string(e.what()), reason);
        }
    }
}

}  // namespace
}  // namespace runzelk
