#include "scoring/block_shard.h"

#include "scoring/scoring_setup.h"

namespace runzelk {

column_range shard_blocks(const scoring_settings& settings,
                          const std::vector<std::string>& leaves) {
    refuse_standard_input(settings,
                          "--shard reads the alignments twice (first to "
                          "count their blocks)");
    const std::unique_ptr<block_stream> blocks = open_blocks(settings, leaves);
    alignment_block block;
    std::uint64_t count = 0;
    while (blocks->next(block)) ++count;
    return shard_columns(count, settings.shard);
}

bool shard_source::next(alignment_block& block) {
    while (taken_ < range_.end) {
        if (!blocks_.next(block)) return false;
        if (taken_++ >= range_.first) return true;
    }
    return false;
}

}  // namespace runzelk
