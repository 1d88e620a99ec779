// What the MAF and FASTA readers share beyond the seam: the names they
// matched, and a way for --check to read past blocks out of order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "alignment/alignment_block.h"
#include "alignment/name_matcher.h"

namespace runzelk {

class format_reader : public alignment_reader {
public:
    virtual const name_matcher& names() const = 0;
    virtual const char* format() const = 0;  // "MAF", "FASTA"
    // The file's name as messages give it.
    virtual const std::string& source() const = 0;
    // Input blocks read so far (MAF `a` blocks, FASTA column ranges).
    virtual std::uint64_t blocks_read() const = 0;
    // Bytes of input read so far, before decompression.
    virtual std::uint64_t bytes_read() const = 0;

    // Called, instead of refusing, for a block out of order: one that
    // overlaps the one before it on its chromosome, or returns to a
    // chromosome after blocks of others.
    using order_handler = std::function<void(const alignment_error&)>;
    void on_disorder(order_handler handler) { disorder_ = std::move(handler); }

protected:
    // Refuses the block out of order, or tells the handler.
    void disorder(const alignment_error& error) const {
        if (!disorder_) throw error;
        disorder_(error);
    }

private:
    order_handler disorder_;
};

}  // namespace runzelk
