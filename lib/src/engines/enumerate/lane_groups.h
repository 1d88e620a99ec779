// How the columns that differ only in their last few leaves ("lanes")
// share foreground work (private to the library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace runzelk {

// At most this many last leaves are lanes: 4^4 lanes.
constexpr std::size_t max_lane_leaves = 4;
constexpr std::size_t max_lanes = 256;
constexpr std::size_t max_group_lanes = 81;  // 3^max_lane_leaves
// Distinct deltas: the ways to share max_lane_leaves changes among four
// states, (max_lane_leaves + 3) choose 3.
constexpr std::size_t max_group_kinds = 35;

// The lanes that keep the same lane branches (bit t of `mask`: lane leaf t
// keeps its parent's state), with how many changed lane branches took each
// state. Lanes with equal deltas have equal tallies, so bit-identical
// foreground values: each distinct delta ("kind") is summed once.
struct lane_group {
    std::uint32_t mask = 0;
    std::uint8_t count = 0;
    std::uint8_t changed = 0;  // changed lane branches, the same in each lane
    std::uint8_t kinds = 0;
    std::uint8_t lanes[max_group_lanes] = {};  // lane: state of leaf 0 slowest
    std::uint8_t kind_of[max_group_lanes] = {};
    // Kind j's delta: how many changed lane branches took state k, in
    // byte k.
    std::uint32_t kind_deltas[max_group_kinds] = {};
};

// The groups of `leaves` lane leaves whose parents have the states
// `parents`, by rising mask. A lane leaf that cannot change (bit clear in
// `changeable`) must keep its parent's state: lanes where it does not are
// in no group, as they have no foreground value.
std::vector<lane_group> make_lane_groups(std::size_t leaves,
                                         const std::int32_t* parents,
                                         std::uint32_t changeable);

}  // namespace runzelk
