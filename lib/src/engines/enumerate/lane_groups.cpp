/*
 * Builds the lane groups by growing partial lanes one leaf at a time from a single empty lane,
 * once for each permitted mask. Each lane's delta grows beside its number. Equal deltas then merge
 * into kinds, numbered by first appearance, and kind_of leads from a lane to its kind.
 */
#include "engines/enumerate/lane_groups.h"

#include <algorithm>
#include <stdexcept>

namespace runzelk {

std::vector<lane_group> make_lane_groups(std::size_t leaves,
                                         const std::int32_t* parents,
                                         std::uint32_t changeable) {
    std::vector<lane_group> groups;
    for (std::uint32_t mask = 0; mask < (1u << leaves); ++mask) {
        // A leaf that cannot change keeps its state with its bit clear, so a mask with that bit
        // set would repeat another group's lanes.
        if ((mask & ~changeable) != 0) continue;
        lane_group group;
        group.mask = mask;
        std::size_t count = 1;
        std::uint8_t lanes[max_group_lanes] = {};
        // Each lane's delta, one byte a state.
        std::uint32_t delta[max_group_lanes] = {};
        for (std::size_t t = 0; t < leaves; ++t) {
            const std::uint32_t p = static_cast<std::uint32_t>(parents[t]);
            const bool changes = (changeable >> t & 1u) && !(mask >> t & 1u);
            if (changes) ++group.changed;
            std::uint8_t next[max_group_lanes];
            std::uint32_t next_delta[max_group_lanes];
            std::size_t grown = 0;
            for (std::size_t l = 0; l < count; ++l)
                for (std::uint32_t o = 0; o < 4; ++o) {
                    // A changed leaf triples the lanes and a kept one leaves their number alone:
                    // two changed leaves give 9.
                    if (changes ? o == p : o != p) continue;
                    next[grown] = static_cast<std::uint8_t>(lanes[l] * 4 + o);
                    // Counts stay at most 4, so no byte carries into the next: two changes to
                    // state 2 give 0x20000.
                    next_delta[grown] =
                        delta[l] + (changes ? 1u << (8 * o) : 0u);
                    ++grown;
                }
            count = grown;
            std::copy_n(next, grown, lanes);
            std::copy_n(next_delta, grown, delta);
        }
        group.count = static_cast<std::uint8_t>(count);
        for (std::size_t l = 0; l < count; ++l) {
            group.lanes[l] = lanes[l];
            const std::uint32_t* kinds = group.kind_deltas;
            const std::size_t kind = static_cast<std::size_t>(
                std::find(kinds, kinds + group.kinds, delta[l]) - kinds);
            if (kind == group.kinds) {
                // Checked before the write, which would otherwise run past kind_deltas.
                if (kind == max_group_kinds)
                    throw std::logic_error("more kinds of lanes than deltas");
                group.kind_deltas[kind] = delta[l];
                ++group.kinds;
            }
            group.kind_of[l] = static_cast<std::uint8_t>(kind);
        }
        groups.push_back(group);
    }
    return groups;
}

}  // namespace runzelk
