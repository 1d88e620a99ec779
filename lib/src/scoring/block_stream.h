// The blocks of every alignment file in turn, as the scoring loop and the
// check take them, refused where the reference positions do not come in
// order across files (within a file the readers refuse that themselves):
// every output is ordered by chromosome and position.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "alignment/alignment_block.h"
#include "scoring/alignment_scoring.h"

namespace runzelk {

// The reader's error as scoring reports it, "where: what": file_error
// for a file that cannot be opened or read, input_error otherwise.
[[noreturn]] void throw_input_error(const alignment_error& e);

using reader_opener =
    std::function<std::unique_ptr<alignment_reader>(const std::string& path)>;

class block_stream {
public:
    block_stream(std::vector<std::string> paths, reader_opener open);

    // The next block; false after the last file. Throws input_error
    // naming the file and line.
    bool next(alignment_block& block);

    // Alignment species that matched no leaf in any file read so far, in
    // the order first met.
    const std::vector<std::string>& unmatched() const { return unmatched_; }
    // The reference chromosomes of the files read so far, in the order
    // first met (those outside the region too).
    const std::vector<std::string>& chromosomes() const { return chromosomes_; }
    // Where the last block came from ("file, line N").
    std::string where() const;
    const std::string& path() const { return paths_[file_]; }

private:
    bool next_of_reader(alignment_block& block);
    void check_order(const alignment_block& block);
    void collect_names();

    std::vector<std::string> paths_;
    reader_opener open_;
    std::size_t file_ = 0;
    std::unique_ptr<alignment_reader> reader_;
    std::uint64_t line_ = 0;
    std::string chrom_;        // the last block's chromosome
    std::uint64_t start_ = 0;  // and the span of its last block
    std::uint64_t end_ = 0;
    std::set<std::string> finished_;  // chromosomes left behind
    std::vector<std::string> unmatched_;
    std::vector<std::string> chromosomes_;
};

}  // namespace runzelk
