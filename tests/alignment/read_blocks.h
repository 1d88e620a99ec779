// Reading a whole alignment in tests, and showing its blocks as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "alignment/alignment_block.h"

namespace runzelk::testing {

// Every block of the file, through open_alignment.
std::vector<alignment_block> read_blocks(const std::string& path,
                                         const std::vector<std::string>& leaves,
                                         const reader_options& options = {});

// "chr7:27578829 #0 AAAA- AAAA- ...": the chromosome, the 1-based first
// position, the ordinal, then each column as letters in leaf order (ACGT,
// `-` for missing).
std::string show_block(const alignment_block& block, std::size_t leaf_count);
std::vector<std::string> show_blocks(const std::vector<alignment_block>& blocks,
                                     std::size_t leaf_count);

// "FILE, line N: what" of the refusal, or "" when the file reads.
std::string refusal(const std::string& path,
                    const std::vector<std::string>& leaves,
                    const reader_options& options = {});

// Checks that the file is refused at this line (0: the file, no line)
// with a message holding `what`.
void expect_refusal(const std::string& path, std::uint64_t line,
                    const std::string& what,
                    const std::vector<std::string>& leaves,
                    const reader_options& options);

std::string fixture(const std::string& name);

}  // namespace runzelk::testing
