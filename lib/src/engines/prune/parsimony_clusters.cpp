// Fitch's parsimony, counting each state's clusters.
#include "engines/prune/parsimony_clusters.h"

namespace runzelk {

namespace {

// The states that most of the children's sets allow: Fitch's set for a
// node of any number of children. 0 when no child has a present leaf.
std::uint8_t most_allowed(const flat_tree& tree, std::int32_t v,
                          const std::vector<std::uint8_t>& set) {
    int allowed[4] = {0, 0, 0, 0};
    for (std::int32_t k = tree.child_start[v]; k < tree.child_start[v + 1];
         ++k) {
        const std::uint8_t s = set[tree.child_list[k]];
        for (int b = 0; b < 4; ++b) allowed[b] += s >> b & 1;
    }
    // Starting at 1 leaves the result empty when no child allows a state, since a count of 0 never
    // equals `most`. Children with sets {0, 1}, {1} and {2} give counts 1, 2, 1, 0 and so the set
    // {1}.
    int most = 1;
    for (int b = 0; b < 4; ++b) most = allowed[b] > most ? allowed[b] : most;
    std::uint8_t out = 0;
    for (int b = 0; b < 4; ++b)
        if (allowed[b] == most) out = static_cast<std::uint8_t>(out | 1 << b);
    return out;
}

// `set` must hold a state, since the loop ends only at a set bit.
int lowest_state(std::uint8_t set) {
    int b = 0;
    while (!(set >> b & 1)) ++b;
    return b;
}

}  // namespace

parsimony_clusters::parsimony_clusters(const flat_tree& tree)
    : tree_(tree), set_(tree.parent.size(), 0), state_(tree.parent.size(), 0) {}

std::array<int, 4> parsimony_clusters::count(const std::uint8_t* column) {
    const std::int32_t n = tree_.node_count();
    // Falling indices reach children before their parent, as most_allowed needs; the rising loop
    // below relies on the same numbering to find the parent's state already chosen.
    for (std::int32_t v = n; v-- > 0;) {
        const std::int32_t leaf = tree_.leaf_index[v];
        if (leaf >= 0)
            set_[v] = static_cast<std::uint8_t>(
                column[leaf] < 4 ? 1 << column[leaf] : 0);
        else
            set_[v] = most_allowed(tree_, v, set_);
    }
    std::array<int, 4> clusters{0, 0, 0, 0};
    for (std::int32_t v = 0; v < n; ++v) {
        // The state_ of a skipped node may be left from an earlier column, but no present node
        // reads it: a node with a present child has a non-empty set itself.
        if (set_[v] == 0) continue;
        const std::int32_t p = tree_.parent[v];
        if (p >= 0 && (set_[v] >> state_[p] & 1)) {
            state_[v] = state_[p];
            continue;
        }
        state_[v] = static_cast<std::uint8_t>(lowest_state(set_[v]));
        ++clusters[state_[v]];
    }
    return clusters;
}

std::array<double, 4> parsimony_clusters::hidden(
    const std::array<double, 4>& bg) const {
    const double total = (bg[0] + bg[1]) + (bg[2] + bg[3]);
    std::array<double, 4> draws{0.0, 0.0, 0.0, 0.0};
    for (std::int32_t v = 1; v < tree_.node_count(); ++v) {
        if (set_[v] == 0 || state_[v] != state_[tree_.parent[v]]) continue;
        const int b = state_[v];
        const double r = tree_.retain[v];
        const double p = bg[b] / total;
        // With r = 0.9 and p = 0.25 the branch adds 0.025 / 0.925, about 0.027 of a draw.
        draws[b] += (1.0 - r) * p / (r + (1.0 - r) * p);
    }
    return draws;
}

}  // namespace runzelk
