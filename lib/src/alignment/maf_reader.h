// MAF, streamed block by block: one `a` block's lines are held at a time
// (at most reader_options::text_limit bytes), and handed out in pieces of
// at most block_columns reference positions. With a region, reading ends
// with the first block past it (the blocks are sorted), unread the rest.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "alignment/format_reader.h"
#include "alignment/line_source.h"
#include "alignment/name_matcher.h"

namespace runzelk {

class maf_reader : public format_reader {
public:
    maf_reader(std::unique_ptr<line_source> in,
               const std::vector<std::string>& leaves,
               const reader_options& options);

    bool next(alignment_block& block) override;
    const char* format() const override { return "MAF"; }
    std::uint64_t blocks_read() const override { return ordinal_; }

private:
    struct row {
        int leaf = -1;
        std::size_t offset = 0;  // into text_
        std::uint64_t line = 0;
        std::uint64_t start = 0, size = 0;
        std::uint64_t src_size = 0;  // the whole source sequence's length
        char strand = '+';
        bool reference = false;
        bool copy = false;  // a later row of its leaf, merged into the first
    };

    bool read_block();
    void start_block();
    bool block_line(std::string_view line);
    void sequence_line(std::string_view line);
    void empty_line(std::string_view line);
    void info_line(std::string_view line);
    void quality_line(std::string_view line);
    void check_text(std::string_view line, std::string_view text, const row& r,
                    std::string_view source);
    [[noreturn]] void sequence_fields(std::string_view line) const;
    [[noreturn]] void bad_letter(std::string_view line, std::string_view text,
                                 std::string_view source) const;
    void keep_row(row r, std::string_view source, std::string_view text);
    void finish_block();
    void reverse_complement();
    void check_order();
    void place_cursor();
    std::uint32_t gather_columns();
    void fill_states(alignment_block& block, std::uint32_t count) const;
    using format_reader::fail;
    [[noreturn]] void fail(const std::string& what) const;

    // The block being read.
    std::uint64_t a_line_ = 0;
    std::uint64_t ordinal_ = 0;  // blocks begun
    std::uint64_t block_ordinal_ = 0;
    std::string text_;       // the rows' text, one after another
    std::size_t width_ = 0;  // text columns
    std::vector<row> rows_;
    std::vector<int> copied_;  // leaves with copy rows
    std::vector<std::uint64_t> doubled_line_;
    int reference_row_ = -1;
    std::string chrom_;

    // The piece to hand out next.
    std::size_t column_ = 0;  // next text column
    std::uint64_t position_ =
        0;  // reference position of the next reference column
    std::uint64_t from_ = 0, to_ = 0;     // reference positions to hand out
    std::vector<std::uint32_t> columns_;  // text columns of this piece
    // With a region: a block of its chromosome was read; no later block
    // can reach into it (the rest of the input is not read).
    bool in_region_chrom_ = false;
    bool past_region_ = false;

    // The reference chromosome of the blocks before: its name, where its
    // last block ended, its source size and the line that first gave it;
    // and the chromosomes left behind, as 64-bit hashes of their names
    // (8 bytes and the set's own overhead each, not their names).
    std::string last_chrom_;
    bool reference_seen_ = false;  // a block had a row of the reference
    std::uint64_t last_start_ = 0, last_end_ = 0, last_size_ = 0,
                  last_line_ = 0;
    std::unordered_set<std::uint64_t> finished_;
};

}  // namespace runzelk
