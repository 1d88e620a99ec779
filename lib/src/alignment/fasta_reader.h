// Aligned FASTA. Its rows are whole sequences, so the reader holds the
// rows of every record that is a tree leaf (and the reference's), one
// byte per column: leaves x alignment length bytes, refused beyond
// reader_options::text_limit. Records of other species are checked and
// counted, not kept. The reference positions are handed out in ranges of
// block_columns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "alignment/format_reader.h"
#include "alignment/line_source.h"
#include "alignment/name_matcher.h"

namespace runzelk {

class fasta_reader : public format_reader {
public:
    fasta_reader(std::unique_ptr<line_source> in,
                 const std::vector<std::string>& leaves,
                 const reader_options& options);

    bool next(alignment_block& block) override;
    const char* format() const override { return "FASTA"; }
    std::uint64_t blocks_read() const override { return ranges_; }

private:
    struct record {
        std::string name;
        std::uint64_t line = 0;
        int leaf = -1;
        bool kept = false;  // its letters are in rows_
        bool reference = false;
        std::uint64_t length = 0;
        int merge_row = -1;  // a copy of the species of this row of rows_
    };

    void read_all();
    void start_record(std::string_view header);
    void sequence_line(std::string_view line);
    [[noreturn]] void bad_letter(std::string_view line, std::size_t c) const;
    void end_record();
    void merge(int into, std::uint64_t column, std::uint8_t code);
    void finish();
    std::uint64_t gather_columns(std::uint64_t range);
    void fill_states(alignment_block& block) const;

    record current_;                               // the record being read
    std::uint64_t records_ = 0;                    // records begun
    std::string first_name_;                       // the first record's name
    std::vector<std::vector<std::uint8_t>> rows_;  // base codes of kept records
    std::vector<std::string> kept_names_;          // and their names
    std::uint64_t held_ = 0;                       // bytes in rows_
    int reference_row_ = -1;
    std::string chrom_;
    std::uint64_t reference_line_ = 0;

    std::uint64_t width_ = 0;        // columns of every record
    std::uint64_t ref_letters_ = 0;  // the reference's letters: its length
    std::uint64_t column_ = 0;       // next column to hand out
    std::uint64_t position_ = 0;     // its reference position, if it is one
    std::uint64_t from_ = 0, to_ = 0;
    std::uint64_t ranges_ = 0;  // ranges handed out or passed over
    std::vector<std::uint64_t> columns_;
};

}  // namespace runzelk
