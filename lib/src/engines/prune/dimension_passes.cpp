// The passes of a column's quadrature: which axes each node needs, the
// steps of each pass, and the chunks of its points.
#include "engines/prune/dimension_passes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engines/prune/root_points.h"
#include "numerics/scaled_arith.h"
#include "numerics/powers_of_two.h"
#include "numerics/scaled_sum.h"

namespace runzelk {

namespace {

constexpr std::size_t lanes = quad_lanes;

// The lane of a chunk that holds the background rather than a rule point.
constexpr std::uint32_t background_lane = 0xffffffffu;

int axis_count(std::uint8_t axes) {
    return (axes & 1) + ((axes >> 1) & 1) + ((axes >> 2) & 1);
}

// Spread inputs wait for their slot, after the pass's stack, as -2 - k.
constexpr std::int32_t spread_mark(std::size_t k) {
    return -2 - static_cast<std::int32_t>(k);
}

}  // namespace

dimension_passes::dimension_passes(const flat_tree& tree,
                                   const std::vector<std::int32_t>& postorder,
                                   const std::array<double, 4>& bg,
                                   quad_kernel kernel, std::size_t held_bytes)
    : tree_(tree),
      postorder_(postorder),
      bg_(bg),
      kernel_(kernel),
      spreader_(quad_spreader_for(chosen_instruction_set())),
      held_bytes_(held_bytes),
      axes_(tree.node_count(), 0),
      slot_of_(tree.node_count(), 0),
      held_of_(tree.node_count(), 0),
      set_(tree.node_count(), 0),
      leaf_state_(tree.node_count(), -1),
      retain_of_(tree.node_count(), 0.0),
      step_of_(tree.node_count(), 0),
      through_(std::fabs((bg[0] + bg[1]) + (bg[2] + bg[3]) - 1.0) <= 1e-15),
      plain_(tree.node_count(), 0),
      pi_(),
      weight_(),
      index_() {}

// Each node's states: those of its present leaves.
void dimension_passes::mark_sets(const std::uint8_t* column) {
    for (const std::int32_t v : postorder_) {
        const std::int32_t leaf = tree_.leaf_index[v];
        if (leaf >= 0) {
            set_[v] = static_cast<std::uint8_t>(
                column[leaf] < 4 ? 1u << column[leaf] : 0u);
            continue;
        }
        std::uint8_t set = 0;
        for (std::int32_t k = tree_.child_start[v];
             k < tree_.child_start[v + 1]; ++k)
            set |= set_[tree_.child_list[k]];
        set_[v] = set;
    }
}

// The axes each set of states needs: those of its states.
std::array<std::uint8_t, 16> dimension_passes::axes_by_set(
    const std::array<std::uint8_t, 4>& of_state) {
    std::array<std::uint8_t, 16> axes{};
    for (unsigned set = 0; set < 16; ++set)
        for (int b = 0; b < 4; ++b)
            if (set >> b & 1) axes[set] |= of_state[b];
    return axes;
}

// Each node's axes: those of its present leaves' states. Without planes,
// a node that needs two axes takes all three.
void dimension_passes::mark_axes(const std::uint8_t* column,
                                 std::array<std::uint8_t, 4> of_state,
                                 bool planes) {
    if (!planes)
        for (std::uint8_t& a : of_state)
            if (axis_count(a) == 2) a = 0b111;
    mark_sets(column);
    const std::array<std::uint8_t, 16> axes = axes_by_set(of_state);
    for (const std::int32_t v : postorder_) axes_[v] = axes[set_[v]];
}

// The background and the points of the axes' tensor rule.
std::size_t dimension_passes::points_of(std::uint8_t axes) const {
    std::size_t points = 1;
    for (int a = 0; a < 3; ++a)
        if (axes >> a & 1) points *= size_[a];
    return 1 + points;
}

// How many present internal nodes show each set of states, and how many
// internal children show fewer states than their parent, by the two sets:
// what cost() weighs in any coordinates.
void dimension_passes::count_states(const std::uint8_t* column) {
    mark_sets(column);
    for (auto& n : nodes_of_set_) n = 0;
    for (auto& row : children_of_sets_)
        for (auto& n : row) n = 0;
    for (const std::int32_t v : postorder_) {
        const std::uint8_t set = set_[v];
        if (tree_.leaf_index[v] >= 0 || set == 0) continue;
        ++nodes_of_set_[set];
        for (std::int32_t k = tree_.child_start[v];
             k < tree_.child_start[v + 1]; ++k) {
            const std::int32_t c = tree_.child_list[k];
            if (tree_.leaf_index[c] < 0 && set_[c] != 0 && set_[c] != set)
                ++children_of_sets_[set][set_[c]];
        }
    }
}

double dimension_passes::cost(const std::array<std::uint8_t, 4>& axes,
                              const std::array<std::size_t, 3>& sizes) {
    size_ = sizes;
    const std::array<std::uint8_t, 16> axes_of_set = axes_by_set(axes);
    double total = 0.0;
    for (unsigned set = 1; set < 16; ++set) {
        if (nodes_of_set_[set] == 0) continue;
        const double points = static_cast<double>(points_of(axes_of_set[set]));
        total += points * nodes_of_set_[set];
        for (unsigned below = 1; below < 16; ++below)
            if (children_of_sets_[set][below] != 0 &&
                axes_of_set[below] != axes_of_set[set])
                total += spread_cost * points * children_of_sets_[set][below];
    }
    return total;
}

// One pass per set of axes that some node needs, by rising count of axes
// (a node's children need a subset of its axes), each node's step in its
// pass. Returns the doubles the kept messages take.
std::size_t dimension_passes::plan(const std::uint8_t* column) {
    bool needed[8] = {};
    for (const std::int32_t v : postorder_)
        if (tree_.leaf_index[v] < 0) needed[axes_[v]] = true;
    // The passes' storage stays from one column to the next: only what
    // they hold is cleared.
    int pass_of[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    pass_count_ = 0;
    for (int count = 1; count <= 3; ++count)
        for (std::uint8_t axes = 1; axes < 8; ++axes) {
            if (!needed[axes] || axis_count(axes) != count) continue;
            if (pass_count_ == passes_.size()) passes_.emplace_back();
            passes_[pass_count_].clear(axes);
            pass_of[axes] = static_cast<int>(pass_count_++);
        }
    std::int32_t tops[8] = {};
    std::size_t held = 0;
    for (const std::int32_t v : postorder_) {
        if (tree_.leaf_index[v] >= 0 || axes_[v] == 0) continue;
        const int k = pass_of[axes_[v]];
        add_step(v, column, passes_[k], tops[k], held);
    }
    for (std::size_t k = 0; k < pass_count_; ++k) group_steps(passes_[k]);
    return held;
}

// Splits the pass's steps into runs that read at most spread_room spread
// children (a step that reads more takes a run of its own), each run's
// spreads in the same few slots after the stack: a chunk's spreads are
// written just before the steps that read them, and stay in the
// first-level cache until they are read.
void dimension_passes::group_steps(pass& p) {
    p.groups.clear();
    std::size_t next = 0, room = 0;
    for (std::size_t k = 0; k < p.steps.size(); ++k) {
        const quad_step& s = p.steps[k];
        std::size_t reads = 0;
        for (std::int32_t i = s.first; i < s.last; ++i)
            reads += p.inputs[i].slot <= spread_mark(0);
        if (p.groups.empty() ||
            next + reads - p.groups.back().first_spread > spread_room)
            p.groups.push_back({k, k, next, next});
        step_group& g = p.groups.back();
        for (std::int32_t i = s.first; i < s.last; ++i) {
            quad_input& in = p.inputs[i];
            if (in.slot > spread_mark(0)) continue;
            const std::int32_t at =
                p.slot_count + static_cast<std::int32_t>(next - g.first_spread);
            p.spreads[next++].slot = at;
            in.slot = at;
        }
        g.last_step = k + 1;
        g.last_spread = next;
        room = std::max(room, next - g.first_spread);
    }
    p.slot_count += static_cast<std::int32_t>(room);
}

// The step of node v in pass p. Its children of the same pass are on the
// pass's stack of slots (a node kept for a parent of another pass stays on
// it: none of the pass's later steps lies above it); the others are spread
// from their kept messages.
void dimension_passes::add_step(std::int32_t v, const std::uint8_t* column,
                                pass& p, std::int32_t& top, std::size_t& held) {
    leaf_state_[v] = -1;
    if (through_ && v != 0 && through_one_child(v, column, p, held)) return;
    quad_step s;
    s.first = static_cast<std::int32_t>(p.inputs.size());
    std::int32_t stacked = 0;
    for (std::int32_t k = tree_.child_start[v]; k < tree_.child_start[v + 1];
         ++k) {
        const std::int32_t c = tree_.child_list[k];
        if (axes_[c] == 0) continue;
        const std::int32_t leaf = tree_.leaf_index[c];
        if (leaf >= 0) {
            p.inputs.push_back({-1, column[leaf], tree_.retain[c]});
        } else if (leaf_state_[c] >= 0) {
            p.inputs.push_back({-1, leaf_state_[c], retain_of_[c]});
        } else if (axes_[c] == p.axes) {
            p.inputs.push_back({slot_of_[c], 0, 0.0});
            ++stacked;
        } else {
            p.inputs.push_back({spread_mark(p.spreads.size()), 0, 0.0});
            p.spreads.push_back({0, held_of_[c], axes_[c], c});
            p.spread_axes |= 1u << axes_[c];
        }
    }
    s.last = static_cast<std::int32_t>(p.inputs.size());
    s.retain = tree_.retain[v];
    top -= stacked;
    slot_of_[v] = top++;
    p.slot_count = std::max(p.slot_count, top);
    s.out = v == 0 ? -1 : slot_of_[v];
    step_of_[v] = p.steps.size();
    p.steps.push_back(s);
    keep_for_parent(v, p, held);
}

// A node (not the root) whose parent prunes at more axes keeps its
// message for it.
void dimension_passes::keep_for_parent(std::int32_t v, pass& p,
                                       std::size_t& held) {
    if (v == 0 || axes_[tree_.parent[v]] == p.axes) return;
    held_of_[v] = held;
    p.keeps.push_back({slot_of_[v], held, v});
    held += 5 * points_of(p.axes);
}

// A node (not the root) with one present child is that child on a longer
// branch: with m(x) = r L(x) + (1 - r) sum_y pi_y L(y) the child's message,
// sum_y pi_y m(y) is the child's own sum, so the node's message is the
// child's with r times the node's retain. It takes no step: a leaf child
// becomes a leaf of the product retain, an internal child's step takes the
// product as its retain and its slot is the node's. Returns whether v had
// one present child. The quadrature's points add up to 1; the background
// point does too where through_ is set (else no node is passed through).
bool dimension_passes::through_one_child(std::int32_t v,
                                         const std::uint8_t* column, pass& p,
                                         std::size_t& held) {
    std::int32_t only = -1;
    for (std::int32_t k = tree_.child_start[v]; k < tree_.child_start[v + 1];
         ++k) {
        const std::int32_t c = tree_.child_list[k];
        if (axes_[c] == 0) continue;
        if (only >= 0) return false;
        only = c;
    }
    const double retain = tree_.retain[v];
    const std::int32_t leaf = tree_.leaf_index[only];
    if (leaf >= 0 || leaf_state_[only] >= 0) {
        leaf_state_[v] = leaf >= 0 ? column[leaf] : leaf_state_[only];
        retain_of_[v] =
            (leaf >= 0 ? tree_.retain[only] : retain_of_[only]) * retain;
        return true;
    }
    // The child has the node's states, so it is in the node's pass.
    step_of_[v] = step_of_[only];
    p.steps[step_of_[v]].retain *= retain;
    slot_of_[v] = slot_of_[only];
    keep_for_parent(v, p, held);
    return true;
}

void dimension_passes::run(const std::uint8_t* column, const tensor_rule& rule,
                           scaled& back, scaled& fore,
                           const std::vector<std::uint32_t>* only,
                           root_values* values) {
    rule_ = &rule;
    for (int a = 0; a < 3; ++a) size_[a] = rule.size(a);
    const std::array<std::uint8_t, 4> axes =
        tensor_rule::axes_of_states(rule.order, rule.split);
    mark_axes(column, axes, true);
    std::size_t held = plan(column);
    if (held * sizeof(double) > held_bytes_) {
        mark_axes(column, axes, false);
        held = plan(column);
    }
    if (held_.size() < held) held_.resize(held);
    const bool all_axes = axes_[0] == 0b111;
    only_ = all_axes ? only : nullptr;
    values_ = all_axes ? values : nullptr;
    if (values != nullptr) {
        values->recorded = all_axes;
        if (all_axes) {
            values->rule = rule;
            values->log2_value.assign(size_[0] * size_[1] * size_[2],
                                      -INFINITY);
        }
    }
    root_sum_ = scaled_sum{};
    for (std::size_t k = 0; k < pass_count_; ++k)
        run_pass(passes_[k], back, fore);
    only_ = nullptr;
    values_ = nullptr;
}

void dimension_passes::run_more(const std::vector<std::uint32_t>& more,
                                scaled& fore, root_values* values) {
    only_ = &more;
    values_ = values;
    scaled back;
    run_pass(passes_[pass_count_ - 1], back, fore);
    only_ = nullptr;
    values_ = nullptr;
}

// The first lane of a chunk's points: 1 in chunk 0, whose lane 0 it sets
// to the background (weight 0), else 0.
std::size_t dimension_passes::first_lane(std::size_t chunk) {
    if (chunk != 0) return 0;
    for (int k = 0; k < 4; ++k) pi_[k * lanes] = bg_[k];
    weight_[0] = 0.0;
    index_[0][0] = background_lane;
    return 1;
}

// The chunk's points among those of `axes`, the last axis fastest, the
// others at their first node, with their weights where they are summed
// (else 0) and their index on each axis where children are spread. Lanes
// past the last point repeat point 1 with weight 0.
void dimension_passes::fill_chunk(std::uint8_t axes, std::size_t chunk,
                                  bool weighted, bool indexed) {
    const std::size_t points = points_of(axes);
    const std::size_t real = std::min(lanes, points - chunk * lanes);
    const std::size_t active = std::min(lanes, (real + 7) / 8 * 8);
    int fast = 2;
    while (!(axes >> fast & 1)) --fast;
    // The first lane's point; then lines along the fastest axis, the
    // other axes counting up from one line to the next.
    std::size_t at[3] = {0, 0, 0};
    std::size_t t = chunk == 0 ? 0 : chunk * lanes - 1;
    for (int a = 2; a >= 0; --a)
        if (axes >> a & 1) {
            at[a] = t % size_[a];
            t /= size_[a];
        }
    std::size_t lane = first_lane(chunk);
    const line_fill how{axes, fast, weighted, indexed};
    while (lane < real) {
        const std::size_t count = std::min(real - lane, size_[fast] - at[fast]);
        fill_line(how, at, lane, count, true);
        lane += count;
        at[fast] += count;
        if (at[fast] < size_[fast]) continue;
        at[fast] = 0;
        for (int b = fast - 1; b >= 0; --b) {
            if (!(axes >> b & 1)) continue;
            if (++at[b] < size_[b]) break;
            at[b] = 0;
        }
    }
    const std::size_t first[3] = {0, 0, 0};
    if (lane < active) fill_line(how, first, lane, active - lane, false);
}

// `count` lanes from `lane` on: the points from `at` on along the fastest
// axis, or, not `along`, copies of `at` with weight 0.
void dimension_passes::fill_line(const line_fill& how, const std::size_t at[3],
                                 std::size_t lane, std::size_t count,
                                 bool along) {
    const beta_rule* const* r = rule_->axis;
    const int fast = how.fast;
    // The weights of the slower axes, in the order the full product takes.
    double slower = 1.0;
    bool any = false;
    for (int a = 0; a < fast; ++a)
        if (how.axes >> a & 1) {
            slower = any ? slower * r[a]->weights[at[a]] : r[a]->weights[at[a]];
            any = true;
        }
    const double* weights = r[fast]->weights.data() + at[fast];
    if (along) {
        rule_->line(at, fast, count, pi_ + lane, lanes);
        for (std::size_t k = 0; k < count; ++k)
            weight_[lane + k] = !how.weighted ? 0.0
                                : any         ? slower * weights[k]
                                              : weights[k];
    } else {
        for (std::size_t k = 0; k < count; ++k) {
            rule_->composition(at[0], at[1], at[2], pi_ + lane + k, lanes);
            weight_[lane + k] = 0.0;
        }
    }
    if (!how.indexed) return;
    for (int a = 0; a < 3; ++a)
        for (std::size_t k = 0; k < count; ++k)
            index_[a][lane + k] = static_cast<std::uint32_t>(
                a == fast && along ? at[a] + k : at[a]);
}

// The root pass's chunk of the listed points: as fill_chunk, weighted and
// indexed, the points taken from only_ (every lane, past the last point
// the first with weight 0), a line at a time along the last axis.
void dimension_passes::fill_listed(std::size_t chunk) {
    const std::size_t q2 = size_[1], q3 = size_[2];
    const std::size_t points = 1 + only_->size();
    const std::size_t real = std::min(lanes, points - chunk * lanes);
    const beta_rule* const* r = rule_->axis;
    std::size_t lane = first_lane(chunk);
    // The point of a lane below `real` (lane 0 of chunk 0 is the
    // background's).
    const auto listed = [&](std::size_t l) -> std::size_t {
        return (*only_)[chunk * lanes + l - 1];
    };
    while (lane < lanes) {
        const std::size_t t = lane < real ? listed(lane) : 0;
        std::size_t count = 1;
        if (lane < real)
            while (lane + count < real && listed(lane + count) == t + count &&
                   (t + count) % q3 != 0)
                ++count;
        const std::size_t at[3] = {t / (q2 * q3), t / q3 % q2, t % q3};
        rule_->line(at, 2, count, pi_ + lane, lanes);
        const double slower = r[0]->weights[at[0]] * r[1]->weights[at[1]];
        for (std::size_t k = 0; k < count; ++k, ++lane) {
            weight_[lane] =
                lane < real ? slower * r[2]->weights[at[2] + k] : 0.0;
            index_[0][lane] = static_cast<std::uint32_t>(at[0]);
            index_[1][lane] = static_cast<std::uint32_t>(at[1]);
            index_[2][lane] = static_cast<std::uint32_t>(at[2] + k);
        }
    }
}

// The root's likelihood at the chunk's points, into values_.
void dimension_passes::record_root(const quad_root& root, std::size_t chunk,
                                   std::size_t real) {
    for (std::size_t lane = 0; lane < real; ++lane) {
        const std::size_t g = chunk * lanes + lane;
        if (g == 0) continue;
        const std::size_t t = only_ != nullptr ? (*only_)[g - 1] : g - 1;
        // The power of two is all the screen needs.
        const double value = root.value[lane];
        values_->log2_value[t] =
            value > 0.0 ? binary_exponent(value) + root.exponent[lane]
                        : -INFINITY;
    }
}

// Each lane's point of the chunk at hand reduced to `axes`, as runs of
// lanes that share one point (the axes it does not need vary fastest) or
// take its points in turn.
void dimension_passes::reduce_lanes(std::uint8_t axes) {
    std::uint32_t at[lanes];
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        if (index_[0][lane] == background_lane) {
            at[lane] = 0;
            continue;
        }
        std::size_t t = 0;
        for (int a = 0; a < 3; ++a)
            if (axes >> a & 1) t = t * size_[a] + index_[a][lane];
        at[lane] = static_cast<std::uint32_t>(1 + t);
    }
    std::vector<quad_run>& runs = runs_[axes];
    runs.clear();
    std::size_t lane = 0;
    while (lane < lanes) {
        std::size_t end = lane + 1;
        while (end < lanes && at[end] == at[lane]) ++end;
        const bool same = end - lane > 1;
        if (!same)
            while (end < lanes && at[end] == at[end - 1] + 1) ++end;
        runs.push_back({static_cast<std::uint32_t>(lane),
                        static_cast<std::uint32_t>(end - lane), at[lane],
                        same ? 1u : 0u});
        lane = end;
    }
}

// A kept child's message at the chunk's points: a fill or a copy per run.
// A child whose powers of two are all 1 leaves the slot's exponent row of
// zeros (written once) as it is: the kernel adds the same zeros.
void dimension_passes::spread_into(const spread& s, double* slots) {
    double* out = slots + static_cast<std::size_t>(s.slot) * quad_slot_doubles;
    char& zeros = zero_exponents_[static_cast<std::size_t>(s.slot)];
    const bool plain = plain_[static_cast<std::size_t>(s.node)] != 0;
    if (plain && !zeros) std::fill(out + 4 * lanes, out + 5 * lanes, 0.0);
    zeros = plain;
    spreader_(runs_[s.axes].data(), runs_[s.axes].size(), held_.data() + s.held,
              out, plain ? 4 : 5);
}

// A kept node's message at the chunk's `real` lanes into held_, noting
// whether some point has been rescaled.
void dimension_passes::keep_chunk(const kept& k, std::size_t chunk,
                                  std::size_t real) {
    const double* slot =
        slots_.data() + static_cast<std::size_t>(k.slot) * quad_slot_doubles;
    double* to = held_.data() + k.held + 5 * chunk * lanes;
    bool plain = true;
    for (std::size_t lane = 0; lane < real; ++lane, to += 5) {
        for (std::size_t x = 0; x < 5; ++x) to[x] = slot[x * lanes + lane];
        plain &= slot[4 * lanes + lane] == 0.0;
    }
    if (!plain) plain_[static_cast<std::size_t>(k.node)] = 0;
}

void dimension_passes::run_pass(const pass& p, scaled& back, scaled& fore) {
    std::size_t points = points_of(p.axes);
    const std::size_t doubles =
        static_cast<std::size_t>(p.slot_count) * quad_slot_doubles;
    if (slots_.size() < doubles) slots_.resize(doubles);
    const bool root = p.axes == axes_[0];
    const bool listed = root && only_ != nullptr;
    if (listed) points = 1 + only_->size();
    const std::size_t chunks = (points + lanes - 1) / lanes;
    zero_exponents_.assign(static_cast<std::size_t>(p.slot_count), 0);
    for (const kept& k : p.keeps) plain_[static_cast<std::size_t>(k.node)] = 1;
    quad_root at_root;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t real = std::min(lanes, points - c * lanes);
        const int active =
            static_cast<int>(std::min(lanes, (real + 7) / 8 * 8));
        if (listed)
            fill_listed(c);
        else
            fill_chunk(p.axes, c, root, p.spread_axes != 0);
        for (std::uint8_t axes = 1; axes < 8; ++axes)
            if (p.spread_axes >> axes & 1) reduce_lanes(axes);
        for (const step_group& g : p.groups) {
            for (std::size_t k = g.first_spread; k < g.last_spread; ++k)
                spread_into(p.spreads[k], slots_.data());
            kernel_(p.steps.data() + g.first_step, g.last_step - g.first_step,
                    p.inputs.data(), quad_chunk{pi_, slots_.data(), active},
                    at_root);
        }
        for (const kept& k : p.keeps) keep_chunk(k, c, real);
        if (!root) continue;
        if (values_ != nullptr) record_root(at_root, c, real);
        if (c == 0)
            back = normalised(at_root.value[0],
                              static_cast<std::int64_t>(at_root.exponent[0]));
        add_root_points(root_sum_, at_root, weight_, real);
    }
    if (root) fore = root_sum_.total();
}

}  // namespace runzelk
