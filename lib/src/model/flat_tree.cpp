/*
 * Converts the pointer-linked model into index arrays and refuses models whose links or lists are
 * inconsistent. flatten first checks the lists and counts, then numbers the nodes by their place
 * in allnodes; that map turns each pointer into an index while leaves, ancestors, parents and
 * children are recorded. The last leaf positions are derived from the finished arrays.
 * children_first then works on the flat arrays alone.
 */
#include "model/flat_tree.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace runzelk {

namespace {

using node_index = std::unordered_map<const ravezozo::node*, std::int32_t>;

[[noreturn]] void refuse(const std::string& what) {
    throw std::invalid_argument(
        "the model is not a tree the engines can "
        "score: " +
        what);
}

// The order of the tests matters: allnodes is known to be non-empty before its first entry is
// read, and ancestors before its own.
void check_lists(const ravezozo& model) {
    const std::size_t n = model.allnodes.size();
    if (n == 0 || model.allnodes[0] != model.root ||
        model.root->parent != nullptr || model.ancestors.empty() ||
        model.ancestors[0] != model.root ||
        static_cast<std::size_t>(model.nodecount) != n ||
        static_cast<std::size_t>(model.leafcount) != model.leaves.size() ||
        static_cast<std::size_t>(model.ancestorcount) !=
            model.ancestors.size() ||
        model.leaves.empty())
        refuse("its node lists and counts disagree");
}

// emplace leaves an existing key alone and returns false, which exposes a duplicate; otherwise one
// node would stand for two indices.
node_index number_nodes(const ravezozo& model) {
    node_index index;
    for (std::size_t i = 0; i < model.allnodes.size(); ++i)
        if (!index.emplace(model.allnodes[i], static_cast<std::int32_t>(i))
                 .second)
            refuse("a node is listed twice in allnodes");
    return index;
}

std::int32_t find(const node_index& index, const ravezozo::node* n,
                  const char* what) {
    const auto it = index.find(n);
    if (it == index.end()) refuse(what);
    return it->second;
}

// Leaves and ancestors, each node but the root registered exactly once.
void register_nodes(const ravezozo& model, const node_index& index,
                    flat_tree& tree) {
    const std::size_t n = model.allnodes.size();
    std::vector<int> registered(n, 0);
    tree.leaf_index.assign(n, -1);
    for (const ravezozo::node* leaf : model.leaves) {
        const std::int32_t i =
            find(index, leaf, "a leaf is not a node in allnodes");
        // Index 0 is the root, so a tree of a single node is refused.
        if (!leaf->children.empty() || i == 0)
            refuse("a leaf is not a childless node other than the root");
        tree.leaf_index[static_cast<std::size_t>(i)] =
            static_cast<std::int32_t>(tree.leaves.size());
        tree.leaves.push_back(i);
        ++registered[static_cast<std::size_t>(i)];
    }
    for (const ravezozo::node* a : model.ancestors) {
        const std::int32_t i =
            find(index, a, "an ancestor is not a node in allnodes");
        if (a->children.empty())
            refuse("an ancestor is not a node with children");
        tree.ancestors.push_back(i);
        ++registered[static_cast<std::size_t>(i)];
    }
    // Catches a node missing from both lists as well as one repeated within a list.
    for (int count : registered)
        if (count != 1)
            refuse(
                "a node is not registered exactly once as leaf or "
                "ancestor");
}

// Parents, retains and child lists, each node after its parent.
void link_nodes(const ravezozo& model, const node_index& index,
                flat_tree& tree) {
    const std::size_t n = model.allnodes.size();
    tree.parent.assign(n, -1);
    tree.retain.assign(n, 0.0);
    // One entry more than there are nodes, so the last node's range has an end too. A root with
    // leaves 1 and 2 gives child_list {1, 2} and child_start {0, 2, 2, 2}.
    tree.child_start.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const ravezozo::node* node = model.allnodes[i];
        const auto self = static_cast<std::int32_t>(i);
        tree.retain[i] = node->retain;
        if (i > 0) {
            // The lookup precedes the use of node->parent, so a parent outside allnodes is refused
            // before its child list is read.
            const std::int32_t p =
                find(index, node->parent, "a node's parent is not in allnodes");
            const auto& siblings = node->parent->children;
            // Requiring a smaller parent index rules out cycles, since every step upwards lowers
            // the index.
            if (p >= self ||
                std::count(siblings.begin(), siblings.end(), node) != 1)
                refuse(
                    "a node does not follow its parent in allnodes, or "
                    "is not once among its parent's children");
            tree.parent[i] = p;
        }
        for (const ravezozo::node* c : node->children) {
            const std::int32_t child =
                find(index, c, "a child is not a node in allnodes");
            // The same link checked from the parent's side: a node may not list a child that names
            // another parent.
            if (c->parent != node || child <= self)
                refuse("a child does not follow its parent in allnodes");
            tree.child_list.push_back(child);
        }
        tree.child_start[i + 1] =
            static_cast<std::int32_t>(tree.child_list.size());
    }
}

// Needs leaf_index and parent filled in. Going backwards, a node has received the maximum of all
// its children before it passes its own value up. If root 0 has child 1, and 1 has leaves 2 and 3
// at positions 0 and 1, last_leaf becomes {2, 2, 1, 2}.
void mark_last_leaves(flat_tree& tree) {
    const std::size_t n = tree.parent.size();
    tree.last_leaf.assign(n, 0);
    for (std::size_t i = n; i-- > 0;) {
        if (tree.leaf_index[i] >= 0) tree.last_leaf[i] = tree.leaf_index[i] + 1;
        if (i > 0) {
            std::int32_t& above =
                tree.last_leaf[static_cast<std::size_t>(tree.parent[i])];
            above = std::max(above, tree.last_leaf[i]);
        }
    }
}

}  // namespace

flat_tree flatten(const ravezozo& model) {
    check_lists(model);
    const node_index index = number_nodes(model);
    flat_tree tree;
    register_nodes(model, index, tree);
    link_nodes(model, index, tree);
    mark_last_leaves(tree);
    return tree;
}

// Children before parents, each node's children in their order.
std::vector<std::int32_t> children_first(const flat_tree& tree) {
    std::vector<std::int32_t> order;
    // Each entry holds a node and how many of its children have been pushed so far. An explicit
    // stack keeps a deep tree from exhausting the call stack.
    std::vector<std::pair<std::int32_t, std::int32_t>> stack{{0, 0}};
    while (!stack.empty()) {
        auto& [v, next] = stack.back();
        if (next < tree.child_start[v + 1] - tree.child_start[v]) {
            const std::int32_t c =
                tree.child_list[tree.child_start[v] + next++];
            // This may reallocate the stack and invalidate v and next, so next is advanced before
            // it and neither is used after it.
            stack.emplace_back(c, 0);
        } else {
            // All children are done by now. For a root with leaves 1 and 2 the order is 1, 2, 0,
            // whereas walking the indices backwards would give 2, 1, 0.
            order.push_back(v);
            stack.pop_back();
        }
    }
    return order;
}

}  // namespace runzelk
