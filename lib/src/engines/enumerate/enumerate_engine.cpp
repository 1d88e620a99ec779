#include "engines/enumerate/enumerate_engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "runzelk/column_count.h"
#include "engines/enumerate/enumerate_scorer.h"
#include "engines/enumerate/tally_terms.h"

namespace runzelk {

namespace {

// Checks that the model is a tree as the reader builds it and numbers its
// nodes by their place in allnodes.
std::unordered_map<const ravezozo::node*, std::int32_t> numbernodes(
    const ravezozo& model) {
    auto refuse = [](const std::string& what) {
        throw std::invalid_argument("the model is not a tree the engine can "
                                    "score: " + what);
    };
    const std::size_t n = model.allnodes.size();
    if (n == 0 || model.allnodes[0] != model.root ||
        model.ancestors.empty() || model.ancestors[0] != model.root ||
        static_cast<std::size_t>(model.nodecount) != n ||
        static_cast<std::size_t>(model.leafcount) != model.leaves.size() ||
        static_cast<std::size_t>(model.ancestorcount) !=
            model.ancestors.size() ||
        model.leaves.empty())
        refuse("its node lists and counts disagree");
    std::unordered_map<const ravezozo::node*, std::int32_t> index;
    for (std::size_t i = 0; i < n; ++i)
        if (!index.emplace(model.allnodes[i], static_cast<std::int32_t>(i))
                 .second)
            refuse("a node is listed twice in allnodes");
    std::vector<int> registered(n, 0);
    for (const ravezozo::node* leaf : model.leaves) {
        auto it = index.find(leaf);
        if (it == index.end() || !leaf->children.empty() || it->second == 0)
            refuse("a leaf is not a childless node other than the root");
        ++registered[it->second];
    }
    for (const ravezozo::node* a : model.ancestors) {
        auto it = index.find(a);
        if (it == index.end() || a->children.empty())
            refuse("an ancestor is not a node with children");
        ++registered[it->second];
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (registered[i] != 1)
            refuse("a node is not registered exactly once as leaf or ancestor");
        const ravezozo::node* node = model.allnodes[i];
        for (const ravezozo::node* c : node->children) {
            auto it = index.find(c);
            if (it == index.end() || c->parent != node ||
                it->second <= static_cast<std::int32_t>(i))
                refuse("a child does not follow its parent in allnodes");
        }
        if (i > 0) {
            auto it = index.find(node->parent);
            if (it == index.end() || it->second >= static_cast<std::int32_t>(i))
                refuse("a node does not follow its parent in allnodes");
        }
    }
    return index;
}

}  // namespace

enumerate_engine::enumerate_engine(const ravezozo& model,
                                   const std::vector<double>& bg,
                                   unsigned threads, std::size_t tail,
                                   bool tables, sums_build build) {
    if (bg.size() != 4)
        throw std::invalid_argument("the background needs four values");
    const std::vector<sums_build> runnable = runnablebuilds();
    build_ = build == sums_build::widest ? runnable.back() : build;
    if (std::find(runnable.begin(), runnable.end(), build_) == runnable.end())
        throw std::invalid_argument(
            "this processor does not run that build of the foreground sums");
    checkcountable(model);
    const auto index = numbernodes(model);
    for (int k = 0; k < 4; ++k) bg_[k] = bg[k];

    const std::size_t n = model.allnodes.size();
    branches_.resize(n);
    for (std::size_t i = 1; i < n; ++i) {
        const ravezozo::node* node = model.allnodes[i];
        branch& b = branches_[i];
        b.parent = index.at(node->parent);
        const double r = node->retain;
        const double d = 1.0 - r;
        b.rigid = r == 1.0;
        b.ratio = r / d;
        b.keep = 1 - r;
        for (int k = 0; k < 4; ++k) {
            b.unchanged[k] = bg_[k] * d + r;
            b.changed[k] = d * bg_[k];
        }
    }
    for (const ravezozo::node* leaf : model.leaves)
        leafnodes_.push_back(index.at(leaf));
    for (const ravezozo::node* a : model.ancestors)
        ancestornodes_.push_back(index.at(a));
    // The tail: as many leaves as a block can hold, and with several
    // threads few enough that there are two blocks for each.
    const std::size_t leaves = leafnodes_.size();
    if (tail != 0) {
        tail_ = std::min({tail, leaves, max_tail});
    } else {
        tail_ = std::min(leaves, max_tail);
        std::uint64_t blocks = 1;
        for (std::size_t j = tail_; j < leaves; ++j) blocks *= 5;
        const std::uint64_t wanted = threads > 1 ? 2ull * threads : 1;
        const std::size_t least = std::min<std::size_t>(leaves, 3);
        while (tail_ > least && blocks < wanted) {
            --tail_;
            blocks *= 5;
        }
    }

    // The model's own gamma tables, built the same way: std::lgamma sets a
    // global sign, so this runs before any scorer thread starts.
    const double alpha0 = ((0.0 + bg_[0] + bg_[1]) + bg_[2]) + bg_[3];
    const std::int32_t reach = model.gammareach();
    std::vector<double> total;
    for (std::int32_t j = 0; j <= reach; ++j)
        total.push_back(std::exp(std::lgamma(alpha0 + j)));
    for (std::int32_t j = 0; j <= reach; ++j)
        totalquotients_.push_back(total[0] / total[j]);
    for (int k = 0; k < 4; ++k) {
        std::vector<double> row;
        for (std::int32_t j = 0; j <= reach; ++j)
            row.push_back(std::exp(std::lgamma(bg_[k] + j)));
        for (std::int32_t j = 0; j <= reach; ++j)
            basequotients_[k].push_back(row[j] / row[0]);
        // Room for the foreground sums, which read the quotients of all
        // eight offsets from a tally's first.
        basequotients_[k].resize(basequotients_[k].size() + 8, 0.0);
    }

    // Each set's list is the list of the set without its last node grown
    // by that node's ratio: getcoeff's own steps, one at a time.
    const std::size_t others = branches_.size() - 1;
    if (tables && others <= tabled_branches) {
        const std::size_t stride = branches_.size();
        coefficienttable_.assign((std::size_t{1} << others) * stride, 0.0);
        coefficienttable_[0] = 1.0;
        for (std::size_t set = 1; set < (std::size_t{1} << others); ++set) {
            const std::size_t last = 63 - static_cast<std::size_t>(__builtin_clzll(set));
            const std::size_t before = set & ~(std::size_t{1} << last);
            const std::int32_t length = __builtin_popcountll(before);
            double* run = &coefficienttable_[set * stride];
            std::copy_n(&coefficienttable_[before * stride], length + 1, run);
            growcoefficients(run, length, branches_[last + 1].ratio);
        }
    }
}

std::unique_ptr<column_scorer> enumerate_engine::make_scorer() const {
    return makeenumeratescorer(*this);
}

std::uint64_t enumerate_engine::blockcolumns() const {
    std::uint64_t columns = 1;
    for (std::size_t j = 0; j < tail_; ++j) columns *= 5;
    return columns;
}

}  // namespace runzelk
