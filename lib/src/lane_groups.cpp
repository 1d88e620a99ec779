/*
 * Lists, for each subset of the changeable leaves, the base-4 codes (lanes) in which those leaves
 * keep their parent's symbol while the other changeable leaves take a different one. Leaves
 * outside changeable keep the parent's symbol too. Each group then sorts its lanes into kinds, so
 * that lanes whose changed leaves add the same count of each symbol share one delta.
 */
#include "lane_groups.h"

#include <algorithm>
#include <stdexcept>

namespace runzelk {

std::vector<lanegroup> makelanegroups(std::size_t leaves,
                                      const std::int32_t* parents,
                                      std::uint32_t changeable) {
    std::vector<lanegroup> groups;
    for (std::uint32_t mask = 0; mask < (1u << leaves); ++mask) {
        if ((mask & ~changeable) != 0) continue;
        lanegroup group;
        group.mask = mask;
        std::size_t count = 1;
        std::uint8_t lanes[max_group_lanes] = {};
        std::uint8_t delta[max_group_lanes][4] = {};
        for (std::size_t t = 0; t < leaves; ++t) {
            const std::uint32_t p = static_cast<std::uint32_t>(parents[t]);
            const bool changes = (changeable >> t & 1u) && !(mask >> t & 1u);
            if (changes) ++group.changed;
            std::uint8_t next[max_group_lanes];
            std::uint8_t nextdelta[max_group_lanes][4];
            std::size_t grown = 0;
            for (std::size_t l = 0; l < count; ++l)
                for (std::uint32_t o = 0; o < 4; ++o) {
                    // A changing leaf branches into the three symbols other than p, a kept leaf
                    // continues with p alone. With parents 0 and 1, both changeable, and mask 2,
                    // the lanes grow from 0 to 1, 2, 3 and then to 5, 9, 13.
                    if (changes ? o == p : o != p) continue;
                    next[grown] = static_cast<std::uint8_t>(lanes[l] * 4 + o);
                    for (int k = 0; k < 4; ++k)
                        nextdelta[grown][k] = delta[l][k];
                    if (changes) ++nextdelta[grown][o];
                    ++grown;
                }
            count = grown;
            for (std::size_t l = 0; l < grown; ++l) {
                lanes[l] = next[l];
                for (int k = 0; k < 4; ++k) delta[l][k] = nextdelta[l][k];
            }
        }
        group.count = static_cast<std::uint8_t>(count);
        for (std::size_t l = 0; l < count; ++l) {
            group.lanes[l] = lanes[l];
            std::size_t kind = 0;
            // Only the counts matter, not which leaf changed: with mask 0 in the same example,
            // lanes 11 and 14 both hold one 2 and one 3 and share a kind, packed one byte per
            // symbol as 0x01010000.
            while (kind < group.kinds &&
                   !std::equal(delta[l], delta[l] + 4, group.kinddelta[kind]))
                ++kind;
            if (kind == group.kinds) {
                if (kind == max_group_kinds)
                    throw std::logic_error("more kinds of lanes than deltas");
                std::copy(delta[l], delta[l] + 4, group.kinddelta[kind]);
                for (int k = 0; k < 4; ++k)
                    group.kindoffsets[kind] |= std::uint32_t{delta[l][k]} << (8 * k);
                ++group.kinds;
            }
            group.kindof[l] = static_cast<std::uint8_t>(kind);
        }
        groups.push_back(group);
    }
    return groups;
}

}  // namespace runzelk
