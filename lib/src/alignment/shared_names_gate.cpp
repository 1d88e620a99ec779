/*
 * Passes an inner reader's blocks on through a queue, which the first call of next() fills and
 * later calls empty before they read further. Both paths go through pull(), the one place that
 * sees the end of the input and throws if fewer than two names are shared there. The count of
 * shared names belongs to the inner reader and is asked for again before each block read ahead.
 */
#include "alignment/shared_names_gate.h"

#include <utility>

namespace runzelk {

alignment_error too_few_shared(const format_reader& reader) {
    const name_matcher& names = reader.names();
    std::string what =
        "the alignment and the tree share " + std::to_string(names.shared()) +
        (names.shared() == 1 ? " name" : " names") + ", fewer than two";
    const auto& unmatched = names.unmatched();
    if (!unmatched.empty()) {
        what += "; alignment species with no leaf:";
        for (std::size_t k = 0; k < unmatched.size() && k < 5; ++k)
            what += " " + unmatched[k];
        if (unmatched.size() > 5) what += " ...";
        what += " (a --map file names their leaves)";
    } else if (reader.blocks_read() == 0) {
        what += "; it holds no alignment";
    }
    return alignment_error(reader.source(), what);
}

shared_names_gate::shared_names_gate(std::unique_ptr<format_reader> inner,
                                     std::size_t hold_limit)
    : inner_(std::move(inner)), hold_limit_(hold_limit) {}

bool shared_names_gate::pull(alignment_block& block) {
    if (ended_) return false;
    if (inner_->next(block)) return true;
    ended_ = true;
    if (inner_->names().shared() < 2) throw too_few_shared(*inner_);
    return false;
}

// Reads ahead until two names are shared, the end, or the bound.
void shared_names_gate::hold() {
    std::size_t bytes = 0;
    while (inner_->names().shared() < 2 && bytes <= hold_limit_) {
        alignment_block block;
        if (!pull(block)) return;
        // Measured before the move below, which takes the storage away from `block`. The bound is
        // tested ahead of each read, so the held bytes can pass it by one block.
        bytes +=
            sizeof(block) + block.states.capacity() + block.chrom.capacity();
        held_.push_back(std::move(block));
    }
}

bool shared_names_gate::next(alignment_block& block) {
    if (!opened_) {
        hold();
        opened_ = true;
    }
    if (held_.empty()) return pull(block);
    block = std::move(held_.front());
    held_.pop_front();
    return true;
}

}  // namespace runzelk
