// The enumerate engine's scorer.
//
// Words:
// - block: the 5^tail columns that share every leaf before the tail (the
//   head); the scorer fills their two sums together.
// - tail: the block's last leaves, which vary within it.
// - gap pattern: which tail leaves are present (bit j: tail leaf j); the
//   block's columns of one pattern share their tree, and columns of
//   different patterns share nothing.
// - assignment: states of the present ancestors, run through in the
//   reference's order (the first ancestor slowest).
// - lane: one of the 4^lanes columns that differ only in the last (up to
//   four) present tail leaves, the lane leaves; leading leaves are the
//   present tail leaves before them.
// - row: for one assignment, the weighted foreground values of the lanes,
//   which depend on the leading leaves only through their part of the
//   branch tally (which kept their parent's state, how many of the changed
//   ones took each state); see row_plan.h.
// - group: the lanes whose lane leaves keep the same branches, so share
//   their coefficient lists; kind: the lanes of a group with the same
//   changed counts, so bit-identical foreground values (lane_groups.h).
// - segment: the fixed branches (neither a tail leaf's nor the root's)
//   that come, in allnodes order, between two present tail leaves; their
//   factors multiply the running product at that point.
// - rigid: a branch of length 0 (retain 1), which cannot change state.
//
// For each pattern, the scorer runs through the assignments and, for
// each, through every column of the pattern, adding the assignment's
// background product and weighted foreground value to the column's two
// sums. So each sum gets its values in the reference's order. Within one
// assignment the columns are visited depth first over the present tail
// leaves, in allnodes order, so neighbouring columns share the running
// product. A column's foreground value depends only on its branch tally;
// each assignment computes its rows first, once each: lanes of one kind
// share one sum, and the rows and kinds that share their coefficient
// lists are summed side by side.
#include "engines/enumerate/enumerate_scorer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engines/enumerate/lane_groups.h"
#include "engines/enumerate/row_plan.h"
#include "engines/enumerate/side_by_side.h"
#include "engines/enumerate/tally_terms.h"

namespace runzelk {

namespace {

std::uint64_t power(std::uint64_t base, std::size_t exponent) {
    std::uint64_t result = 1;
    for (std::size_t k = 0; k < exponent; ++k) result *= base;
    return result;
}

// Two doubles added or multiplied element by element, each element an
// IEEE double operation of its own.
typedef double two_doubles __attribute__((vector_size(16)));
inline void store_two(double* to, two_doubles v) {
    std::memcpy(to, &v, sizeof v);
}

// A ratio on the list of some state: always there (mask 0), or only when
// the tail leaf of bit `mask` keeps its parent's state.
struct list_entry {
    double ratio;
    std::uint32_t mask;
};

// One leading leaf under the current assignment, for each of its states.
struct leading_leaf {
    std::uint32_t place = 0;     // its digit's place value in the block
    double factor[4] = {};       // backmodel's branch factor
    std::uint32_t kept[4] = {};  // bit of the tally mask, when kept
    std::uint32_t code[4] = {};  // addition to the count code, when changed
    bool rigid_change[4] = {};   // a changed branch that is rigid
};

// Where a column of the walk stands: its running product before the next
// leaf, its tally part so far and its place in the block.
struct walk_point {
    double running;
    std::uint32_t mask;
    std::uint32_t code;
    std::uint32_t column;
    bool rigid_change;
};

// The block being scored: its head leaves and its columns' two sums (the
// scorer's own, or shared by the scorers of the block's parts).
struct block_state {
    std::vector<std::uint8_t> head;
    double* back = nullptr;
    double* fore = nullptr;
};

// The current gap pattern, as the block's head leaves it.
struct pattern_state {
    std::vector<std::int32_t> state;       // by node, with the assignment
    std::vector<std::uint8_t> present;     // by node
    std::vector<std::int32_t> ancestors;   // present, in ancestors order
    std::vector<std::int32_t> tail_index;  // node -> present tail leaf, or -1
    // For a present node that is neither the root nor a present tail leaf
    // (its state fixed by the head and the assignment): its segment, the
    // number of present tail leaves before it.
    std::vector<std::size_t> segment;
    std::vector<std::int32_t> tail_nodes;  // the present tail leaves
    std::vector<std::uint32_t> places;     // and their place values
    std::vector<leading_leaf> leading;
    std::size_t lane_leaves = 0;
    std::size_t lanes = 1;  // 4^lane_leaves
    std::uint32_t lane_column[max_lanes] = {};
    std::uint32_t changeable = 0;  // bit t: lane leaf t is not rigid
    std::uint32_t gap_column = 0;  // the gap digits' part of a column
    double weight = 1.0;
    const row_plan* plan = nullptr;
    // With tabled coefficient lists: the nodes of each subset of the
    // present tail leaves, as the table's sets.
    std::vector<std::uint32_t> tail_sets;
    std::vector<std::int32_t> tail_counts;
};

// The current assignment of the present ancestors.
struct assignment_state {
    double start = 0.0;  // the running product before the first tail leaf
    std::vector<std::vector<double>> segments;  // fixed factors by segment
    std::array<std::vector<list_entry>, 4> lists;
    std::int32_t base_common[4] = {0, 0, 0, 0};
    bool rigid_change = false;                  // a fixed rigid branch changed
    std::uint32_t tail_bits[4] = {0, 0, 0, 0};  // tail leaves on k's list
    // With tabled coefficient lists: the fixed nodes on state k's list.
    std::uint32_t fixed_sets[4] = {0, 0, 0, 0};
    std::int32_t fixed_counts[4] = {0, 0, 0, 0};
    std::int32_t lane_parents[max_lane_leaves] = {};
    double lane_factor[max_lane_leaves][4] = {};
    std::uint32_t lane_config = 0;  // the lane parents' states
};

// What the scorer keeps between assignments: rows and coefficient lists
// are the current assignment's when their stamp is; lane groups and term
// shapes last for the scorer's life.
struct scorer_caches {
    std::uint32_t stamp = 0;
    std::vector<std::uint32_t> row_stamps;
    std::vector<double> rows;      // max_lanes values per row
    std::vector<double> zero_row;  // for columns with a rigid change
    std::vector<std::vector<std::uint32_t>> codes_by_mask;
    std::vector<std::uint32_t> offsets;
    std::vector<double> sums;
    // By state and the tail leaves kept on its list, `stride` entries each.
    std::size_t stride = 0;
    std::vector<double> coefficients;
    std::vector<std::int32_t> lengths;
    std::vector<std::uint32_t> list_stamps;
    // By lane leaves, which can change, and their parents' states.
    std::vector<std::vector<lane_group>> groups;
    std::vector<std::uint8_t> groups_ready;
    term_shapes shapes;
};

class enumerate_scorer final : public column_scorer, public block_part_scorer {
public:
    explicit enumerate_scorer(const enumerate_engine& engine);

    void score(const std::uint8_t* column, double& back, double& fore) override;
    void score_part(const std::uint8_t* first, std::size_t part, double* back,
                    double* fore) override;

private:
    void score_block();
    void score_pattern(std::uint32_t pattern);
    void score_marked_pattern(bool any);
    void list_part_columns();
    // The steps of a pattern.
    bool mark_present(std::uint32_t pattern);
    void find_segments();
    void choose_lanes();
    void table_tail_sets();
    void run_assignments();
    // The steps of an assignment.
    void score_assignment();
    void begin_assignment();
    void add_tail_branch(std::size_t i, std::size_t t);
    void add_fixed_branch(std::size_t i);
    void next_stamp();
    void walk(std::size_t t, const walk_point& at);
    void row(const walk_point& at);
    const double* lane_products(const walk_point& at, double* buffers,
                                std::size_t& width) const;
    void add_lanes(const double* back, std::size_t width, const double* values,
                   std::uint32_t column);
    // The rows of an assignment.
    void compute_rows();
    void collect_rows();
    void sum_rows(std::uint32_t mask, const std::vector<lane_group>& groups);
    std::size_t tally_offsets(const std::vector<std::uint32_t>& codes,
                              const lane_group& group);
    void scatter_kinds(std::uint32_t mask,
                       const std::vector<std::uint32_t>& codes,
                       const lane_group& group);
    void gather_lists(std::uint32_t kept, const double** lists,
                      std::int32_t* lengths);
    const double* grown_list(int k, std::uint32_t subset, std::int32_t& length);
    const std::vector<lane_group>& lane_groups();

    const enumerate_engine& engine_;
    const std::vector<enumerate_engine::branch>& branches_;
    const std::size_t nodes_;
    const std::size_t leaf_count_;
    const std::size_t tail_;
    const std::size_t head_;
    std::vector<row_plan> plans_;  // by leading leaves

    // The scorer's own block (for score).
    bool cached_ = false;
    std::vector<double> own_back_;
    std::vector<double> own_fore_;
    std::vector<std::uint32_t> part_columns_;

    block_state block_;
    pattern_state pattern_;
    assignment_state assignment_;
    scorer_caches caches_;

    const sum_kinds_function sum_kinds_;
    const side_by_side_function add_side_by_side_;
};

enumerate_scorer::enumerate_scorer(const enumerate_engine& engine)
    : engine_(engine),
      branches_(engine.branches()),
      nodes_(engine.branches().size()),
      leaf_count_(engine.leaf_nodes().size()),
      tail_(engine.tail_leaves()),
      head_(leaf_count_ - tail_),
      own_back_(power(5, tail_), 0.0),
      own_fore_(power(5, tail_), 0.0),
      sum_kinds_(sum_kinds_for(engine.instructions())),
      add_side_by_side_(side_by_side_for(engine.instructions())) {
    block_.head.assign(head_, 0);
    pattern_.state.assign(nodes_, 0);
    pattern_.present.assign(nodes_, 0);
    pattern_.tail_index.assign(nodes_, -1);
    pattern_.segment.assign(nodes_, 0);
    pattern_.leading.reserve(tail_);
    assignment_.segments.resize(tail_ + 1);
    // Leaves come before the lanes only when all lanes are taken.
    const std::size_t most_leading =
        tail_ > max_lane_leaves ? tail_ - max_lane_leaves : 0;
    std::uint32_t most = 0;
    for (std::size_t p = 0; p <= most_leading; ++p) {
        plans_.push_back(make_row_plan(p));
        most = std::max(most, plans_.back().rows);
    }
    caches_.row_stamps.assign(most, 0);
    caches_.codes_by_mask.resize(std::size_t{1} << most_leading);
    caches_.rows.assign(std::size_t{most} * max_lanes, 0.0);
    caches_.zero_row.assign(max_lanes, 0.0);
    caches_.stride = nodes_ + 2;
    caches_.coefficients.assign((std::size_t{4} << tail_) * caches_.stride,
                                0.0);
    caches_.lengths.assign(std::size_t{4} << tail_, 0);
    caches_.list_stamps.assign(std::size_t{4} << tail_, 0);
    const std::size_t keys =
        ((max_lane_leaves + 1) << max_lane_leaves) * max_lanes;
    caches_.groups.resize(keys);
    caches_.groups_ready.assign(keys, 0);
}

void enumerate_scorer::score(const std::uint8_t* column, double& back,
                             double& fore) {
    if (!cached_ || !std::equal(column, column + head_, block_.head.begin())) {
        std::copy(column, column + head_, block_.head.begin());
        score_block();
        cached_ = true;
    }
    std::size_t slot = 0;
    for (std::size_t j = head_; j < leaf_count_; ++j)
        slot = slot * 5 + column[j];
    back = own_back_[slot];
    fore = own_fore_[slot];
}

// The part is scored into the scorer's own sums and its columns copied
// out at the end: the columns of the block's other parts, which other
// threads are adding to, lie in the same cache lines.
void enumerate_scorer::score_part(const std::uint8_t* first, std::size_t part,
                                  double* back, double* fore) {
    std::copy(first, first + head_, block_.head.begin());
    block_.back = own_back_.data();
    block_.fore = own_fore_.data();
    cached_ = false;
    const block_part& p = engine_.parts()[part];
    const bool any = mark_present(p.pattern);
    list_part_columns();
    for (std::uint32_t c : part_columns_) {
        own_back_[c] = 0.0;
        own_fore_[c] = 0.0;
    }
    score_marked_pattern(any);
    for (std::uint32_t c : part_columns_) {
        back[c] = own_back_[c];
        fore[c] = own_fore_[c];
    }
}

// The columns of the marked pattern.
void enumerate_scorer::list_part_columns() {
    const pattern_state& p = pattern_;
    part_columns_.assign(1, p.gap_column);
    const std::size_t present = p.tail_nodes.size();
    for (std::size_t t = 0; t < present; ++t) {
        const std::size_t before = part_columns_.size();
        for (std::uint32_t o = 0; o < 4; ++o) {
            for (std::size_t k = 0; k < before; ++k)
                part_columns_.push_back(part_columns_[k] + o * p.places[t]);
        }
        part_columns_.erase(
            part_columns_.begin(),
            part_columns_.begin() + static_cast<std::ptrdiff_t>(before));
    }
}

void enumerate_scorer::score_block() {
    std::fill(own_back_.begin(), own_back_.end(), 0.0);
    std::fill(own_fore_.begin(), own_fore_.end(), 0.0);
    block_.back = own_back_.data();
    block_.fore = own_fore_.data();
    for (std::uint32_t pattern = 0; pattern < (1u << tail_); ++pattern)
        score_pattern(pattern);
}

// The block's columns whose tail leaf j is present exactly when bit j of
// `pattern` is set.
void enumerate_scorer::score_pattern(std::uint32_t pattern) {
    score_marked_pattern(mark_present(pattern));
}

void enumerate_scorer::score_marked_pattern(bool any) {
    if (!any) {
        // Every leaf of the column is a gap.
        block_.back[pattern_.gap_column] = 1.0;
        block_.fore[pattern_.gap_column] = 1.0;
        return;
    }
    double changeprod = 1.0;
    for (std::size_t i = 1; i < nodes_; ++i)
        if (pattern_.present[i] && !branches_[i].rigid)
            changeprod = branches_[i].keep * changeprod;
    // Every present branch of a column is foreground, so the background-only
    // part of each assignment is the empty product.
    const double bgpart = 1.0;
    pattern_.weight = changeprod * bgpart;
    find_segments();
    choose_lanes();
    if (engine_.tables_coefficients()) table_tail_sets();
    run_assignments();
}

// The present nodes: the head's present leaves, the pattern's tail leaves
// and every ancestor with a present leaf below it. False when there is no
// present node.
bool enumerate_scorer::mark_present(std::uint32_t pattern) {
    pattern_state& p = pattern_;
    const std::vector<std::int32_t>& leaves = engine_.leaf_nodes();
    std::fill(p.present.begin(), p.present.end(), 0);
    std::fill(p.tail_index.begin(), p.tail_index.end(), -1);
    for (std::size_t j = 0; j < head_; ++j) {
        p.state[leaves[j]] = block_.head[j];
        p.present[leaves[j]] = block_.head[j] != state_gap;
    }
    p.tail_nodes.clear();
    p.places.clear();
    p.gap_column = 0;
    for (std::size_t j = 0; j < tail_; ++j) {
        const std::uint32_t place =
            static_cast<std::uint32_t>(power(5, tail_ - 1 - j));
        const std::int32_t leaf = leaves[head_ + j];
        if (pattern >> j & 1u) {
            p.present[leaf] = 1;
            p.tail_index[leaf] = static_cast<std::int32_t>(p.tail_nodes.size());
            p.tail_nodes.push_back(leaf);
            p.places.push_back(place);
        } else {
            p.gap_column += state_gap * place;
        }
    }
    // Parents come before their children in allnodes.
    for (std::size_t i = nodes_ - 1; i > 0; --i)
        if (p.present[i]) p.present[branches_[i].parent] = 1;
    return p.present[0] != 0;
}

// Each fixed node's segment. (A present node after the last present tail
// leaf would need a present leaf after it, which could only be a later
// tail leaf.)
void enumerate_scorer::find_segments() {
    std::size_t before = 0;
    std::size_t last = 0;
    for (std::size_t i = 1; i < nodes_; ++i) {
        if (!pattern_.present[i]) continue;
        if (pattern_.tail_index[i] >= 0) {
            ++before;
        } else {
            pattern_.segment[i] = before;
            last = before;
        }
    }
    const std::size_t present = pattern_.tail_nodes.size();
    if (present > 0 && last == present)
        throw std::logic_error("a fixed node follows the last tail leaf");
}

// The last present tail leaves are the lanes; the leading leaves before
// them take their places, and each lane its column.
void enumerate_scorer::choose_lanes() {
    pattern_state& p = pattern_;
    const std::size_t present = p.tail_nodes.size();
    p.lane_leaves = std::min(max_lane_leaves, present);
    p.lanes = power(4, p.lane_leaves);
    const std::size_t leading = present - p.lane_leaves;
    p.leading.assign(leading, leading_leaf());
    for (std::size_t t = 0; t < leading; ++t) p.leading[t].place = p.places[t];
    p.changeable = 0;
    for (std::size_t t = 0; t < p.lane_leaves; ++t)
        if (!branches_[p.tail_nodes[leading + t]].rigid)
            p.changeable |= 1u << t;
    for (std::uint32_t lane = 0; lane < p.lanes; ++lane) {
        std::uint32_t column = 0;
        std::uint32_t rest = lane;
        for (std::size_t t = p.lane_leaves; t-- > 0;) {
            column += (rest % 4) * p.places[leading + t];
            rest /= 4;
        }
        p.lane_column[lane] = column;
    }
    p.plan = &plans_[leading];
}

void enumerate_scorer::table_tail_sets() {
    pattern_state& p = pattern_;
    const std::size_t subsets = std::size_t{1} << p.tail_nodes.size();
    p.tail_sets.assign(subsets, 0);
    p.tail_counts.assign(subsets, 0);
    for (std::size_t subset = 1; subset < subsets; ++subset) {
        const std::size_t t = static_cast<std::size_t>(__builtin_ctzll(subset));
        const std::size_t rest = subset & (subset - 1);
        p.tail_sets[subset] = p.tail_sets[rest] | std::uint32_t{1}
                                                      << (p.tail_nodes[t] - 1);
        p.tail_counts[subset] = p.tail_counts[rest] + 1;
    }
}

// The reference's assignment order: the first ancestor slowest.
void enumerate_scorer::run_assignments() {
    pattern_state& p = pattern_;
    p.ancestors.clear();
    for (std::int32_t a : engine_.ancestor_nodes())
        if (p.present[a]) p.ancestors.push_back(a);
    for (std::int32_t a : p.ancestors) p.state[a] = 0;
    for (;;) {
        score_assignment();
        std::size_t k = p.ancestors.size();
        while (k > 0) {
            std::int32_t& s = p.state[p.ancestors[k - 1]];
            if (++s < 4) break;
            s = 0;
            --k;
        }
        if (k == 0) break;
    }
}

// One assignment of the present ancestors: its values for every column of
// the pattern.
void enumerate_scorer::score_assignment() {
    begin_assignment();
    for (std::size_t i = 1; i < nodes_; ++i) {
        if (!pattern_.present[i]) continue;
        const std::int32_t at = pattern_.tail_index[i];
        if (at >= 0)
            add_tail_branch(i, static_cast<std::size_t>(at));
        else
            add_fixed_branch(i);
    }
    assignment_state& a = assignment_;
    a.lane_config = 0;
    for (std::size_t t = 0; t < pattern_.lane_leaves; ++t)
        a.lane_config =
            a.lane_config * 4 + static_cast<std::uint32_t>(a.lane_parents[t]);
    next_stamp();
    if (!a.rigid_change) compute_rows();
    const walk_point start{a.start, 0, 0, pattern_.gap_column, a.rigid_change};
    if (pattern_.leading.empty())
        row(start);
    else
        walk(0, start);
}

void enumerate_scorer::begin_assignment() {
    assignment_state& a = assignment_;
    const std::int32_t root = pattern_.state[0];
    a.start = engine_.background()[root];
    for (std::vector<double>& s : a.segments) s.clear();
    for (std::vector<list_entry>& l : a.lists) l.clear();
    for (int k = 0; k < 4; ++k) {
        a.base_common[k] = 0;
        a.tail_bits[k] = 0;
        a.fixed_sets[k] = 0;
        a.fixed_counts[k] = 0;
    }
    a.base_common[root] += 1;
    a.rigid_change = false;
}

// The branch of node i, present tail leaf t: its factors for each state,
// and its ratio on its parent's state's list when the leaf keeps it.
void enumerate_scorer::add_tail_branch(std::size_t i, std::size_t t) {
    const enumerate_engine::branch& b = branches_[i];
    assignment_state& a = assignment_;
    const std::int32_t p = pattern_.state[b.parent];
    const std::size_t leading = pattern_.leading.size();
    if (t < leading) {
        leading_leaf& l = pattern_.leading[t];
        const std::uint32_t radix = pattern_.plan->radix;
        std::uint32_t digit = 1;
        for (std::int32_t o = 0; o < 4; ++o) {
            const bool keeps = o == p;
            l.factor[o] = keeps ? b.unchanged[p] : b.changed[o];
            l.kept[o] = keeps && !b.rigid ? 1u << t : 0;
            l.code[o] = keeps || b.rigid ? 0 : digit;
            l.rigid_change[o] = !keeps && b.rigid;
            digit *= radix;
        }
    } else {
        const std::size_t lane = t - leading;
        a.lane_parents[lane] = p;
        for (std::int32_t o = 0; o < 4; ++o)
            a.lane_factor[lane][o] = o == p ? b.unchanged[p] : b.changed[o];
    }
    if (!b.rigid) {
        a.lists[p].push_back({b.ratio, 1u << t});
        a.tail_bits[p] |= 1u << t;
    }
}

// The branch of node i, whose state the head and the assignment fix.
void enumerate_scorer::add_fixed_branch(std::size_t i) {
    const enumerate_engine::branch& b = branches_[i];
    assignment_state& a = assignment_;
    const std::int32_t p = pattern_.state[b.parent];
    const std::int32_t o = pattern_.state[i];
    const double factor = p == o ? b.unchanged[p] : b.changed[o];
    if (pattern_.segment[i] == 0)
        a.start = factor * a.start;
    else
        a.segments[pattern_.segment[i]].push_back(factor);
    if (p == o) {
        if (!b.rigid) {
            a.lists[p].push_back({b.ratio, 0});
            a.fixed_sets[p] |= std::uint32_t{1} << ((i - 1) & 31);
            ++a.fixed_counts[p];
        }
    } else if (b.rigid) {
        a.rigid_change = true;
    } else {
        a.base_common[o] += 1;
    }
}

// A new stamp makes every row and grown list stale.
void enumerate_scorer::next_stamp() {
    if (++caches_.stamp == 0) {
        std::fill(caches_.row_stamps.begin(), caches_.row_stamps.end(), 0);
        std::fill(caches_.list_stamps.begin(), caches_.list_stamps.end(), 0);
        caches_.stamp = 1;
    }
}

// The leading leaves from t on, given the running product before leaf t.
void enumerate_scorer::walk(std::size_t t, const walk_point& at) {
    const leading_leaf& l = pattern_.leading[t];
    const std::vector<double>& between = assignment_.segments[t + 1];
    const bool last = t + 1 == pattern_.leading.size();
    for (std::uint32_t o = 0; o < 4; ++o) {
        double next = l.factor[o] * at.running;
        for (double factor : between) next = factor * next;
        const walk_point after{next, at.mask | l.kept[o], at.code + l.code[o],
                               at.column + o * l.place,
                               at.rigid_change || l.rigid_change[o]};
        if (last)
            row(after);
        else
            walk(t + 1, after);
    }
}

// The columns that differ only in the lane leaves, given the running
// product before the first of them. A column with a rigid change gets
// nothing from the assignment; adding +0.0 leaves its sum as it is, as a
// sum that starts at +0.0 is never -0.0.
void enumerate_scorer::row(const walk_point& at) {
    const double* values =
        at.rigid_change || assignment_.rigid_change
            ? caches_.zero_row.data()
            : &caches_
                   .rows[std::size_t{pattern_.plan->row_of(at.mask, at.code)} *
                         max_lanes];
    alignas(32) double buffers[2 * max_lanes];
    std::size_t width = 1;
    const double* back = lane_products(at, buffers, width);
    add_lanes(back, width, values, at.column);
}

// Background products of every lane level but the last, the lane
// branches in allnodes order with the fixed branches between them; lanes
// that share their first lane states share those factors. Each level is
// written to the other half of `buffers`, so that its products are
// independent of each other.
const double* enumerate_scorer::lane_products(const walk_point& at,
                                              double* buffers,
                                              std::size_t& width) const {
    double* back = buffers;
    back[0] = at.running;
    width = 1;
    const std::size_t leading = pattern_.leading.size();
    const std::size_t levels =
        pattern_.lane_leaves > 0 ? pattern_.lane_leaves - 1 : 0;
    for (std::size_t t = 0; t < levels; ++t) {
        const double* factor = assignment_.lane_factor[t];
        const two_doubles low = {factor[0], factor[1]};
        const two_doubles high = {factor[2], factor[3]};
        double* next = back == buffers ? buffers + max_lanes : buffers;
        for (std::size_t l = 0; l < width; ++l) {
            const two_doubles before = {back[l], back[l]};
            store_two(next + l * 4, low * before);
            store_two(next + l * 4 + 2, high * before);
        }
        back = next;
        width *= 4;
        for (double fixed : assignment_.segments[leading + t + 1])
            for (std::size_t l = 0; l < width; ++l) back[l] = fixed * back[l];
    }
    return back;
}

// The last lane level goes straight into the columns' sums: the last lane
// leaf's four columns lie `stride` apart (side by side when it is the
// block's last digit).
void enumerate_scorer::add_lanes(const double* back, std::size_t width,
                                 const double* values, std::uint32_t column) {
    const pattern_state& p = pattern_;
    double* const backs = block_.back;
    double* const fores = block_.fore;
    if (p.lane_leaves == 0) {
        backs[column] = backs[column] + back[0];
        fores[column] = values[0] + fores[column];
        return;
    }
    const double* factor = assignment_.lane_factor[p.lane_leaves - 1];
    if (p.lanes >= 4 && p.lane_column[1] == 1) {
        add_side_by_side_(back, width, factor, values, backs + column,
                          fores + column, p.lane_column);
        return;
    }
    const std::size_t stride = p.lane_column[1];
    for (std::size_t l = 0; l < width; ++l) {
        const std::size_t lane = l * 4;
        const double before = back[l];
        double* b = &backs[column + p.lane_column[lane]];
        double* f = &fores[column + p.lane_column[lane]];
        for (std::size_t o = 0; o < 4; ++o) {
            b[o * stride] = b[o * stride] + factor[o] * before;
            f[o * stride] = values[lane + o] + f[o * stride];
        }
    }
}

// Every row of the assignment: for each part (mask, code) of the tally
// that the leading leaves can give, and each lane, the weighted foreground
// value of the assignment's tally with that part and the lane's leaves on
// top. Rows with the same mask share their coefficient lists, and so do
// the lanes of a lane group (they keep the same lane leaves); all of
// these, rows and kinds, are summed side by side.
void enumerate_scorer::compute_rows() {
    collect_rows();
    const std::vector<lane_group>& groups = lane_groups();
    const std::size_t leading = pattern_.leading.size();
    for (std::uint32_t mask = 0; mask < (1u << leading); ++mask)
        if (!caches_.codes_by_mask[mask].empty()) sum_rows(mask, groups);
}

// The rows the leading leaves give, each once, by mask.
void enumerate_scorer::collect_rows() {
    const pattern_state& p = pattern_;
    const std::size_t leading = p.leading.size();
    for (std::vector<std::uint32_t>& codes : caches_.codes_by_mask)
        codes.clear();
    const bool every_lane = p.changeable == (1u << p.lane_leaves) - 1;
    const std::size_t states = power(4, leading);
    for (std::size_t c = 0; c < states; ++c) {
        std::uint32_t mask = 0;
        std::uint32_t code = 0;
        bool rigid_change = false;
        std::size_t rest = c;
        for (std::size_t t = leading; t-- > 0;) {
            const std::size_t o = rest % 4;
            rest /= 4;
            mask |= p.leading[t].kept[o];
            code += p.leading[t].code[o];
            rigid_change = rigid_change || p.leading[t].rigid_change[o];
        }
        if (rigid_change) continue;
        const std::uint32_t at = p.plan->row_of(mask, code);
        if (caches_.row_stamps[at] == caches_.stamp) continue;
        caches_.row_stamps[at] = caches_.stamp;
        // A lane that no group holds (a rigid lane leaf in another state
        // than its parent's) has no foreground value; when no lane leaf is
        // rigid, the groups hold every lane.
        double* row = &caches_.rows[std::size_t{at} * max_lanes];
        if (!every_lane) std::fill(row, row + p.lanes, 0.0);
        caches_.codes_by_mask[mask].push_back(code);
    }
}

// The rows of one mask, group by group: each tally's offsets past the
// assignment's counts, the sums of all of them side by side, and each
// kind's sum scattered to its lanes.
void enumerate_scorer::sum_rows(std::uint32_t mask,
                                const std::vector<lane_group>& groups) {
    const pattern_state& p = pattern_;
    const assignment_state& a = assignment_;
    scorer_caches& c = caches_;
    const std::vector<std::uint32_t>& codes = c.codes_by_mask[mask];
    const std::size_t leading = p.leading.size();
    const std::array<std::vector<double>, 4>& quotients =
        engine_.base_quotients();
    const double* base[4];
    for (int k = 0; k < 4; ++k)
        base[k] = quotients[k].data() + a.base_common[k];
    // The same number of leading leaves changed in every row of the mask,
    // so the same total exponent.
    const std::uint32_t changes = p.plan->offsets[codes[0]];
    std::int32_t exponents = 0;
    for (int k = 0; k < 4; ++k)
        exponents += a.base_common[k] +
                     static_cast<std::int32_t>(changes >> (8 * k) & 0xFFu);
    const double* total = engine_.total_quotients().data() + exponents;
    for (const lane_group& group : groups) {
        const double* lists[4];
        std::int32_t lengths[4];
        gather_lists(mask | (group.mask << static_cast<std::uint32_t>(leading)),
                     lists, lengths);
        const std::size_t count = tally_offsets(codes, group);
        sum_kinds_(c.shapes, lengths, total + group.changed, lists, base,
                   c.offsets.data(), count, p.weight, c.sums.data());
        scatter_kinds(mask, codes, group);
    }
}

// Each tally's changed counts past the assignment's, one byte a state:
// the row's plus the kind's (each below 8, as neither exceeds the tail
// leaves), row after row; returns how many.
std::size_t enumerate_scorer::tally_offsets(
    const std::vector<std::uint32_t>& codes, const lane_group& group) {
    scorer_caches& c = caches_;
    const std::size_t kinds = group.kinds;
    const std::size_t count = codes.size() * kinds;
    if (c.offsets.size() < count + 7) {
        c.offsets.resize(count + 7);
        c.sums.resize(count);
    }
    static_assert(max_tail < 8, "a tally's offsets fit in three bits");
    for (std::size_t r = 0; r < codes.size(); ++r) {
        const std::uint32_t row_offsets = pattern_.plan->offsets[codes[r]];
        std::uint32_t* o = &c.offsets[r * kinds];
        for (std::size_t j = 0; j < kinds; ++j)
            o[j] = row_offsets + group.kind_deltas[j];
    }
    // The last tally's again, for the rest of the last fours.
    std::fill_n(&c.offsets[count], 7, c.offsets[count - 1]);
    return count;
}

// Each kind's sum to the lanes of its kind, in every row of the mask.
// (The lane tables are bytes, which a store of a double may alias as far
// as the compiler knows: hence the locals.)
void enumerate_scorer::scatter_kinds(std::uint32_t mask,
                                     const std::vector<std::uint32_t>& codes,
                                     const lane_group& group) {
    scorer_caches& c = caches_;
    const std::size_t kinds = group.kinds;
    const std::size_t lane_count = group.count;
    const std::uint8_t* __restrict lanes = group.lanes;
    const std::uint8_t* __restrict kind_of = group.kind_of;
    for (std::size_t r = 0; r < codes.size(); ++r) {
        double* __restrict out =
            &c.rows[std::size_t{pattern_.plan->row_of(mask, codes[r])} *
                    max_lanes];
        const double* __restrict sum = &c.sums[r * kinds];
        for (std::size_t l = 0; l < lane_count; ++l)
            out[lanes[l]] = sum[kind_of[l]];
    }
}

// The four coefficient lists of the tallies whose tail leaves of `kept`
// keep their parents' states: from the engine's table, or grown.
void enumerate_scorer::gather_lists(std::uint32_t kept, const double** lists,
                                    std::int32_t* lengths) {
    const assignment_state& a = assignment_;
    if (engine_.tables_coefficients()) {
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t subset = kept & a.tail_bits[k];
            lists[k] = engine_.coefficient_list(a.fixed_sets[k] |
                                                pattern_.tail_sets[subset]);
            lengths[k] = a.fixed_counts[k] + pattern_.tail_counts[subset];
        }
    } else {
        for (int k = 0; k < 4; ++k)
            lists[k] = grown_list(k, kept & a.tail_bits[k], lengths[k]);
    }
}

// State k's coefficient list of the assignment with the tail leaves of
// `subset` kept, grown in allnodes order.
const double* enumerate_scorer::grown_list(int k, std::uint32_t subset,
                                           std::int32_t& length) {
    scorer_caches& c = caches_;
    const std::size_t index = (static_cast<std::size_t>(k) << tail_) + subset;
    double* run = &c.coefficients[index * c.stride];
    if (c.list_stamps[index] != c.stamp) {
        c.list_stamps[index] = c.stamp;
        run[0] = 1.0;
        std::int32_t grown = 0;
        for (const list_entry& entry : assignment_.lists[k])
            if (entry.mask == 0 || (subset & entry.mask) != 0)
                grow_coefficients(run, grown++, entry.ratio);
        c.lengths[index] = grown;
    }
    length = c.lengths[index];
    return run;
}

const std::vector<lane_group>& enumerate_scorer::lane_groups() {
    const pattern_state& p = pattern_;
    const std::size_t key = ((p.lane_leaves << max_lane_leaves | p.changeable)
                             << (2 * max_lane_leaves)) +
                            assignment_.lane_config;
    if (!caches_.groups_ready[key]) {
        caches_.groups[key] = make_lane_groups(
            p.lane_leaves, assignment_.lane_parents, p.changeable);
        caches_.groups_ready[key] = 1;
    }
    return caches_.groups[key];
}

}  // namespace

std::unique_ptr<column_scorer> make_enumerate_scorer(
    const enumerate_engine& engine) {
    return std::make_unique<enumerate_scorer>(engine);
}

std::unique_ptr<block_part_scorer> make_enumerate_part_scorer(
    const enumerate_engine& engine) {
    return std::make_unique<enumerate_scorer>(engine);
}

}  // namespace runzelk
