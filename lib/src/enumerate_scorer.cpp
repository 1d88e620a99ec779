// The enumerate engine's scorer.
//
// Columns come in blocks that share every leaf but the last few (the
// "tail"), which are the last nodes of allnodes. For each pattern of
// present and gap tail leaves, one depth-first pass over the ancestors'
// assignments builds everything before the tail once, and then every
// column of the block that has this pattern ("lane": the tail leaves'
// states) is finished from it: the lanes' background products, and their
// foreground sums, lanes with equal tallies sharing one sum and several
// sums running side by side over the same terms. A pattern is scored when
// the first of its columns is asked for. Every value still comes from the
// reference's own operations in the reference's order; only loop overhead
// and bit-identical values are shared.
#include "enumerate_scorer.h"

#include <algorithm>
#include <array>
#include <vector>
#include "runzelk/column_count.h"

namespace runzelk {

namespace {

constexpr std::size_t powerof(std::size_t base, std::size_t exponent) {
    return exponent == 0 ? 1 : base * powerof(base, exponent - 1);
}
constexpr std::size_t max_lanes = powerof(4, max_tail);
constexpr std::size_t max_group_lanes = powerof(3, max_tail);
// Loop bounds below this have their term lists tabled.
constexpr std::int32_t shape_bound = 8;

// One term of foremodel's loops: the m of each state and their sum.
struct term {
    std::uint8_t m[4];
    std::uint8_t total;
};

// foremodel's sum over `terms` for N tallies at once that share their
// coefficient lists c[k] and differ in their gamma quotients g[j][k]: the
// factor of state k is g[j][k][m] * c[k][m]. Each sum has the reference's
// operands in the reference's order; out[j] is sum j times `weight`.
template <std::size_t N>
inline void sumterms(const term* first, const term* last, const double* total,
                     const double* const* c, const double* const (*g)[4],
                     double weight, double* out) {
    double sum[N];
    for (std::size_t j = 0; j < N; ++j) sum[j] = 0.0;
    for (const term* t = first; t != last; ++t) {
        const std::uint8_t m0 = t->m[0];
        const std::uint8_t m1 = t->m[1];
        const std::uint8_t m2 = t->m[2];
        const std::uint8_t m3 = t->m[3];
        const double factor = total[t->total];
        const double c0 = c[0][m0];
        const double c1 = c[1][m1];
        const double c2 = c[2][m2];
        const double c3 = c[3][m3];
        for (std::size_t j = 0; j < N; ++j)
            sum[j] = factor * ((((g[j][0][m0] * c0) * (g[j][1][m1] * c1)) *
                                (g[j][2][m2] * c2)) *
                               (g[j][3][m3] * c3)) +
                     sum[j];
    }
    for (std::size_t j = 0; j < N; ++j) out[j] = sum[j] * weight;
}

// One present node other than the root, in allnodes order.
struct step {
    const enumerate_engine::branch* branch = nullptr;
    std::int32_t node = 0;
    std::int32_t parent = 0;
    bool branching = false;    // an ancestor whose state the pass runs through
    std::uint32_t weight = 0;  // its place value in the assignment index
};

// Everything an assignment has built up to some node in allnodes order:
// the running background product and the branch tally, whose coefficient
// lists are named by their slot in coeffspace (0: the list 1.0).
struct frame {
    double back = 0.0;
    std::uint32_t index = 0;
    std::uint8_t unchanged[4] = {0, 0, 0, 0};
    std::uint8_t changed[4] = {0, 0, 0, 0};
    std::uint8_t coeff[4] = {0, 0, 0, 0};
    bool blocked = false;
};

class enumerate_scorer : public column_scorer {
public:
    explicit enumerate_scorer(const enumerate_engine& engine);

    void score(const std::uint8_t* column, double& back,
               double& fore) override;

private:
    void scorepattern(std::uint32_t pattern);
    void markpresence();
    void walk(std::size_t at, const frame& f);
    std::size_t applyfixed(std::size_t at, frame& f);
    void apply(std::size_t at, frame& f);
    void grow(frame& f, std::int32_t p, double x, std::size_t slot);
    void finishlanes(const frame& f);

    // Lanes that keep the same tail branches, with how many changed tail
    // branches took each state.
    struct lanegroup {
        std::uint32_t mask = 0;  // bit t: tail branch t keeps its state
        std::uint8_t count = 0;
        std::uint8_t changedtails = 0;
        // Lanes with equal deltas have equal tallies, so bit-identical
        // foreground values: each distinct delta ("kind") is summed once.
        std::uint8_t kinds = 0;
        std::uint8_t lanes[max_group_lanes] = {};
        std::uint8_t kindof[max_group_lanes] = {};
        std::uint8_t kinddelta[max_group_lanes][4] = {};
    };
    const std::vector<lanegroup>& lanegroups(std::uint32_t config,
                                             const std::int32_t* parents);
    // `g`: the assignment's tally with the group's kept tail branches.
    void foregroup(const frame& g, const lanegroup& group);

    // The terms of loops with these bounds, in foremodel's order; null
    // when a bound is too large for the table.
    const std::vector<term>* shapeterms(std::int32_t u0, std::int32_t u1,
                                        std::int32_t u2, std::int32_t u3);
    std::vector<std::vector<term>> shapes_;

    const enumerate_engine& e_;
    const std::vector<enumerate_engine::branch>& b_;
    const std::size_t nodes_;
    const std::size_t leafcount_;
    const std::size_t tail_;       // leaves in a block's tail
    const std::size_t blocksize_;  // 5^tail_

    std::vector<std::uint8_t> column_;  // the block's first column
    std::vector<std::int32_t> state_;
    std::vector<std::uint8_t> present_;
    std::vector<std::uint8_t> branching_;
    std::vector<std::uint32_t> placevalues_;
    std::vector<step> steps_;
    std::vector<std::int32_t> present_ancestors_;

    // The present tail leaves of the current pattern, and each lane's
    // place in the block.
    std::vector<std::int32_t> tailnodes_;
    std::size_t lanes_ = 1;
    std::uint32_t laneslot_[max_lanes] = {};
    std::uint8_t lanestates_[max_lanes][4] = {};
    // Lane groups by pattern and the tail parents' states; the same in
    // every block.
    std::uint32_t pattern_ = 0;
    std::vector<std::vector<lanegroup>> groupcache_;
    std::vector<std::uint8_t> groupsready_;

    // Coefficient lists, `stride_` entries per slot: slot 0 is 1.0, slot
    // at + 1 the list step `at` grew, the slots after them the tail's.
    const std::size_t stride_;
    std::vector<double> coeffspace_;

    // The current pass's values: by assignment index, then lane.
    std::size_t pass_ = 1;
    std::vector<double> backs_;
    std::vector<double> fores_;
    std::vector<std::uint8_t> blocked_;  // kept only when rigid_
    bool rigid_ = false;  // the tree has a branch that cannot change
    double laneback_[max_lanes] = {};
    double lanefore_[max_lanes] = {};
    double weight_ = 1.0;
    frame grown_[std::size_t{1} << max_tail];  // tallies by kept tail mask

    // The scored block.
    bool cached_ = false;
    std::vector<std::uint8_t> cachedprefix_;
    std::uint32_t scoredpatterns_ = 0;  // bit p: pattern p is in the cache
    std::vector<double> cacheback_;
    std::vector<double> cachefore_;
};

std::size_t power(std::size_t base, std::size_t exponent) {
    std::size_t result = 1;
    for (std::size_t k = 0; k < exponent; ++k) result *= base;
    return result;
}

enumerate_scorer::enumerate_scorer(const enumerate_engine& engine)
    : e_(engine),
      b_(engine.branches()),
      nodes_(engine.branches().size()),
      leafcount_(engine.leafnodes().size()),
      tail_(engine.tailleaves()),
      blocksize_(power(5, engine.tailleaves())),
      column_(leafcount_, 0),
      state_(nodes_, 0),
      present_(nodes_, 0),
      branching_(nodes_, 0),
      placevalues_(nodes_, 0),
      groupcache_(max_lanes << max_tail),
      groupsready_(max_lanes << max_tail, 0),
      stride_(nodes_ + 2),
      coeffspace_((nodes_ + 1 + (std::size_t{1} << max_tail) * max_tail) * stride_,
                  0.0),
      cachedprefix_(leafcount_ - tail_, 0),
      cacheback_(blocksize_, 0.0),
      cachefore_(blocksize_, 0.0) {
    steps_.reserve(nodes_);
    present_ancestors_.reserve(e_.ancestornodes().size());
    coeffspace_[0] = 1.0;
    shapes_.resize(shape_bound * shape_bound * shape_bound * shape_bound);
    // A pass keeps the values of 4^passdigits assignments times lanes at
    // most (and all the lanes).
    const std::size_t passdigits = e_.passdigits();
    const std::size_t digits = e_.ancestornodes().size() + tail_;
    const std::size_t most = passdigits > tail_ ? passdigits : tail_;
    const std::size_t capacity = power(4, digits < most ? digits : most);
    backs_.resize(capacity);
    fores_.resize(capacity);
    blocked_.resize(capacity);
    for (std::size_t i = 1; i < nodes_; ++i)
        if (b_[i].rigid) rigid_ = true;
}

void enumerate_scorer::score(const std::uint8_t* column, double& back,
                             double& fore) {
    const std::size_t head = leafcount_ - tail_;
    if (!cached_ || !std::equal(column, column + head, cachedprefix_.begin())) {
        std::copy(column, column + head, cachedprefix_.begin());
        std::copy(column, column + head, column_.begin());
        scoredpatterns_ = 0;
        cached_ = true;
    }
    std::size_t slot = 0;
    std::uint32_t pattern = 0;
    for (std::size_t j = head; j < leafcount_; ++j) {
        slot = slot * 5 + column[j];
        if (column[j] != state_gap) pattern |= 1u << (j - head);
    }
    // A block's patterns are scored as their first column is asked for: a
    // thread given part of a block scores only the patterns of that part.
    if (!(scoredpatterns_ >> pattern & 1u)) {
        scorepattern(pattern);
        scoredpatterns_ |= 1u << pattern;
    }
    back = cacheback_[slot];
    fore = cachefore_[slot];
}

void enumerate_scorer::markpresence() {
    const std::vector<std::int32_t>& leaves = e_.leafnodes();
    for (std::size_t i = 0; i < nodes_; ++i) present_[i] = 0;
    for (std::size_t j = 0; j < leafcount_; ++j) {
        state_[leaves[j]] = column_[j];
        present_[leaves[j]] = column_[j] != state_gap;
    }
    // Parents come before their children in allnodes.
    for (std::size_t i = nodes_ - 1; i > 0; --i)
        if (present_[i]) present_[b_[i].parent] = 1;
}

// Scores the columns of the block whose tail leaf j is present exactly
// when bit j of `pattern` is set.
void enumerate_scorer::scorepattern(std::uint32_t pattern) {
    const std::size_t head = leafcount_ - tail_;
    const std::vector<std::int32_t>& leaves = e_.leafnodes();
    tailnodes_.clear();
    for (std::size_t j = 0; j < tail_; ++j) {
        const bool here = (pattern >> j & 1u) != 0;
        column_[head + j] = here ? 0 : state_gap;
        if (here) tailnodes_.push_back(leaves[head + j]);
    }
    lanes_ = power(4, tailnodes_.size());
    pattern_ = pattern;
    for (std::uint32_t lane = 0; lane < lanes_; ++lane) {
        std::uint32_t rest = lane;
        std::uint8_t digits[max_tail];
        for (std::size_t t = tailnodes_.size(); t-- > 0;) {
            digits[t] = static_cast<std::uint8_t>(rest % 4);
            rest /= 4;
        }
        std::uint32_t slot = 0;
        std::size_t t = 0;
        for (std::size_t j = 0; j < tail_; ++j) {
            const bool here = (pattern >> j & 1u) != 0;
            slot = slot * 5 + (here ? digits[t] : state_gap);
            if (here) {
                lanestates_[lane][t] = digits[t];
                ++t;
            }
        }
        laneslot_[lane] = slot;
    }

    markpresence();
    if (!present_[0]) {
        // Every leaf of the column is a gap.
        cacheback_[laneslot_[0]] = 1.0;
        cachefore_[laneslot_[0]] = 1.0;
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
    const std::size_t room = e_.passdigits() > tailnodes_.size()
                                 ? e_.passdigits() - tailnodes_.size()
                                 : 0;
    const std::size_t inner = m < room ? m : room;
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
    pass_ = placevalue;
    const bool rootbranching = outer == 0;
    const std::uint32_t rootweight = placevalues_[0];

    // The tail leaves are the last nodes of allnodes: the steps stop
    // before them.
    steps_.clear();
    const std::size_t stepend = nodes_ - tail_;
    for (std::size_t i = 1; i < stepend; ++i) {
        if (!present_[i]) continue;
        step s;
        s.branch = &b_[i];
        s.node = static_cast<std::int32_t>(i);
        s.parent = b_[i].parent;
        s.branching = branching_[i] != 0;
        s.weight = placevalues_[i];
        steps_.push_back(s);
    }

    for (std::size_t lane = 0; lane < lanes_; ++lane) {
        laneback_[lane] = 0.0;
        lanefore_[lane] = 0.0;
    }
    // The outer ancestors run like an odometer, the last one fastest.
    for (std::size_t k = 0; k < outer; ++k) state_[present_ancestors_[k]] = 0;
    for (;;) {
        for (std::int32_t s = 0; s < (rootbranching ? 4 : 1); ++s) {
            if (rootbranching) state_[0] = s;
            frame f;
            f.back = e_.background()[state_[0]];
            f.index = rootbranching ? static_cast<std::uint32_t>(s) * rootweight
                                    : 0;
            const std::size_t next = applyfixed(0, f);
            if (next == steps_.size())
                finishlanes(f);
            else
                walk(next, f);
        }
        // Each lane's sums in assignment order; the lanes side by side.
        double back[max_lanes];
        double fore[max_lanes];
        std::copy(laneback_, laneback_ + lanes_, back);
        std::copy(lanefore_, lanefore_ + lanes_, fore);
        for (std::size_t i = 0; i < pass_; ++i) {
            const double* backs = &backs_[i * lanes_];
            const double* fores = &fores_[i * lanes_];
            for (std::size_t lane = 0; lane < lanes_; ++lane)
                back[lane] = back[lane] + backs[lane];
            if (rigid_) {
                const std::uint8_t* blocked = &blocked_[i * lanes_];
                for (std::size_t lane = 0; lane < lanes_; ++lane)
                    if (!blocked[lane]) fore[lane] = fores[lane] + fore[lane];
            } else {
                // Without zero-length branches no assignment is blocked.
                for (std::size_t lane = 0; lane < lanes_; ++lane)
                    fore[lane] = fores[lane] + fore[lane];
            }
        }
        std::copy(back, back + lanes_, laneback_);
        std::copy(fore, fore + lanes_, lanefore_);
        std::size_t k = outer;
        while (k > 0) {
            std::int32_t& s = state_[present_ancestors_[k - 1]];
            if (++s < 4) break;
            s = 0;
            --k;
        }
        if (k == 0) break;
    }
    for (std::size_t lane = 0; lane < lanes_; ++lane) {
        cacheback_[laneslot_[lane]] = laneback_[lane];
        cachefore_[laneslot_[lane]] = lanefore_[lane];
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
            finishlanes(g);
        else
            walk(next, g);
    }
}

// The coefficient list of state p times (x + z), the way getcoeff grows
// its running list, into `slot`.
inline void enumerate_scorer::grow(frame& f, std::int32_t p, double x,
                                   std::size_t slot) {
    const double* run = &coeffspace_[f.coeff[p] * stride_];
    const std::int32_t len = f.unchanged[p] + 1;
    double* next = &coeffspace_[slot * stride_];
    next[0] = x * run[0];
    for (std::int32_t i = 1; i < len; ++i) next[i] = x * run[i] + run[i - 1];
    next[len] = x * 0.0 + run[len - 1];
    f.coeff[p] = static_cast<std::uint8_t>(slot);
    f.unchanged[p] += 1;
}

// One branch of backmodel: its factor into the running product, and its
// entry in the tally.
inline void enumerate_scorer::apply(std::size_t at, frame& f) {
    const step& st = steps_[at];
    const enumerate_engine::branch& b = *st.branch;
    const std::int32_t p = state_[st.parent];
    const std::int32_t o = state_[st.node];
    if (p == o) {
        f.back = b.unchanged[p] * f.back;
        if (b.rigid || f.blocked) return;
        grow(f, p, b.ratio, at + 1);
    } else {
        f.back = b.changed[o] * f.back;
        if (b.rigid)
            f.blocked = true;
        else
            f.changed[o] += 1;
    }
}

// Finishes every lane of one assignment from the frame built before the
// tail: the tail's background factors, then the foreground sums, lanes
// grouped by which tail branches keep their parent's state.
void enumerate_scorer::finishlanes(const frame& f) {
    const std::size_t tails = tailnodes_.size();
    std::int32_t parents[max_tail];
    for (std::size_t t = 0; t < tails; ++t)
        parents[t] = state_[b_[tailnodes_[t]].parent];

    // Background products, the tail's branches in allnodes order; lanes
    // that share their first tail states share those factors.
    const std::size_t row = f.index * lanes_;
    double* back = &backs_[row];
    back[0] = f.back;
    std::size_t width = 1;
    for (std::size_t t = 0; t < tails; ++t) {
        const enumerate_engine::branch& b = b_[tailnodes_[t]];
        const std::int32_t p = parents[t];
        double factor[4];
        for (std::int32_t o = 0; o < 4; ++o)
            factor[o] = p == o ? b.unchanged[p] : b.changed[o];
        // In place: lane l's four successors lie at or after l.
        for (std::size_t l = width; l-- > 0;) {
            const double before = back[l];
            for (std::size_t o = 4; o-- > 0;) back[l * 4 + o] = factor[o] * before;
        }
        width *= 4;
    }
    if (rigid_) {
        std::uint8_t* blocked = &blocked_[row];
        blocked[0] = f.blocked;
        width = 1;
        for (std::size_t t = 0; t < tails; ++t) {
            const bool rigid = b_[tailnodes_[t]].rigid;
            const std::int32_t p = parents[t];
            for (std::size_t l = width; l-- > 0;) {
                const std::uint8_t wasblocked = blocked[l];
                for (std::int32_t o = 4; o-- > 0;)
                    blocked[l * 4 + static_cast<std::size_t>(o)] =
                        wasblocked || (rigid && p != o);
            }
            width *= 4;
        }
    }
    if (f.blocked) return;
    std::uint32_t config = 0;
    for (std::size_t t = tails; t-- > 0;)
        config = config * 4 + static_cast<std::uint32_t>(parents[t]);
    // Groups come by rising mask; a group's lists are those of the group
    // without its last kept tail branch, grown by that branch.
    frame* grown = grown_;
    grown[0] = f;
    for (const lanegroup& group : lanegroups(config, parents)) {
        const std::uint32_t mask = group.mask;
        if (mask != 0) {
            std::size_t t = tails;
            while (!(mask >> --t & 1u)) {
            }
            grown[mask] = grown[mask ^ (1u << t)];
            grow(grown[mask], parents[t], b_[tailnodes_[t]].ratio,
                 nodes_ + 1 + mask * max_tail + t);
        }
        foregroup(grown[mask], group);
    }
}

// The lanes whose kept tail branches are those of `mask`: a kept branch has
// its parent's state, a changed one any of the other three; a rigid branch
// must keep it (changed, the lane is blocked and has no foreground value).
const std::vector<enumerate_scorer::lanegroup>& enumerate_scorer::lanegroups(
    std::uint32_t config, const std::int32_t* parents) {
    const std::size_t key = pattern_ * max_lanes + config;
    std::vector<lanegroup>& groups = groupcache_[key];
    if (groupsready_[key]) return groups;
    groups.clear();
    const std::size_t tails = tailnodes_.size();
    std::uint32_t nonrigid = 0;
    for (std::size_t t = 0; t < tails; ++t)
        if (!b_[tailnodes_[t]].rigid) nonrigid |= 1u << t;
    for (std::uint32_t mask = 0; mask < (1u << tails); ++mask) {
        if ((mask & ~nonrigid) != 0) continue;
        lanegroup group;
        group.mask = mask;
        std::size_t count = 1;
        std::uint8_t lanes[max_group_lanes] = {};
        std::uint8_t delta[max_group_lanes][4] = {};
        for (std::size_t t = 0; t < tails; ++t) {
            const std::uint32_t p = static_cast<std::uint32_t>(parents[t]);
            const bool changes = (nonrigid >> t & 1u) && !(mask >> t & 1u);
            if (changes) ++group.changedtails;
            std::uint8_t next[max_group_lanes];
            std::uint8_t nextdelta[max_group_lanes][4];
            std::size_t grown = 0;
            for (std::size_t l = 0; l < count; ++l)
                for (std::uint32_t o = 0; o < 4; ++o) {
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
            while (kind < group.kinds &&
                   !std::equal(delta[l], delta[l] + 4, group.kinddelta[kind]))
                ++kind;
            if (kind == group.kinds) {
                std::copy(delta[l], delta[l] + 4, group.kinddelta[kind]);
                ++group.kinds;
            }
            group.kindof[l] = static_cast<std::uint8_t>(kind);
        }
        groups.push_back(group);
    }
    groupsready_[key] = 1;
    return groups;
}

// The foreground values of lanes that share their kept tail branches, and
// so their coefficient lists and loop bounds; they differ only in which
// states the changed tail branches took, so in the gamma entries they
// read. Lanes of one kind share one sum.
void enumerate_scorer::foregroup(const frame& g, const lanegroup& group) {
    const std::int32_t s = state_[0];
    const std::array<std::vector<double>, 4>& gb = e_.basequotients();
    // Kind j's factor of state k for m is
    // (gammabase[k][n] / gammabase[k][0]) * coeff[k][m], n = changed[k]
    // (+1 for the root's state) + delta[k] + m: the tabled quotient at
    // g[j][k][m] times c[k][m].
    std::int32_t offset = group.changedtails;
    const double* c[4];
    const double* base[4];
    for (int k = 0; k < 4; ++k) {
        const std::int32_t common = g.changed[k] + (k == s ? 1 : 0);
        offset += common;
        c[k] = &coeffspace_[g.coeff[k] * stride_];
        base[k] = gb[k].data() + common;
    }
    // Lanes of a group have the same number of changed branches, so the
    // same total exponent.
    const double* total = e_.totalquotients().data() + offset;
    const std::int32_t u0 = g.unchanged[0];
    const std::int32_t u1 = g.unchanged[1];
    const std::int32_t u2 = g.unchanged[2];
    const std::int32_t u3 = g.unchanged[3];
    const std::size_t kinds = group.kinds;
    double sum[max_group_lanes];
    const double* q[max_group_lanes][4];
    for (std::size_t j = 0; j < kinds; ++j)
        for (int k = 0; k < 4; ++k) q[j][k] = base[k] + group.kinddelta[j][k];
    const std::vector<term>* terms = shapeterms(u0, u1, u2, u3);
    if (terms != nullptr) {
        // The same terms in the same order, from a list instead of four
        // nested loops; several kinds at once, so that their sums' add
        // chains overlap.
        const term* first = terms->data();
        const term* last = first + terms->size();
        std::size_t j = 0;
        for (; j + 4 <= kinds; j += 4)
            sumterms<4>(first, last, total, c, q + j, weight_, sum + j);
        switch (kinds - j) {
        case 3:
            sumterms<3>(first, last, total, c, q + j, weight_, sum + j);
            break;
        case 2:
            sumterms<2>(first, last, total, c, q + j, weight_, sum + j);
            break;
        case 1:
            sumterms<1>(first, last, total, c, q + j, weight_, sum + j);
            break;
        default:
            break;
        }
    } else {
        for (std::size_t j = 0; j < kinds; ++j) {
            const double* g0 = q[j][0];
            const double* g1 = q[j][1];
            const double* g2 = q[j][2];
            const double* g3 = q[j][3];
            double lanesum = 0.0;
            for (std::int32_t m0 = 0; m0 <= u0; ++m0) {
                const double q0 = g0[m0] * c[0][m0];
                for (std::int32_t m1 = 0; m1 <= u1; ++m1) {
                    const double q01 = q0 * (g1[m1] * c[1][m1]);
                    for (std::int32_t m2 = 0; m2 <= u2; ++m2) {
                        const double q012 = q01 * (g2[m2] * c[2][m2]);
                        const double* t3 = total + (m0 + m1 + m2);
                        for (std::int32_t m3 = 0; m3 <= u3; ++m3)
                            lanesum = t3[m3] * (q012 * (g3[m3] * c[3][m3])) +
                                      lanesum;
                    }
                }
            }
            sum[j] = lanesum * weight_;
        }
    }
    double* fores = &fores_[g.index * lanes_];
    for (std::size_t l = 0; l < group.count; ++l)
        fores[group.lanes[l]] = sum[group.kindof[l]];
}

const std::vector<term>* enumerate_scorer::shapeterms(
    std::int32_t u0, std::int32_t u1, std::int32_t u2, std::int32_t u3) {
    if (u0 >= shape_bound || u1 >= shape_bound || u2 >= shape_bound ||
        u3 >= shape_bound)
        return nullptr;
    std::vector<term>& terms =
        shapes_[((u0 * shape_bound + u1) * shape_bound + u2) * shape_bound + u3];
    if (terms.empty()) {
        for (std::int32_t m0 = 0; m0 <= u0; ++m0)
            for (std::int32_t m1 = 0; m1 <= u1; ++m1)
                for (std::int32_t m2 = 0; m2 <= u2; ++m2)
                    for (std::int32_t m3 = 0; m3 <= u3; ++m3) {
                        term t;
                        t.m[0] = static_cast<std::uint8_t>(m0);
                        t.m[1] = static_cast<std::uint8_t>(m1);
                        t.m[2] = static_cast<std::uint8_t>(m2);
                        t.m[3] = static_cast<std::uint8_t>(m3);
                        t.total = static_cast<std::uint8_t>(m0 + m1 + m2 + m3);
                        terms.push_back(t);
                    }
    }
    return &terms;
}

}  // namespace

std::unique_ptr<column_scorer> makeenumeratescorer(
    const enumerate_engine& engine) {
    return std::make_unique<enumerate_scorer>(engine);
}

}  // namespace runzelk
