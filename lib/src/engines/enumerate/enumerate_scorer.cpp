// The enumerate engine's scorer.
//
// A block is the 5^tail columns that share every leaf before the tail. For
// each pattern of present and gap tail leaves, the scorer runs through the
// assignments of the present ancestors in the reference's order and, for
// each, through every column of the block that has this pattern, adding
// the assignment's background product and weighted foreground value to the
// column's two sums. So each sum gets its values in the reference's order.
//
// Within one assignment the columns are visited depth first over the
// present tail leaves, in allnodes order, so neighbouring columns share
// the running product. The last few present tail leaves are lanes: the
// columns that differ only in them make a row. A column's foreground value
// depends only on its branch tally, and for one assignment the tally is
// fixed but for the tail leaves, which either keep their parent's state
// (and add their ratio to its list) or take another (and add to its
// count). So a row's values depend only on that part of the tally of the
// leaves before the lanes. Each assignment computes its rows first, once
// each: lanes with equal tallies share one sum, and the rows and lanes
// that share their coefficient lists are summed side by side.
#include "engines/enumerate/enumerate_scorer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engines/enumerate/lane_groups.h"
#include "engines/enumerate/tally_terms.h"

namespace runzelk {

namespace {

std::uint64_t power(std::uint64_t base, std::size_t exponent) {
    std::uint64_t result = 1;
    for (std::size_t k = 0; k < exponent; ++k) result *= base;
    return result;
}

std::uint64_t binomial(std::uint64_t n, std::uint64_t k) {
    std::uint64_t result = 1;
    for (std::uint64_t j = 1; j <= k; ++j) result = result * (n - k + j) / j;
    return result;
}

// Where each row of a pattern with `leaves` tail leaves before the lanes
// keeps its values: kept[mask] + counts[code], where bit t of mask is set
// when leaf t keeps its parent's state and code = sum of c_k *
// (leaves+1)^k counts the states the changed ones took. Counts are
// numbered by their sum, so the rows of one mask hold every sum its
// changed leaves allow.
struct rowplan {
    std::vector<std::uint32_t> kept;
    std::vector<std::uint32_t> counts;
    std::vector<std::uint32_t> offsets;  // code -> c_k in byte k
    std::uint32_t rows = 0;
    std::uint32_t radix = 1;
};

rowplan makerowplan(std::size_t leaves) {
    rowplan plan;
    const std::uint32_t radix = static_cast<std::uint32_t>(leaves + 1);
    plan.radix = radix;
    plan.kept.resize(std::size_t{1} << leaves);
    for (std::size_t mask = 0; mask < plan.kept.size(); ++mask) {
        plan.kept[mask] = plan.rows;
        const std::size_t rest =
            leaves - static_cast<std::size_t>(__builtin_popcountll(mask));
        plan.rows += static_cast<std::uint32_t>(binomial(rest + 4, 4));
    }
    plan.counts.assign(power(radix, 4), 0);
    plan.offsets.resize(plan.counts.size(), 0);
    for (std::uint32_t code = 0; code < plan.offsets.size(); ++code) {
        std::uint32_t rest = code;
        for (int k = 0; k < 4; ++k) {
            plan.offsets[code] |= (rest % radix) << (8 * k);
            rest /= radix;
        }
    }
    std::uint32_t next = 0;
    for (std::uint32_t sum = 0; sum <= leaves; ++sum)
        for (std::uint32_t c0 = 0; c0 <= sum; ++c0)
            for (std::uint32_t c1 = 0; c0 + c1 <= sum; ++c1)
                for (std::uint32_t c2 = 0; c0 + c1 + c2 <= sum; ++c2) {
                    const std::uint32_t c3 = sum - c0 - c1 - c2;
                    plan.counts[((c3 * radix + c2) * radix + c1) * radix + c0] =
                        next++;
                }
    return plan;
}

// A ratio on the list of some state: always there (mask 0), or only when
// the tail leaf of bit `mask` keeps its parent's state.
struct listentry {
    double ratio;
    std::uint32_t mask;
};

// Two doubles added or multiplied element by element, each element an
// IEEE double operation of its own.
typedef double lanetwo __attribute__((vector_size(16)));
inline void storetwo(double* to, lanetwo v) { std::memcpy(to, &v, sizeof v); }

// The last lane level of a row whose last lane leaf is the block's last
// digit: lane l * 4 + o is column at[l * 4] + o, its background value
// factor[o] * before[l] and its foreground value values[l * 4 + o].
// Built for the baseline instruction set and for AVX2 (four columns to an
// instruction), the same IEEE double operations in both.
__attribute__((target_clones("avx2", "default"))) void addsidebyside(
    const double* before, std::size_t width, const double* factor,
    const double* values, double* backs, double* fores,
    const std::uint32_t* at) {
    typedef double four __attribute__((vector_size(32)));
    four factors;
    std::memcpy(&factors, factor, sizeof factors);
    for (std::size_t l = 0; l < width; ++l) {
        const four each = {before[l], before[l], before[l], before[l]};
        double* b = backs + at[l * 4];
        double* f = fores + at[l * 4];
        four sum;
        four value;
        std::memcpy(&sum, b, sizeof sum);
        sum = sum + factors * each;
        std::memcpy(b, &sum, sizeof sum);
        std::memcpy(&sum, f, sizeof sum);
        std::memcpy(&value, values + l * 4, sizeof value);
        sum = value + sum;
        std::memcpy(f, &sum, sizeof sum);
    }
}

// One present tail leaf before the lanes, under the current assignment.
struct level {
    std::uint32_t place = 0;     // its digit's place value in the block
    double factor[4] = {};       // backmodel's branch factor for each state
    std::uint32_t kept[4] = {};  // bit of the tally mask, when kept
    std::uint32_t code[4] = {};  // addition to the count code, when changed
    bool blocked[4] = {};        // a changed branch that cannot change
};

class enumerate_scorer : public column_scorer {
public:
    explicit enumerate_scorer(const enumerate_engine& engine);

    void score(const std::uint8_t* column, double& back,
               double& fore) override;

private:
    void scoreblock();
    void scorepattern(std::uint32_t pattern);
    void scoreassignment();
    void walk(std::size_t t, double running, std::uint32_t mask,
              std::uint32_t code, std::uint32_t column, bool blocked);
    void row(double running, std::uint32_t mask, std::uint32_t code,
             std::uint32_t column, bool blocked);
    void computerows();
    const double* listof(int k, std::uint32_t subset, std::int32_t& length);
    const std::vector<lanegroup>& lanegroups();

    const enumerate_engine& e_;
    const std::vector<enumerate_engine::branch>& b_;
    const std::size_t nodes_;
    const std::size_t leafcount_;
    const std::size_t tail_;
    const std::size_t head_;

    // The block: its head digits and every column's two sums.
    bool cached_ = false;
    std::vector<std::uint8_t> headdigits_;
    std::vector<double> back_;
    std::vector<double> fore_;

    // The current pattern.
    std::vector<std::int32_t> state_;
    std::vector<std::uint8_t> present_;
    std::vector<std::int32_t> ancestors_;  // present, in ancestors order
    std::vector<std::int32_t> tailof_;     // node -> present tail leaf, or -1
    // For a present node that is neither the root nor a present tail leaf
    // (its state is fixed by the block's head and the assignment): the
    // present tail leaves before it.
    std::vector<std::size_t> segmentof_;
    std::vector<std::int32_t> tailnodes_;  // the present tail leaves
    std::vector<std::uint32_t> places_;    // and their place values
    std::vector<level> levels_;            // those before the lanes
    std::size_t lanecount_ = 0;            // lane leaves
    std::size_t lanes_ = 1;                // 4^lanecount_
    std::uint32_t lanecolumn_[max_lanes] = {};
    std::uint32_t changeable_ = 0;  // bit t: lane leaf t can change
    std::uint32_t gapcolumn_ = 0;  // the gap digits' part of a column
    double weight_ = 1.0;
    const rowplan* plan_ = nullptr;
    std::vector<rowplan> plans_;  // by tail leaves before the lanes

    // The current assignment.
    double start_ = 0.0;  // the running product before the first tail leaf
    std::vector<std::vector<double>> segments_;  // fixed factors after leaf t-1
    std::array<std::vector<listentry>, 4> lists_;
    std::int32_t basecommon_[4] = {0, 0, 0, 0};
    bool baseblocked_ = false;
    std::uint32_t tailbits_[4] = {0, 0, 0, 0};  // tail leaves on state k's list
    // With tabled coefficient lists: the fixed nodes on state k's list, and
    // the nodes of each subset of the present tail leaves, as the table's
    // sets.
    std::uint32_t fixedsets_[4] = {0, 0, 0, 0};
    std::int32_t fixedcounts_[4] = {0, 0, 0, 0};
    std::vector<std::uint32_t> tailsets_;
    std::vector<std::int32_t> tailcounts_;
    std::int32_t laneparents_[max_lane_leaves] = {};
    double lanefactor_[max_lane_leaves][4] = {};
    std::uint32_t config_ = 0;  // the lane parents' states

    // Rows of weighted foreground values of the current assignment, by the
    // leading leaves' part of the tally; a row is the assignment's when
    // its stamp is. codesbymask_: the rows of each mask.
    std::uint32_t stamp_ = 0;
    std::vector<std::uint32_t> rowstamps_;
    std::vector<double> rows_;
    std::vector<double> zerorow_;
    std::vector<std::vector<std::uint32_t>> codesbymask_;
    std::vector<std::uint32_t> offsets_;
    std::vector<double> sums_;

    // The assignment's coefficient lists, by state and the tail leaves kept
    // on them, stride_ entries each, stamped like the rows.
    std::size_t stride_ = 0;
    std::vector<double> coefficients_;
    std::vector<std::int32_t> lengths_;
    std::vector<std::uint32_t> liststamps_;

    // Lane groups by how many lane leaves, which can change, and their
    // parents' states.
    std::vector<std::vector<lanegroup>> groupcache_;
    std::vector<std::uint8_t> groupsready_;

    term_shapes shapes_;
    const sumkindsfunction sumkinds_;
};

enumerate_scorer::enumerate_scorer(const enumerate_engine& engine)
    : e_(engine),
      b_(engine.branches()),
      nodes_(engine.branches().size()),
      leafcount_(engine.leafnodes().size()),
      tail_(engine.tailleaves()),
      head_(leafcount_ - tail_),
      headdigits_(head_, 0),
      back_(power(5, tail_), 0.0),
      fore_(power(5, tail_), 0.0),
      state_(nodes_, 0),
      present_(nodes_, 0),
      tailof_(nodes_, -1),
      segmentof_(nodes_, 0),
      segments_(tail_ + 1),
      zerorow_(max_lanes, 0.0),
      stride_(nodes_ + 2),
      coefficients_((std::size_t{4} << tail_) * (nodes_ + 2), 0.0),
      lengths_(std::size_t{4} << tail_, 0),
      liststamps_(std::size_t{4} << tail_, 0),
      groupcache_(((max_lane_leaves + 1) << max_lane_leaves) * max_lanes),
      groupsready_(((max_lane_leaves + 1) << max_lane_leaves) * max_lanes, 0),
      sumkinds_(sumkindsfor(engine.build())) {
    // Leaves come before the lanes only when all lanes are taken.
    const std::size_t mostleading =
        tail_ > max_lane_leaves ? tail_ - max_lane_leaves : 0;
    std::uint32_t most = 0;
    for (std::size_t p = 0; p <= mostleading; ++p) {
        plans_.push_back(makerowplan(p));
        most = std::max(most, plans_.back().rows);
    }
    rowstamps_.assign(most, 0);
    codesbymask_.resize(std::size_t{1} << mostleading);
    rows_.assign(std::size_t{most} * max_lanes, 0.0);
    levels_.reserve(tail_);
}

void enumerate_scorer::score(const std::uint8_t* column, double& back,
                             double& fore) {
    if (!cached_ || !std::equal(column, column + head_, headdigits_.begin())) {
        std::copy(column, column + head_, headdigits_.begin());
        scoreblock();
        cached_ = true;
    }
    std::size_t slot = 0;
    for (std::size_t j = head_; j < leafcount_; ++j) slot = slot * 5 + column[j];
    back = back_[slot];
    fore = fore_[slot];
}

void enumerate_scorer::scoreblock() {
    std::fill(back_.begin(), back_.end(), 0.0);
    std::fill(fore_.begin(), fore_.end(), 0.0);
    for (std::uint32_t pattern = 0; pattern < (1u << tail_); ++pattern)
        scorepattern(pattern);
}

// The block's columns whose tail leaf j is present exactly when bit j of
// `pattern` is set.
void enumerate_scorer::scorepattern(std::uint32_t pattern) {
    const std::vector<std::int32_t>& leaves = e_.leafnodes();
    std::fill(present_.begin(), present_.end(), 0);
    std::fill(tailof_.begin(), tailof_.end(), -1);
    for (std::size_t j = 0; j < head_; ++j) {
        state_[leaves[j]] = headdigits_[j];
        present_[leaves[j]] = headdigits_[j] != state_gap;
    }
    tailnodes_.clear();
    places_.clear();
    gapcolumn_ = 0;
    for (std::size_t j = 0; j < tail_; ++j) {
        const std::uint32_t place =
            static_cast<std::uint32_t>(power(5, tail_ - 1 - j));
        const std::int32_t leaf = leaves[head_ + j];
        if (pattern >> j & 1u) {
            present_[leaf] = 1;
            tailof_[leaf] = static_cast<std::int32_t>(tailnodes_.size());
            tailnodes_.push_back(leaf);
            places_.push_back(place);
        } else {
            gapcolumn_ += state_gap * place;
        }
    }
    // Parents come before their children in allnodes.
    for (std::size_t i = nodes_ - 1; i > 0; --i)
        if (present_[i]) present_[b_[i].parent] = 1;
    if (!present_[0]) {
        // Every leaf of the column is a gap.
        back_[gapcolumn_] = 1.0;
        fore_[gapcolumn_] = 1.0;
        return;
    }

    double changeprod = 1.0;
    for (std::size_t i = 1; i < nodes_; ++i)
        if (present_[i] && !b_[i].rigid) changeprod = b_[i].keep * changeprod;
    // Every present branch of a column is foreground, so the background-only
    // part of each assignment is the empty product.
    const double bgpart = 1.0;
    weight_ = changeprod * bgpart;

    std::size_t before = 0;
    std::size_t lastsegment = 0;
    for (std::size_t i = 1; i < nodes_; ++i) {
        if (!present_[i]) continue;
        if (tailof_[i] >= 0) {
            ++before;
        } else {
            segmentof_[i] = before;
            lastsegment = before;
        }
    }
    // Lanes: the last present tail leaves. (A present node after the last
    // present tail leaf would need a present leaf after it, which could
    // only be a later tail leaf.)
    const std::size_t present = tailnodes_.size();
    if (present > 0 && lastsegment == present)
        throw std::logic_error("a fixed node follows the last tail leaf");
    lanecount_ = std::min(max_lane_leaves, present);
    lanes_ = power(4, lanecount_);
    const std::size_t leading = present - lanecount_;
    levels_.assign(leading, level());
    changeable_ = 0;
    for (std::size_t t = 0; t < leading; ++t) levels_[t].place = places_[t];
    for (std::size_t t = 0; t < lanecount_; ++t) {
        if (!b_[tailnodes_[leading + t]].rigid) changeable_ |= 1u << t;
    }
    for (std::uint32_t lane = 0; lane < lanes_; ++lane) {
        std::uint32_t column = 0;
        std::uint32_t rest = lane;
        for (std::size_t t = lanecount_; t-- > 0;) {
            column += (rest % 4) * places_[leading + t];
            rest /= 4;
        }
        lanecolumn_[lane] = column;
    }
    plan_ = &plans_[leading];
    if (e_.tablescoefficients()) {
        tailsets_.assign(std::size_t{1} << present, 0);
        tailcounts_.assign(std::size_t{1} << present, 0);
        for (std::size_t subset = 1; subset < tailsets_.size(); ++subset) {
            const std::size_t t = static_cast<std::size_t>(__builtin_ctzll(subset));
            tailsets_[subset] = tailsets_[subset & (subset - 1)] |
                                std::uint32_t{1} << (tailnodes_[t] - 1);
            tailcounts_[subset] = tailcounts_[subset & (subset - 1)] + 1;
        }
    }

    ancestors_.clear();
    for (std::int32_t a : e_.ancestornodes())
        if (present_[a]) ancestors_.push_back(a);
    // The reference's assignment order: the first ancestor slowest.
    for (std::int32_t a : ancestors_) state_[a] = 0;
    for (;;) {
        scoreassignment();
        std::size_t k = ancestors_.size();
        while (k > 0) {
            std::int32_t& s = state_[ancestors_[k - 1]];
            if (++s < 4) break;
            s = 0;
            --k;
        }
        if (k == 0) break;
    }
}

// One assignment of the present ancestors: its values for every column of
// the pattern.
void enumerate_scorer::scoreassignment() {
    const std::int32_t root = state_[0];
    start_ = e_.background()[root];
    for (std::vector<double>& s : segments_) s.clear();
    for (std::vector<listentry>& l : lists_) l.clear();
    for (int k = 0; k < 4; ++k) {
        basecommon_[k] = 0;
        tailbits_[k] = 0;
        fixedsets_[k] = 0;
        fixedcounts_[k] = 0;
    }
    basecommon_[root] += 1;
    baseblocked_ = false;

    const std::size_t leading = levels_.size();
    const std::uint32_t radix = plan_->radix;
    for (std::size_t i = 1; i < nodes_; ++i) {
        if (!present_[i]) continue;
        const enumerate_engine::branch& b = b_[i];
        const std::int32_t p = state_[b.parent];
        const std::int32_t at = tailof_[i];
        if (at >= 0) {
            const std::size_t t = static_cast<std::size_t>(at);
            if (t < leading) {
                level& l = levels_[t];
                std::uint32_t digit = 1;
                for (std::int32_t o = 0; o < 4; ++o) {
                    const bool keeps = o == p;
                    l.factor[o] = keeps ? b.unchanged[p] : b.changed[o];
                    l.kept[o] = keeps && !b.rigid ? 1u << t : 0;
                    l.code[o] = keeps || b.rigid ? 0 : digit;
                    l.blocked[o] = !keeps && b.rigid;
                    digit *= radix;
                }
            } else {
                const std::size_t lane = t - leading;
                laneparents_[lane] = p;
                for (std::int32_t o = 0; o < 4; ++o)
                    lanefactor_[lane][o] = o == p ? b.unchanged[p] : b.changed[o];
            }
            if (!b.rigid) {
                lists_[p].push_back({b.ratio, 1u << t});
                tailbits_[p] |= 1u << t;
            }
            continue;
        }
        const std::int32_t o = state_[i];
        const double factor = p == o ? b.unchanged[p] : b.changed[o];
        if (segmentof_[i] == 0)
            start_ = factor * start_;
        else
            segments_[segmentof_[i]].push_back(factor);
        if (p == o) {
            if (!b.rigid) {
                lists_[p].push_back({b.ratio, 0});
                fixedsets_[p] |= std::uint32_t{1} << ((i - 1) & 31);
                ++fixedcounts_[p];
            }
        } else if (b.rigid) {
            baseblocked_ = true;
        } else {
            basecommon_[o] += 1;
        }
    }
    config_ = 0;
    for (std::size_t t = 0; t < lanecount_; ++t)
        config_ = config_ * 4 + static_cast<std::uint32_t>(laneparents_[t]);

    if (++stamp_ == 0) {
        std::fill(rowstamps_.begin(), rowstamps_.end(), 0);
        std::fill(liststamps_.begin(), liststamps_.end(), 0);
        stamp_ = 1;
    }
    if (!baseblocked_) computerows();
    if (leading == 0)
        row(start_, 0, 0, gapcolumn_, baseblocked_);
    else
        walk(0, start_, 0, 0, gapcolumn_, baseblocked_);
}

// The tail leaves before the lanes from level t on, given the running
// product before leaf t.
void enumerate_scorer::walk(std::size_t t, double running, std::uint32_t mask,
                            std::uint32_t code, std::uint32_t column,
                            bool blocked) {
    const level& l = levels_[t];
    const std::vector<double>& between = segments_[t + 1];
    const bool last = t + 1 == levels_.size();
    for (std::uint32_t o = 0; o < 4; ++o) {
        double next = l.factor[o] * running;
        for (double factor : between) next = factor * next;
        if (last)
            row(next, mask | l.kept[o], code + l.code[o], column + o * l.place,
                blocked || l.blocked[o]);
        else
            walk(t + 1, next, mask | l.kept[o], code + l.code[o],
                 column + o * l.place, blocked || l.blocked[o]);
    }
}

// The columns that differ only in the lane leaves, given the running
// product before the first of them. A column whose changed branch cannot
// change gets nothing from the assignment; adding +0.0 leaves its sum as
// it is, as a sum that starts at +0.0 is never -0.0.
void enumerate_scorer::row(double running, std::uint32_t mask,
                           std::uint32_t code, std::uint32_t column,
                           bool blocked) {
    const double* values =
        blocked || baseblocked_
            ? zerorow_.data()
            : &rows_[std::size_t{plan_->kept[mask] + plan_->counts[code]} *
                     max_lanes];
    // Background products, the lane branches in allnodes order with the
    // fixed branches between them; lanes that share their first lane
    // states share those factors. Each level is written to the other
    // buffer, so that its products are independent of each other.
    alignas(32) double buffers[2][max_lanes];
    double* back = buffers[0];
    back[0] = running;
    std::size_t width = 1;
    const std::size_t leading = levels_.size();
    // The last level of products goes straight into the columns' sums:
    // the last lane leaf's four columns lie `stride` apart (side by side
    // when it is the block's last digit).
    const bool sidebyside = lanes_ >= 4 && lanecolumn_[1] == 1;
    const std::size_t levels = lanecount_ > 0 ? lanecount_ - 1 : 0;
    for (std::size_t t = 0; t < levels; ++t) {
        const lanetwo low = {lanefactor_[t][0], lanefactor_[t][1]};
        const lanetwo high = {lanefactor_[t][2], lanefactor_[t][3]};
        double* next = back == buffers[0] ? buffers[1] : buffers[0];
        for (std::size_t l = 0; l < width; ++l) {
            const lanetwo before = {back[l], back[l]};
            storetwo(next + l * 4, low * before);
            storetwo(next + l * 4 + 2, high * before);
        }
        back = next;
        width *= 4;
        for (double fixed : segments_[leading + t + 1])
            for (std::size_t l = 0; l < width; ++l) back[l] = fixed * back[l];
    }
    if (sidebyside) {
        addsidebyside(back, width, lanefactor_[lanecount_ - 1], values,
                      back_.data() + column, fore_.data() + column, lanecolumn_);
        return;
    }
    if (lanecount_ == 0) {
        back_[column] = back_[column] + back[0];
        fore_[column] = values[0] + fore_[column];
        return;
    }
    const double factor[4] = {
        lanefactor_[lanecount_ - 1][0], lanefactor_[lanecount_ - 1][1],
        lanefactor_[lanecount_ - 1][2], lanefactor_[lanecount_ - 1][3]};
    const std::size_t stride = lanecolumn_[1];
    for (std::size_t l = 0; l < width; ++l) {
        const std::size_t lane = l * 4;
        const double before = back[l];
        double* b = &back_[column + lanecolumn_[lane]];
        double* f = &fore_[column + lanecolumn_[lane]];
        for (std::size_t o = 0; o < 4; ++o) {
            b[o * stride] = b[o * stride] + factor[o] * before;
            f[o * stride] = values[lane + o] + f[o * stride];
        }
    }
}

// State k's coefficient list of the assignment with the tail leaves of
// `subset` kept, grown in allnodes order.
const double* enumerate_scorer::listof(int k, std::uint32_t subset,
                                       std::int32_t& length) {
    const std::size_t index = (static_cast<std::size_t>(k) << tail_) + subset;
    double* run = &coefficients_[index * stride_];
    if (liststamps_[index] != stamp_) {
        liststamps_[index] = stamp_;
        run[0] = 1.0;
        std::int32_t grown = 0;
        for (const listentry& entry : lists_[k])
            if (entry.mask == 0 || (subset & entry.mask) != 0)
                growcoefficients(run, grown++, entry.ratio);
        lengths_[index] = grown;
    }
    length = lengths_[index];
    return run;
}

const std::vector<lanegroup>& enumerate_scorer::lanegroups() {
    const std::size_t key =
        ((lanecount_ << max_lane_leaves | changeable_) << (2 * max_lane_leaves)) +
        config_;
    if (!groupsready_[key]) {
        groupcache_[key] = makelanegroups(lanecount_, laneparents_, changeable_);
        groupsready_[key] = 1;
    }
    return groupcache_[key];
}

// Every row of the assignment: for each part (mask, code) of the tally
// that the leading tail leaves can give, and each lane, the weighted
// foreground value of the assignment's tally with that part and the
// lane's leaves on top. Rows with the same mask share their coefficient
// lists, and so do the lanes of a lane group (they keep the same lane
// leaves); all of these, rows and kinds, are summed side by side.
void enumerate_scorer::computerows() {
    const std::size_t leading = levels_.size();
    // The parts the leading leaves give, by mask.
    for (std::vector<std::uint32_t>& codes : codesbymask_) codes.clear();
    const bool everylane = changeable_ == (1u << lanecount_) - 1;
    const std::size_t combinations = power(4, leading);
    for (std::size_t c = 0; c < combinations; ++c) {
        std::uint32_t mask = 0;
        std::uint32_t code = 0;
        bool blocked = false;
        std::size_t rest = c;
        for (std::size_t t = leading; t-- > 0;) {
            const std::size_t o = rest % 4;
            rest /= 4;
            mask |= levels_[t].kept[o];
            code += levels_[t].code[o];
            blocked = blocked || levels_[t].blocked[o];
        }
        if (blocked) continue;
        const std::uint32_t at = plan_->kept[mask] + plan_->counts[code];
        if (rowstamps_[at] == stamp_) continue;
        rowstamps_[at] = stamp_;
        // A lane that no group holds (a lane leaf that cannot change, in
        // another state than its parent's) has no foreground value; when
        // every lane leaf can change, the groups hold every lane.
        if (!everylane)
            std::fill(&rows_[std::size_t{at} * max_lanes],
                      &rows_[std::size_t{at} * max_lanes] + lanes_, 0.0);
        codesbymask_[mask].push_back(code);
    }

    const std::array<std::vector<double>, 4>& quotients = e_.basequotients();
    const double* base[4];
    for (int k = 0; k < 4; ++k)
        base[k] = quotients[k].data() + basecommon_[k];
    const std::vector<lanegroup>& groups = lanegroups();
    for (std::uint32_t mask = 0; mask < (1u << leading); ++mask) {
        const std::vector<std::uint32_t>& codes = codesbymask_[mask];
        if (codes.empty()) continue;
        // The same number of leading leaves changed in every row of the
        // mask, so the same total exponent.
        const std::uint32_t changes = plan_->offsets[codes[0]];
        std::int32_t exponents = 0;
        for (int k = 0; k < 4; ++k)
            exponents += basecommon_[k] +
                         static_cast<std::int32_t>(changes >> (8 * k) & 0xFFu);
        const double* total = e_.totalquotients().data() + exponents;
        for (const lanegroup& group : groups) {
            const std::uint32_t kept =
                mask | (group.mask << static_cast<std::uint32_t>(leading));
            const double* lists[4];
            std::int32_t lengths[4];
            if (e_.tablescoefficients()) {
                for (int k = 0; k < 4; ++k) {
                    const std::uint32_t subset = kept & tailbits_[k];
                    lists[k] = e_.coefficientlist(fixedsets_[k] | tailsets_[subset]);
                    lengths[k] = fixedcounts_[k] + tailcounts_[subset];
                }
            } else {
                for (int k = 0; k < 4; ++k)
                    lists[k] = listof(k, kept & tailbits_[k], lengths[k]);
            }
            const std::size_t kinds = group.kinds;
            const std::size_t count = codes.size() * kinds;
            if (offsets_.size() < count + 7) {
                offsets_.resize(count + 7);
                sums_.resize(count);
            }
            // Each tally's changed counts past the assignment's, one byte a
            // state: the row's plus the kind's (each below 8, as neither
            // exceeds the tail leaves).
            static_assert(max_tail < 8, "a tally's offsets fit in three bits");
            for (std::size_t r = 0; r < codes.size(); ++r) {
                const std::uint32_t rowoffsets = plan_->offsets[codes[r]];
                std::uint32_t* o = &offsets_[r * kinds];
                for (std::size_t j = 0; j < kinds; ++j)
                    o[j] = rowoffsets + group.kinddeltas[j];
            }
            // The last tally's again, for the rest of the last fours.
            std::fill_n(&offsets_[count], 7, offsets_[count - 1]);
            sumkinds_(shapes_, lengths, total + group.changed, lists, base,
                     offsets_.data(), count, weight_, sums_.data());
            // (The lane tables are bytes, which a store of a double may
            // alias as far as the compiler knows: hence the locals.)
            const std::size_t lanecount = group.count;
            const std::uint8_t* __restrict lanes = group.lanes;
            const std::uint8_t* __restrict kindof = group.kindof;
            for (std::size_t r = 0; r < codes.size(); ++r) {
                double* __restrict out =
                    &rows_[std::size_t{plan_->kept[mask] + plan_->counts[codes[r]]} *
                           max_lanes];
                const double* __restrict sum = &sums_[r * kinds];
                for (std::size_t l = 0; l < lanecount; ++l)
                    out[lanes[l]] = sum[kindof[l]];
            }
        }
    }
}

}  // namespace

std::unique_ptr<column_scorer> makeenumeratescorer(
    const enumerate_engine& engine) {
    return std::make_unique<enumerate_scorer>(engine);
}

}  // namespace runzelk
