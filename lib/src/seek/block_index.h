// The index of a bgzip-compressed MAF's blocks, FILE.zi beside FILE:
// where each block begins (a BGZF virtual offset and its line) and which
// reference positions its first row holds, so that --region and --shard
// seek to their first block instead of reading from the start.
//
// The index is text. Its header lines start with ##:
//   ##zelkscore block index 1
//   ##alignment_bytes N        the MAF's size when the index was built
//   ##alignment_mtime S.NNNNNNNNN  and its modification time
// then one line per `a` block, tab-separated: the block's first s row's
// source (hg38.chr1), its start on the + strand (0-based), its size
// (reference positions), the BGZF virtual offset of the `a` line and
// that line's number. An index whose size or time differ from the MAF's
// is refused, not used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alignment/line_source.h"

namespace runzelk {

struct indexed_block {
    std::string source;  // the first row's source name
    std::uint64_t start = 0, size = 0;
    seek_point at;  // the `a` line
};

using block_index = std::vector<indexed_block>;

// FILE.zi for FILE.
std::string index_path(const std::string& alignment);

// Reads the bgzip-compressed MAF `alignment` (on `threads` threads of
// decompression) and writes its index, complete or not at all. Throws
// input_error: not bgzip-compressed, a block without an s line, blocks of
// one source out of order or overlapping (they must be sorted, as for
// scoring), a build without htslib (the message says how to get it);
// write_error for the index file.
void write_block_index(const std::string& alignment, unsigned threads);

// The index of `alignment`; nothing when it has none (or the build cannot
// seek). Throws input_error for an index that is malformed or older than
// the file.
std::optional<block_index> read_block_index(const std::string& alignment);

}  // namespace runzelk
