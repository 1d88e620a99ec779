#include "runzelk/enumerate_engine.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "runzelk/column_count.h"

namespace runzelk {

namespace {

// Assignments of the innermost ancestors that one depth-first pass keeps;
// the ancestors before them are run through in an outer loop, so that the
// scratch space stays small however many ancestors a tree has.
constexpr std::size_t max_inner_ancestors = 8;

// Longest coefficient list: one entry per node at most (the tree's nodes
// are bounded by the countable leaves and ancestors).
constexpr std::size_t max_list = max_countable_leaves + max_countable_ancestors + 1;

// One present node other than the root, in allnodes order.
struct step {
    const enumerate_engine::branch* branch = nullptr;
    std::int32_t node = 0;
    std::int32_t parent = 0;
    bool branching = false;   // an ancestor whose state the pass runs through
    std::uint32_t weight = 0; // its place value in the assignment index
};

// Everything an assignment has built up to some node in allnodes order:
// the running background product and the branch tally, whose coefficient
// lists are named by the step that grew them (0: the list 1.0).
struct frame {
    double back = 0.0;
    std::uint32_t index = 0;
    std::uint8_t unchanged[4] = {0, 0, 0, 0};
    std::uint8_t changed[4] = {0, 0, 0, 0};
    std::uint8_t coeff[4] = {0, 0, 0, 0};
    bool blocked = false;
};

std::size_t passcapacity(std::size_t ancestors) {
    const std::size_t inner =
        ancestors < max_inner_ancestors ? ancestors : max_inner_ancestors;
    return std::size_t{1} << (2 * inner);
}

class enumerate_scorer : public column_scorer {
public:
    explicit enumerate_scorer(const enumerate_engine& engine)
        : e_(engine),
          b_(engine.branches()),
          nodes_(engine.branches().size()),
          state_(nodes_, 0),
          present_(nodes_, 0),
          branching_(nodes_, 0),
          placevalues_(nodes_, 0),
          stride_(nodes_ + 2),
          coeffspace_((nodes_ + 1) * stride_, 0.0),
          backs_(passcapacity(engine.ancestornodes().size())),
          fores_(backs_.size()),
          blocked_(backs_.size()) {
        steps_.reserve(nodes_);
        present_ancestors_.reserve(e_.ancestornodes().size());
        coeffspace_[0] = 1.0;
    }

    void score(const std::uint8_t* column, double& back,
               double& fore) override;

private:
    void markpresence(const std::uint8_t* column);
    void walk(std::size_t at, const frame& f);
    // Applies the fixed steps from `at` on; returns the next branching
    // step or the step count.
    std::size_t applyfixed(std::size_t at, frame& f);
    void apply(std::size_t at, frame& f);
    void finish(const frame& f);
    double foremodel(const frame& f) const;

    const enumerate_engine& e_;
    const std::vector<enumerate_engine::branch>& b_;
    const std::size_t nodes_;
    std::vector<std::int32_t> state_;
    std::vector<std::uint8_t> present_;
    std::vector<std::uint8_t> branching_;
    std::vector<std::uint32_t> placevalues_;
    std::vector<step> steps_;
    std::vector<std::int32_t> present_ancestors_;
    // Coefficient lists: slot 0 holds 1.0, slot at + 1 the list step `at`
    // grew.
    const std::size_t stride_;
    std::vector<double> coeffspace_;
    // The values of the current pass's assignments, by assignment index.
    std::vector<double> backs_;
    std::vector<double> fores_;
    std::vector<std::uint8_t> blocked_;
    double weight_ = 1.0;
};

void enumerate_scorer::markpresence(const std::uint8_t* column) {
    const std::vector<std::int32_t>& leaves = e_.leafnodes();
    for (std::size_t i = 0; i < nodes_; ++i) present_[i] = 0;
    for (std::size_t j = 0; j < leaves.size(); ++j) {
        state_[leaves[j]] = column[j];
        present_[leaves[j]] = column[j] != state_gap;
    }
    // Parents come before their children in allnodes.
    for (std::size_t i = nodes_ - 1; i > 0; --i)
        if (present_[i]) present_[b_[i].parent] = 1;
}

void enumerate_scorer::score(const std::uint8_t* column, double& back,
                             double& fore) {
    markpresence(column);
    if (!present_[0]) {
        back = 1.0;
        fore = 1.0;
        return;
    }
    double changeprod = 1.0;
    for (std::size_t i = 1; i < nodes_; ++i)
        if (present_[i] && !b_[i].rigid) changeprod = b_[i].keep * changeprod;
    // Every present branch of a column is foreground, so the background-only
    // part of each assignment is the empty product.
    const double bgpart = 1.0;
    weight_ = changeprod * bgpart;

    present_ancestors_.clear();
    for (std::int32_t a : e_.ancestornodes())
        if (present_[a]) present_ancestors_.push_back(a);
    const std::size_t m = present_ancestors_.size();
    const std::size_t inner = m < max_inner_ancestors ? m : max_inner_ancestors;
    const std::size_t outer = m - inner;
    // Place values in the assignment index follow the ancestors' order,
    // the last ancestor fastest.
    for (std::size_t i = 0; i < nodes_; ++i) branching_[i] = 0;
    std::uint32_t placevalue = 1;
    for (std::size_t k = m; k-- > outer;) {
        branching_[present_ancestors_[k]] = 1;
        placevalues_[present_ancestors_[k]] = placevalue;
        placevalue *= 4;
    }
    const std::uint32_t passsize = placevalue;
    const bool rootbranching = outer == 0;
    const std::uint32_t rootweight = placevalues_[0];

    steps_.clear();
    for (std::size_t i = 1; i < nodes_; ++i) {
        if (!present_[i]) continue;
        step s;
        s.branch = &b_[i];
        s.node = static_cast<std::int32_t>(i);
        s.parent = b_[i].parent;
        s.branching = branching_[i] != 0;
        s.weight = placevalues_[i];
        steps_.push_back(s);
    }

    // The outer ancestors run like an odometer, the last one fastest.
    for (std::size_t k = 0; k < outer; ++k) state_[present_ancestors_[k]] = 0;
    back = 0.0;
    fore = 0.0;
    for (;;) {
        for (std::int32_t s = 0; s < (rootbranching ? 4 : 1); ++s) {
            if (rootbranching) state_[0] = s;
            frame f;
            f.back = e_.background()[state_[0]];
            f.index = rootbranching ? static_cast<std::uint32_t>(s) * rootweight
                                    : 0;
            const std::size_t next = applyfixed(0, f);
            if (next == steps_.size())
                finish(f);
            else
                walk(next, f);
        }
        for (std::uint32_t i = 0; i < passsize; ++i) {
            back = back + backs_[i];
            if (!blocked_[i]) fore = fores_[i] + fore;
        }
        std::size_t k = outer;
        while (k > 0) {
            std::int32_t& s = state_[present_ancestors_[k - 1]];
            if (++s < 4) break;
            s = 0;
            --k;
        }
        if (k == 0) break;
    }
}

inline std::size_t enumerate_scorer::applyfixed(std::size_t at, frame& f) {
    const std::size_t count = steps_.size();
    while (at < count && !steps_[at].branching) apply(at++, f);
    return at;
}

void enumerate_scorer::walk(std::size_t at, const frame& f) {
    const step& st = steps_[at];
    for (std::int32_t s = 0; s < 4; ++s) {
        frame g = f;
        state_[st.node] = s;
        apply(at, g);
        g.index += static_cast<std::uint32_t>(s) * st.weight;
        const std::size_t next = applyfixed(at + 1, g);
        if (next == steps_.size())
            finish(g);
        else
            walk(next, g);
    }
}

// One branch of backmodel: its factor into the running product, and its
// entry in the tally (a ratio grows the coefficient list of its state the
// way getcoeff does, one factor (x + z) at a time).
inline void enumerate_scorer::apply(std::size_t at, frame& f) {
    const step& st = steps_[at];
    const enumerate_engine::branch& b = *st.branch;
    const std::int32_t p = state_[st.parent];
    const std::int32_t o = state_[st.node];
    if (p == o) {
        f.back = b.unchanged[p] * f.back;
        if (b.rigid || f.blocked) return;
        const double x = b.ratio;
        const double* run = &coeffspace_[f.coeff[p] * stride_];
        const std::int32_t len = f.unchanged[p] + 1;
        double* next = &coeffspace_[(at + 1) * stride_];
        next[0] = x * run[0];
        for (std::int32_t i = 1; i < len; ++i) next[i] = x * run[i] + run[i - 1];
        next[len] = x * 0.0 + run[len - 1];
        f.coeff[p] = static_cast<std::uint8_t>(at + 1);
        f.unchanged[p] += 1;
    } else {
        f.back = b.changed[o] * f.back;
        if (b.rigid)
            f.blocked = true;
        else
            f.changed[o] += 1;
    }
}

inline void enumerate_scorer::finish(const frame& f) {
    backs_[f.index] = f.back;
    blocked_[f.index] = f.blocked;
    if (!f.blocked) fores_[f.index] = foremodel(f) * weight_;
}

inline double enumerate_scorer::foremodel(const frame& f) const {
    const std::int32_t s = state_[0];
    const std::array<std::vector<double>, 4>& gb = e_.basequotients();
    std::int32_t base[4];
    for (int k = 0; k < 4; ++k) base[k] = f.changed[k] + (k == s ? 1 : 0);
    // q[k][m] = (gammabase[k][n_k] / gammabase[k][0]) * coeff[k][m], as
    // foremodel forms it for each m of the loops below.
    double q[4][max_list];
    for (int k = 0; k < 4; ++k) {
        const double* g = gb[k].data() + base[k];
        const double* c = &coeffspace_[f.coeff[k] * stride_];
        for (std::int32_t m = 0; m <= f.unchanged[k]; ++m) q[k][m] = g[m] * c[m];
    }
    const double* total = e_.totalquotients().data() +
                          (base[0] + base[1] + base[2] + base[3]);
    const std::int32_t u0 = f.unchanged[0];
    const std::int32_t u1 = f.unchanged[1];
    const std::int32_t u2 = f.unchanged[2];
    const std::int32_t u3 = f.unchanged[3];
    double sum = 0.0;
    for (std::int32_t m0 = 0; m0 <= u0; ++m0) {
        for (std::int32_t m1 = 0; m1 <= u1; ++m1) {
            const double q01 = q[0][m0] * q[1][m1];
            for (std::int32_t m2 = 0; m2 <= u2; ++m2) {
                const double q012 = q01 * q[2][m2];
                const double* t3 = total + (m0 + m1 + m2);
                for (std::int32_t m3 = 0; m3 <= u3; ++m3)
                    sum = t3[m3] * (q012 * q[3][m3]) + sum;
            }
        }
    }
    return sum;
}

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
                                   const std::vector<double>& bg) {
    if (bg.size() != 4)
        throw std::invalid_argument("the background needs four values");
    checkcountable(model);
    const auto index = numbernodes(model);
    for (int k = 0; k < 4; ++k) bg_[k] = bg[k];

    const std::size_t n = model.allnodes.size();
    branches_.resize(n);
    for (std::size_t i = 1; i < n; ++i) {
        const ravezozo::node* node = model.allnodes[i];
        branch& b = branches_[i];
        b.parent = index.at(node->parent);
        b.leaf = node->children.empty();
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
    }
}

std::unique_ptr<column_scorer> enumerate_engine::make_scorer() const {
    return std::make_unique<enumerate_scorer>(*this);
}

}  // namespace runzelk
