// A run whose tree and alignment share fewer than two names cannot mean
// anything. The gate holds blocks back until the alignment has shown two
// species that are leaves, so that such a run is refused before anything
// is written: at the end of the input when it comes first, or as soon as
// the second name appears. Held blocks are bounded (hold_limit bytes,
// their states and themselves); past that they flow on, and the check is
// made again at the end.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "alignment/format_reader.h"

namespace runzelk {

class shared_names_gate : public alignment_reader {
public:
    explicit shared_names_gate(std::unique_ptr<format_reader> inner,
                               std::size_t hold_limit = std::size_t{64} << 20);

    bool next(alignment_block& block) override;
    const std::vector<std::string>& unmatched() const override {
        return inner_->unmatched();
    }
    const std::vector<std::string>& chromosomes() const override {
        return inner_->chromosomes();
    }

private:
    bool pull(alignment_block& block);  // one block of the inner reader
    void hold();

    std::unique_ptr<format_reader> inner_;
    std::size_t hold_limit_;
    std::deque<alignment_block> held_;
    bool opened_ = false;
    bool ended_ = false;
};

// The refusal of an alignment that shares fewer than two names with the
// tree, naming a few of its species.
alignment_error too_few_shared(const format_reader& reader);

}  // namespace runzelk
