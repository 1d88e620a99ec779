// What the MAF and FASTA readers share beyond the seam: the names they
// matched, and a way for --check to read past overlapping blocks.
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

    // Called, instead of refusing, for a block that overlaps the one
    // before it on its chromosome.
    using overlap_handler = std::function<void(const alignment_error&)>;
    void on_overlap(overlap_handler handler) { overlap_ = std::move(handler); }

protected:
    overlap_handler overlap_;
};

}  // namespace runzelk
