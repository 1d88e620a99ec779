// The fewest clusters of each set of states, by dynamic programming.
#include "engines/prune/cluster_floors.h"

#include <algorithm>

namespace runzelk {

namespace {

// Above any count of clusters, and far enough below the type's top that
// one more cluster cannot overflow it.
constexpr std::int32_t unreachable = 1 << 30;

}  // namespace

cluster_floors::cluster_floors(const flat_tree& tree)
    : tree_(tree), below_(tree.parent.size()), reached_(tree.parent.size()) {
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x)
            for (int s = 0; s < 16; ++s)
                leaf_[z][x][s] = x == z ? 0 : unreachable;
}

// The fewest clusters of each set at and below a node whose own draw is
// fresh: its state y chosen, one more cluster where y is in the set.
cluster_floors::lanes cluster_floors::fresh(const by_state& h) {
    lanes m;
    for (int s = 0; s < 16; ++s) {
        std::int32_t best = unreachable;
        for (int y = 0; y < 4; ++y)
            best = std::min(best, h[y][s] + (s >> y & 1));
        m[s] = best;
    }
    return m;
}

// A child under a parent of state x keeps x (no new cluster) or draws
// afresh; the parent's floors below add the cheaper of the two.
void cluster_floors::add_child(const by_state& child, std::int32_t parent) {
    const lanes m = fresh(child);
    by_state& sum = below_[parent];
    const bool first = !reached_[parent];
    for (int x = 0; x < 4; ++x)
        for (int s = 0; s < 16; ++s) {
            const std::int32_t term = std::min(child[x][s], m[s]);
            sum[x][s] = first ? term : sum[x][s] + term;
        }
    reached_[parent] = 1;
}

const std::array<int, 16>& cluster_floors::count(const std::uint8_t* column) {
    std::fill(reached_.begin(), reached_.end(), 0);
    // Children before parents: every node's parent comes before it.
    for (std::int32_t v = tree_.node_count(); v-- > 1;) {
        const std::int32_t leaf = tree_.leaf_index[v];
        if (leaf >= 0) {
            if (column[leaf] < 4)
                add_child(leaf_[column[leaf]], tree_.parent[v]);
        } else if (reached_[v]) {
            add_child(below_[v], tree_.parent[v]);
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
