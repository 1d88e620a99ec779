// The fewest clusters of each set of states, by dynamic programming.
#include "engines/prune/cluster_floors.h"

#include <algorithm>

namespace runzelk {

namespace {

// Bit y of each set: whether a fresh draw of state y adds a cluster to it.
struct set_bits {
    std::array<std::array<std::int32_t, 16>, 4> of{};
    set_bits() {
        for (int y = 0; y < 4; ++y)
            for (int s = 0; s < 16; ++s) of[y][s] = s >> y & 1;
    }
};
const set_bits bits;

}  // namespace

cluster_floors::cluster_floors(const flat_tree& tree)
    : tree_(tree), below_(tree.parent.size()), reached_(tree.parent.size()) {
    // A leaf of state z under a parent of state x: kept if x is z, else
    // drawn afresh.
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x)
            for (int s = 0; s < 16; ++s)
                leaf_[z][x][s] = x == z ? 0 : bits.of[z][s];
}

// The fewest clusters of each set at and below a node whose own draw is
// fresh: its state y chosen, one more cluster where y is in the set.
cluster_floors::lanes cluster_floors::fresh(const by_state& h) {
    lanes m;
    for (int s = 0; s < 16; ++s) m[s] = h[0][s] + bits.of[0][s];
    for (int y = 1; y < 4; ++y)
        for (int s = 0; s < 16; ++s)
            m[s] = std::min(m[s], h[y][s] + bits.of[y][s]);
    return m;
}

// A child node under a parent of state x keeps x (no new cluster) or
// draws afresh: the cheaper of the two, per x.
void cluster_floors::add_node(const by_state& child, std::int32_t parent) {
    const lanes m = fresh(child);
    by_state term;
    for (int x = 0; x < 4; ++x)
        for (int s = 0; s < 16; ++s) term[x][s] = std::min(child[x][s], m[s]);
    add_term(term, parent);
}

void cluster_floors::add_term(const by_state& term, std::int32_t parent) {
    by_state& sum = below_[parent];
    if (!reached_[parent]) {
        sum = term;
        reached_[parent] = 1;
        return;
    }
    for (int x = 0; x < 4; ++x)
        for (int s = 0; s < 16; ++s) sum[x][s] += term[x][s];
}

const std::array<int, 16>& cluster_floors::count(const std::uint8_t* column) {
    std::fill(reached_.begin(), reached_.end(), 0);
    // Children before parents: every node's parent comes before it.
    for (std::int32_t v = tree_.node_count(); v-- > 1;) {
        const std::int32_t leaf = tree_.leaf_index[v];
        if (leaf >= 0) {
            if (column[leaf] < 4)
                add_term(leaf_[column[leaf]], tree_.parent[v]);
        } else if (reached_[v]) {
            add_node(below_[v], tree_.parent[v]);
        }
    }
    floors_.fill(0);
    const std::int32_t root_leaf = tree_.leaf_index[0];
    if (root_leaf >= 0) {
        // A tree of one leaf: its state's sets take one cluster.
        if (column[root_leaf] < 4)
            for (int s = 0; s < 16; ++s)
                floors_[s] = s >> column[root_leaf] & 1;
    } else if (reached_[0]) {
        const lanes m = fresh(below_[0]);
        std::copy(m.begin(), m.end(), floors_.begin());
    }
    return floors_;
}

}  // namespace runzelk
