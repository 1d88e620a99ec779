// Alignment names to tree leaves: the --map file, and what it changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alignment/map_file.h"
#include "alignment/read_blocks.h"

namespace runzelk {
namespace {

using testing::fixture;
using testing::read_blocks;
using testing::show_blocks;

// The map expected below covers human and mouse only. `rn` has no entry and is found under its own
// name.
const std::vector<std::string> leaves = {"human", "mouse", "rn"};

TEST(MapFile, PairsInFileOrder) {
    // The leaves are passed in because each mapped leaf is checked against them, as the `moose`
    // case below shows.
    const auto map = read_map_file(fixture("names.map"), leaves);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"hg", "human"}, {"mm", "mouse"}};
    EXPECT_EQ(map, expected);
}

TEST(MapFile, BadLinesAreNamed) {
    // Each text starts with `, line` because the fixture's path is put in front of it in the
    // comparison. Map errors are matched whole, unlike the refusals tested through expect_refusal.
    const struct {
        const char* file;
        const char* what;
    } cases[] = {
        {"bad/map-columns.map",
         ", line 2: map line has 3 columns, not 2 (alignment name, leaf name)"},
        {"bad/map-leaf.map",
         ", line 3: map names leaf 'moose', which the tree does not have"},
        {"bad/map-twice.map",
         ", line 3: alignment name 'hg' is mapped twice (first on line 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            read_map_file(fixture(c.file), leaves);
            // Reached only if the bad map was accepted.
            ADD_FAILURE() << "read";
        } catch (const alignment_error& error) {
            EXPECT_EQ(error.where() + ": " + error.what(),
                      fixture(c.file) + c.what);
        }
    }
}

TEST(MapFile, MappedNamesFirstThenTheLeaves) {
    // The reference named as the alignment names it, or as its leaf.
    for (const char* reference : {"hg", "human"}) {
        SCOPED_TRACE(reference);
        reader_options options;
        options.reference = reference;
        options.map = read_map_file(fixture("names.map"), leaves);
        // The columns are the same as those the MAF tests expect from this file with the leaves
        // hg, mm, rn and reference hg, so mapping changes only the names, not positions or
        // letters.
        EXPECT_EQ(show_blocks(read_blocks(fixture("two-chromosomes.maf"),
                                          leaves, options),
                              3),
                  (std::vector<std::string>{"chr1:11 #0 AAA CC- GGG TTT AA-",
                                            "chr1:16 #1 AA- CG- GT-",
                                            "chr2:1 #2 -C- -C- AA-"}));
    }
}

}  // namespace
}  // namespace runzelk
