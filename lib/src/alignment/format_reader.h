// What the MAF and FASTA readers share beyond the seam: their set-up (the
// input, the names matched to the leaves, the options, a row per leaf),
// their refusals, and a way for --check to read past blocks out of order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alignment/alignment_block.h"
#include "alignment/line_source.h"
#include "alignment/name_matcher.h"

namespace runzelk {

class format_reader : public alignment_reader {
public:
    const std::vector<std::string>& unmatched() const override {
        return names_.unmatched();
    }
    const std::vector<std::string>& chromosomes() const override {
        return chromosomes_;
    }
    const name_matcher& names() const { return names_; }
    virtual const char* format() const = 0;  // "MAF", "FASTA"
    // The file's name as messages give it.
    const std::string& source() const { return in_->name(); }
    // Input blocks read so far (MAF `a` blocks, FASTA column ranges).
    virtual std::uint64_t blocks_read() const = 0;
    // Bytes of input read so far, before decompression.
    std::uint64_t bytes_read() const { return in_->raw_bytes(); }

    // Called, instead of refusing, for a block out of order: one that
    // overlaps the one before it on its chromosome, or returns to a
    // chromosome after blocks of others.
    using order_handler = std::function<void(const alignment_error&)>;
    void on_disorder(order_handler handler) { disorder_ = std::move(handler); }

protected:
    // Reads `in` for the tree's `leaves`; a block_columns of 0 is taken
    // as 1.
    format_reader(std::unique_ptr<line_source> in,
                  const std::vector<std::string>& leaves,
                  const reader_options& options);

    // Throws alignment_error for line `line` of the input.
    [[noreturn]] void fail(std::uint64_t line, const std::string& what) const;

    // Refuses the block out of order, or tells the handler.
    void disorder(const alignment_error& error) const {
        if (!disorder_) throw error;
        disorder_(error);
    }

    std::unique_ptr<line_source> in_;
    name_matcher names_;
    std::vector<std::string> chromosomes_;  // the reference chromosomes met
    reader_options options_;
    std::vector<int> row_of_;  // leaf -> the reader's row, -1
    // leaf -> read as missing: a second row of it, with --duplicates missing
    std::vector<unsigned char> doubled_;

private:
    order_handler disorder_;
};

}  // namespace runzelk
