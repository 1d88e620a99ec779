// The tree half of the model: construction, the Newick reader and
// presence propagation.
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/model_steps.h"

namespace runzelk {

namespace {

void free_nodes(ravezozo& model) {
    for (ravezozo::node* n : model.allnodes) delete n;
    model.allnodes.clear();
    model.root = nullptr;
}

}  // namespace

ravezozo::ravezozo(std::string tree_text)
    : ravezozo(std::move(tree_text), &std::cerr) {}

ravezozo::ravezozo(std::string tree_text, std::ostream* messages)
    : messages_(messages) {
    if (messages_) *messages_ << "Initialize RavEzozo ... ";
    root = new node;
    root->flag = flag_unset;
    root->retain = 0.0;
    root->name = "root";
    allnodes.push_back(root);
    ancestors.push_back(root);
    nodecount = 1;
    ancestorcount = 1;
    leafcount = 0;
    innersymbols = {"0", "1", "2", "3"};
    leafsymbols = {"0", "1", "2", "3", "4"};
    letters = {"A", "C", "G", "T", "-"};
    try {
        readtree(*this, tree_text, root);
    } catch (...) {
        // The refusal gets a line of its own: end the open message line.
        if (messages_) *messages_ << std::endl;
        free_nodes(*this);
        throw;
    }
    if (messages_) *messages_ << "done." << std::endl;
}

ravezozo::~ravezozo() {
    free_nodes(*this);
    if (messages_) *messages_ << "RavEzozo has just been freed." << std::endl;
}

void insertnode(ravezozo& model, ravezozo::node* parent) {
    ravezozo::node* n = new ravezozo::node;
    n->flag = flag_unset;
    n->parent = parent;
    model.allnodes.push_back(n);
    ++model.nodecount;
}

namespace {

std::string quoted(char c) { return std::string("'") + c + "'"; }

// Where the branch length that starts at the ':' at `colon` ends: at the
// next ',' or ')', or at the end of the text.
std::size_t length_end(const std::string& text, std::size_t colon) {
    std::size_t end = colon + 1;
    while (end < text.size() && text[end] != ',' && text[end] != ')') ++end;
    return end;
}

// Walks the text as readtree does but keeps only the depth of the cursor,
// so that text whose groups close past the root or never close is refused
// before a node is made for each of its characters: 50 MB of '(' would
// otherwise take gigabytes and a minute to refuse.
void check_grouping(const std::string& text) {
    const std::size_t length = text.size();
    std::size_t depth = 0;  // 0: the cursor is on the root
    bool root_children = false;
    std::size_t i = 0;
    while (i < length) {
        const char c = text[i];
        if (c == '(') {
            if (depth == 0 && root_children)
                throw tree_error(i,
                                 "'(' after the tree is complete; the "
                                 "file must hold one tree as its last word");
            root_children = true;
            ++depth;
            ++i;
        } else if (c == ',' || c == ')') {
            if (depth == 0)
                throw tree_error(
                    i,
                    quoted(c) + (c == ',' ? " outside the tree's outermost "
                                            "group (check the parentheses)"
                                          : " closes a group that was never "
                                            "opened (check the parentheses)"));
            if (c == ')') --depth;
            ++i;
        } else if (c == ':') {
            if (i == 0)
                throw tree_error(i,
                                 "':' with no node before it; expected a "
                                 "Newick tree such as (A:0.1,B:0.2);");
            if (depth == 0 && !root_children)
                throw tree_error(i,
                                 "branch length outside any group; "
                                 "write the tree as (A:0.1,B:0.2);");
            i = length_end(text, i);
        } else {
            ++i;
        }
    }
    if (depth > 0)
        throw tree_error(length, "the tree text ends inside " +
                                     std::to_string(depth) +
                                     " open group(s): ')' missing");
}

}  // namespace

// One left-to-right pass, after check_grouping has refused text whose
// groups do not nest. Besides building the nodes it refuses text that
// would leave the tree unsound: a node without a branch length, or no leaf
// at all.
void readtree(ravezozo& model, std::string tree_text,
              ravezozo::ravezozo::node* start) {
    const std::size_t length = tree_text.size();
    if (length == 0)
        throw tree_error(0,
                         "the tree text is empty; expected a Newick tree "
                         "such as (A:0.1,B:0.2);");
    check_grouping(tree_text);

    // Where the text of each node still waiting for its branch length
    // begins (just after the '(' or ',' that creates it), so that a
    // missing length can be pointed at.
    std::unordered_map<const ravezozo::node*, std::size_t> awaiting_length;
    auto create = [&](ravezozo::node* parent, std::size_t at) {
        insertnode(model, parent);
        ravezozo::node* made = model.allnodes.back();
        parent->children.push_back(made);
        awaiting_length.emplace(made, at);
        return made;
    };

    ravezozo::node* cursor = start;
    std::string name_text;
    std::size_t i = 0;
    while (i < length) {
        const char c = tree_text[i];
        if (c == '(') {
            cursor = create(cursor, i + 1);
            ++i;
        } else if (c == ',' || c == ')') {
            cursor = cursor->parent;
            if (c == ',') cursor = create(cursor, i + 1);
            ++i;
        } else if (c == ':') {
            const std::size_t end = length_end(tree_text, i);
            if (cursor == start) {
                // A length on the root itself: nothing reads it.
                name_text.clear();
                i = end;
                continue;
            }
            if (!cursor->children.empty()) {
                // An internal node; a label before its ':' (such as a
                // support value) is dropped.
                cursor->name = "ancester";
                model.ancestors.push_back(cursor);
                ++model.ancestorcount;
            } else {
                cursor->name = name_text;
                model.leaves.push_back(cursor);
                ++model.leafcount;
            }
            name_text.clear();
            const std::string length_text =
                tree_text.substr(i + 1, end - i - 1);
            const double t = std::strtod(length_text.c_str(), nullptr);
            cursor->retain = std::exp(-t);
            awaiting_length.erase(cursor);
            i = end;
        } else {
            name_text += c;
            ++i;
        }
    }

    if (!awaiting_length.empty()) {
        std::size_t first = length;
        for (const auto& entry : awaiting_length)
            if (entry.second < first) first = entry.second;
        throw tree_error(first,
                         "the node that starts here has no ':' and "
                         "branch length (every node but the root "
                         "needs one)");
    }
    if (model.leafcount == 0)
        throw tree_error(0,
                         "the tree text has no leaf; expected a Newick tree "
                         "such as (A:0.1,B:0.2);");
}

std::int32_t getconpat(ravezozo::node* n) {
    if (n->children.empty()) return n->flag;
    for (ravezozo::node* c : n->children) {
        std::int32_t v = c->flag;
        if (v == flag_unset) v = getconpat(c);
        if (v > n->flag) n->flag = v;
    }
    return n->flag;
}

}  // namespace runzelk
