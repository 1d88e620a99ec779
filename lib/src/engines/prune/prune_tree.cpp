// Flattens the model's tree into index arrays for the pruning engine.
#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "engines/prune/prune_engine.h"

namespace runzelk {

prune_tree::prune_tree(const ravezozo& model) {
    const std::size_t count = model.allnodes.size();
    std::unordered_map<const ravezozo::node*, std::int32_t> index;
    for (std::size_t i = 0; i < count; ++i)
        index.emplace(model.allnodes[i], static_cast<std::int32_t>(i));
    std::unordered_map<const ravezozo::node*, std::int32_t> column;
    for (std::size_t j = 0; j < model.leaves.size(); ++j)
        column.emplace(model.leaves[j], static_cast<std::int32_t>(j));
    leafcount = static_cast<std::int32_t>(model.leaves.size());

    parent.assign(count, -1);
    retain.assign(count, 0.0);
    leafindex.assign(count, -1);
    // Node i's children are childlist[childstart[i]] up to, not including, childlist[childstart[i
    // + 1]], hence the extra entry: nodes with 2, 3 and 0 children give 0, 2, 5, 5.
    childstart.assign(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const ravezozo::node* n = model.allnodes[i];
        retain[i] = n->retain;
        // Node 0 is taken as the root and keeps parent -1; for the others, at() throws if the
        // parent is not in allnodes.
        if (i > 0) {
            parent[i] = index.at(n->parent);
            // The backwards walk relies on parents being created first.
            if (parent[i] >= static_cast<std::int32_t>(i))
                throw std::logic_error("a node precedes its parent");
        }
        const auto leaf = column.find(n);
        if (leaf != column.end()) leafindex[i] = leaf->second;
        childstart[i + 1] =
            childstart[i] + static_cast<std::int32_t>(n->children.size());
        for (const ravezozo::node* c : n->children)
            childlist.push_back(index.at(c));
    }
    lastleaf.assign(count, 0);
    // lastleaf is one past the highest leaf column in the subtree, 0 if it has none: leaves 2 and
    // 5 give 6. Going from the highest index down, a node has heard from all its children before
    // it passes its value to its parent.
    for (std::size_t i = count; i-- > 0;) {
        if (leafindex[i] >= 0) lastleaf[i] = leafindex[i] + 1;
        if (i > 0)
            lastleaf[parent[i]] = std::max(lastleaf[parent[i]], lastleaf[i]);
    }
}

}  // namespace runzelk
