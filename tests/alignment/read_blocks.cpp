/*
 * Turns alignments into plain text that tests can compare. read_blocks drains a reader into a
 * vector, and show_blocks renders each block as one line. refusal runs the same read and turns an
 * alignment_error into its message, which expect_refusal then checks for place and wording. Other
 * exceptions pass through to the test.
 */
#include "alignment/read_blocks.h"

#include <gtest/gtest.h>

namespace runzelk::testing {

std::vector<alignment_block> read_blocks(const std::string& path,
                                         const std::vector<std::string>& leaves,
                                         const reader_options& options) {
    auto reader = open_alignment(path, leaves, options);
    std::vector<alignment_block> blocks;
    // One block object is handed to every next() call, and push_back stores a copy of it.
    alignment_block block;
    while (reader->next(block)) blocks.push_back(block);
    return blocks;
}

std::string show_block(const alignment_block& block, std::size_t leaf_count) {
    // Starts are 0-based in the block and shown 1-based.
    std::string text = block.chrom + ":" + std::to_string(block.start + 1) +
                       " #" + std::to_string(block.ordinal);
    for (std::size_t c = 0; c < block.columns; ++c) {
        text += ' ';
        // States lie column by column: with three leaves, column 1 and leaf 2 is entry 5. Values 0
        // to 4 index the letters, 4 being missing, and `leaf_count` must match the leaves used for
        // reading.
        for (std::size_t j = 0; j < leaf_count; ++j)
            text += "ACGT-"[block.states[c * leaf_count + j]];
    }
    return text;
}

std::vector<std::string> show_blocks(const std::vector<alignment_block>& blocks,
                                     std::size_t leaf_count) {
    std::vector<std::string> shown;
    for (const auto& block : blocks)
        shown.push_back(show_block(block, leaf_count));
    return shown;
}

std::string refusal(const std::string& path,
                    const std::vector<std::string>& leaves,
                    const reader_options& options) {
    try {
        read_blocks(path, leaves, options);
    } catch (const alignment_error& error) {
        return error.where() + ": " + error.what();
    }
    return "";
}

void expect_refusal(const std::string& path, std::uint64_t line,
                    const std::string& what,
                    const std::vector<std::string>& leaves,
                    const reader_options& options) {
    const std::string where =
        line == 0 ? path : path + ", line " + std::to_string(line);
    const std::string got = refusal(path, leaves, options);
    EXPECT_EQ(got.substr(0, where.size() + 2), where + ": ") << got;
    EXPECT_NE(got.find(what), std::string::npos) << got;
}

std::string fixture(const std::string& name) {
    return std::string(FIXTURES_DIR) + "/alignment/" + name;
}

}  // namespace runzelk::testing
