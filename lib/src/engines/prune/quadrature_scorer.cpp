// The quadrature scorer: the rule, the steps of a column and the chunked
// sums.
#include "engines/prune/quadrature_scorer.h"

#include <algorithm>
#include <cmath>

#include "engines/prune/root_points.h"
#include "numerics/scaled_arith.h"
#include "numerics/scaled_sum.h"

namespace runzelk {

namespace {

constexpr std::size_t lanes = quad_lanes;

// Points needed for a polynomial of degree `degree`: q points are exact up
// to degree 2q - 1.
int points_for(int degree) { return degree / 2 + 1; }

}  // namespace

quadrature_scorer::quadrature_scorer(const prune_engine& engine, int wildcards,
                                     std::size_t kept_bytes, quad_kernel kernel,
                                     rule_sizing sizing)
    : tree_(engine.tree()),
      rules_(engine.rules()),
      bg_(engine.background()),
      wildcards_(std::min(std::max(wildcards, 0), engine.tree().leaf_count())),
      nodecount_(engine.tree().node_count()),
      kept_bytes_(kept_bytes),
      kernel_(kernel),
      sizing_(sizing),
      postorder_(children_first(engine.tree())),
      passes_(engine.tree(), postorder_, bg_, kernel),
      parsimony_(engine.tree()),
      floors_(engine.tree()),
      slot_of_(nodecount_, 0),
      present_(nodecount_, 0),
      last_(engine.tree().leaf_count(), 0) {}

void quadrature_scorer::score_scaled(const std::uint8_t* column, scaled& back,
                                     scaled& fore) {
    mark_present(column);
    const std::int32_t from = first_changed(column);
    std::copy(column, column + tree_.leaf_count(), last_.begin());
    cached_ = true;
    if (!present_[0]) {
        back = {0.5, 1};
        fore = {0.5, 1};
        return;
    }
    if (pending_) {
        run_sized(column, back, fore);
        // The rule left in key_ is one of the column's own: the next column
        // chooses afresh.
        cached_ = false;
        return;
    }
    build_steps(column, from);
    run_chunks(back, fore);
}

void quadrature_scorer::score_capped(const std::uint8_t* column, int cap,
                                     scaled& back, scaled& fore) {
    std::copy(column, column + tree_.leaf_count(), last_.begin());
    mark_present(column);
    if (!present_[0]) {
        back = {0.5, 1};
        fore = {0.5, 1};
        return;
    }
    set_points(capped(choose(column, 0), cap), false);
    cached_ = true;
    build_steps(column, 0);
    run_chunks(back, fore);
}

void quadrature_scorer::score_in(const std::uint8_t* column,
                                 const std::array<int, 4>& order, bool split,
                                 const std::array<int, 3>& caps, scaled& back,
                                 scaled& fore) {
    mark_present(column);
    cached_ = false;
    if (!present_[0]) {
        back = {0.5, 1};
        fore = {0.5, 1};
        return;
    }
    rule_key key = capped(key_for(count_, order, split, 0), caps);
    key.shifts = shifts_of(column, key);
    set_points(key, false);
    passes_.run(column, tensor_, back, fore);
}

// Sizes each coordinate's rule for the highest degree the polynomial can
// have there, whatever the wildcard leaves hold, from the state counts of
// the fixed leaves (state k has degree at most its count). Stick-breaking
// with the states by falling count, or the split into the two pairs that
// needs fewest points (up to 1.5 times fewer on balanced columns), ties to
// stick-breaking.
quadrature_scorer::rule_key quadrature_scorer::choose(
    const std::uint8_t* column, std::int32_t room) const {
    std::array<int, 4> count{0, 0, 0, 0};
    for (std::int32_t j = 0; j < tree_.leaf_count() - room; ++j)
        if (column[j] < 4) ++count[column[j]];
    // Falling counts, ties in state order: an insertion sort of four.
    std::array<int, 4> order{0, 1, 2, 3};
    for (int i = 1; i < 4; ++i)
        for (int j = i; j > 0 && count[order[j]] > count[order[j - 1]]; --j)
            std::swap(order[j], order[j - 1]);
    rule_key key = key_for(count, order, false, room);
    std::int64_t best = std::int64_t{key.q2} * key.q3;
    for (const coordinate_system& s : coordinate_systems()) {
        if (!s.split) continue;
        const rule_key split = key_for(count, s.order, true, room);
        if (std::int64_t{split.q2} * split.q3 < best) {
            best = std::int64_t{split.q2} * split.q3;
            key = split;
        }
    }
    return key;
}

// The rule exact for the degree in the coordinates of `order` and
// `split`, with room for `room` wildcard leaves.
quadrature_scorer::rule_key quadrature_scorer::key_for(
    const std::array<int, 4>& count, const std::array<int, 4>& order,
    bool split, std::int32_t room) {
    rule_key key;
    key.order = order;
    key.split = split;
    key.room = room;
    const int c1 = count[order[0]], c2 = count[order[1]];
    const int c3 = count[order[2]], c4 = count[order[3]];
    key.q1 = points_for(c1 + c2 + c3 + c4 + room);
    key.q2 = points_for((split ? c1 : c3 + c4) + c2 + room);
    key.q3 = points_for(c3 + c4 + room);
    return key;
}

// The first leaf whose subtrees must be recomputed: 0 after a change of
// rule or when nothing is kept.
std::int32_t quadrature_scorer::first_changed(const std::uint8_t* column) {
    std::int32_t from = 0;
    if (cached_ && keeping_)
        while (from < tree_.leaf_count() && column[from] == last_[from]) ++from;
    // While messages are kept the rule depends on the leaves before the
    // wildcards alone: while they stay, so does the rule. A rule too big to
    // keep its messages gains nothing from room for the wildcards, and each
    // column gets the rule for itself alone, sized from its changes where
    // that costs less than its degree's rule. So does a column whose sized
    // pair of rules has fewer points than its degree's rule: on trees of
    // a hundred leaves the pair, pruned in passes, costs less than the kept
    // messages save.
    if (!cached_ || !keeping_ || from < tree_.leaf_count() - wildcards_) {
        rule_key key = choose(column, wildcards_);
        if (!fits(key)) key = choose(column, 0);
        if (!cached_ || !(key == key_)) {
            from = 0;
            if (sizing_ == rule_sizing::checked &&
                (!fits(key) || sized_pair_smaller(column, key))) {
                key_ = key;
                keeping_ = false;
                pending_ = true;
            } else {
                set_points(key, true);
            }
        }
    }
    return keeping_ ? from : 0;
}

// Whether every node's messages at every point of the rule fit in
// kept_bytes_.
bool quadrature_scorer::fits(const rule_key& key) const {
    const std::size_t points = points_of(key);
    const std::size_t chunks = (points + lanes - 1) / lanes;
    return chunks * static_cast<std::size_t>(nodecount_) * quad_slot_doubles *
               sizeof(double) <=
           kept_bytes_;
}

void quadrature_scorer::mark_present(const std::uint8_t* column) {
    draws_ = 0.0;
    clusters_counted_ = false;
    count_ = {0, 0, 0, 0};
    for (std::int32_t j = 0; j < tree_.leaf_count(); ++j)
        if (column[j] < 4) ++count_[column[j]];
    for (const std::int32_t v : postorder_) {
        const std::int32_t leaf = tree_.leaf_index[v];
        if (leaf >= 0) {
            present_[v] = column[leaf] < 4;
        } else {
            char any = 0;
            for (std::int32_t c = tree_.child_start[v];
                 c < tree_.child_start[v + 1]; ++c)
                any |= present_[tree_.child_list[c]];
            present_[v] = any;
        }
        if (present_[v] && v != 0) draws_ += 1.0 - tree_.retain[v];
    }
}

// One step per present internal node with a leaf at or after `from` (and
// the root), children before parents. Kept messages live in their node's
// slot; otherwise the slots are a stack along the current path, each
// step's output taking the place of its first internal child's.
void quadrature_scorer::build_steps(const std::uint8_t* column,
                                    std::int32_t from) {
    steps_.clear();
    inputs_.clear();
    std::int32_t top = 0;
    slot_count_ = keeping_ ? nodecount_ : 0;
    for (const std::int32_t v : postorder_) {
        if (tree_.leaf_index[v] >= 0 || !present_[v]) continue;
        if (v != 0 && tree_.last_leaf[v] <= from) {
            slot_of_[v] = v;
            continue;
        }
        quad_step s;
        s.first = static_cast<std::int32_t>(inputs_.size());
        std::int32_t internal = 0;
        for (std::int32_t k = tree_.child_start[v];
             k < tree_.child_start[v + 1]; ++k) {
            const std::int32_t c = tree_.child_list[k];
            if (!present_[c]) continue;
            const std::int32_t leaf = tree_.leaf_index[c];
            if (leaf >= 0) {
                inputs_.push_back({-1, column[leaf], tree_.retain[c]});
            } else {
                inputs_.push_back({slot_of_[c], 0, 0.0});
                ++internal;
            }
        }
        s.last = static_cast<std::int32_t>(inputs_.size());
        s.retain = tree_.retain[v];
        if (keeping_) {
            slot_of_[v] = v;
        } else {
            top -= internal;
            slot_of_[v] = top++;
            slot_count_ = std::max(slot_count_, top);
        }
        s.out = v == 0 ? -1 : slot_of_[v];
        steps_.push_back(s);
    }
}

}  // namespace runzelk

namespace runzelk {

// Point 0 is the background itself; points 1.. carry the tensor rule.
void quadrature_scorer::set_points(const rule_key& key, bool may_keep) {
    const int* o = key.order.data();
    const std::array<rule_shift, 3>& shift = key.shifts;
    if (key.split) {
        tensor_.axis[0] = &rules_.pair(o[0], o[1], key.q1, shift[0]);
        tensor_.axis[1] = &rules_.third(o[0], o[1], key.q2, shift[1]);
    } else {
        tensor_.axis[0] = &rules_.first(o[0], key.q1, shift[0]);
        tensor_.axis[1] = &rules_.second(o[0], o[1], key.q2, shift[1]);
    }
    tensor_.axis[2] = &rules_.third(o[2], o[3], key.q3, shift[2]);
    tensor_.order = key.order;
    tensor_.split = key.split;
    key_ = key;
    pending_ = false;
    points_ = points_of(key);
    chunks_ = (points_ + lanes - 1) / lanes;
    // Only a rule with room for the wildcards keeps its messages.
    keeping_ = may_keep && key.room == wildcards_ && fits(key);
    const std::size_t held = keeping_ ? chunks_ : 1;
    pi_.resize(held * 4 * lanes);
    weight_.resize(held * lanes);
    if (keeping_) {
        for (std::size_t c = 0; c < chunks_; ++c)
            fill_chunk(c, pi_.data() + c * 4 * lanes,
                       weight_.data() + c * lanes);
        slots_.resize(chunks_ * nodecount_ * quad_slot_doubles);
    }
}

// The chunk's points in tensor order, the last coordinate fastest. Lanes
// past the last point repeat point 1 with weight 0, up to the chunk's
// active lanes (the rest are never read as points).
void quadrature_scorer::fill_chunk(std::size_t chunk, double* pi,
                                   double* weight) const {
    const beta_rule& r1 = *tensor_.axis[0];
    const beta_rule& r2 = *tensor_.axis[1];
    const beta_rule& r3 = *tensor_.axis[2];
    const std::size_t q2 = r2.nodes.size(), q3 = r3.nodes.size();
    std::size_t g = chunk * lanes;
    std::size_t index = g > 0 ? g - 1 : 0;
    std::size_t i = index / (q2 * q3), j = index / q3 % q2, l = index % q3;
    const std::size_t active = active_lanes(chunk);
    for (std::size_t lane = 0; lane < active; ++lane, ++g) {
        if (g == 0) {
            for (int k = 0; k < 4; ++k) pi[k * lanes] = bg_[k];
            weight[0] = 0.0;
            continue;
        }
        const bool real = g < points_;
        tensor_.composition(real ? i : 0, real ? j : 0, real ? l : 0, pi + lane,
                            lanes);
        weight[lane] =
            real ? (r1.weights[i] * r2.weights[j]) * r3.weights[l] : 0.0;
        if (real && ++l == q3) {
            l = 0;
            if (++j == q2) {
                j = 0;
                ++i;
            }
        }
    }
}

// The chunk's lanes that hold points, rounded up to a multiple of 8.
std::size_t quadrature_scorer::active_lanes(std::size_t chunk) const {
    const std::size_t real = std::min(lanes, points_ - chunk * lanes);
    return std::min(lanes, (real + 7) / 8 * 8);
}

// Runs the steps on every chunk and sums the points' likelihoods, each
// chunk's at the largest exponent among its weighted points.
void quadrature_scorer::run_chunks(scaled& back, scaled& fore) {
    if (!keeping_ && slots_.size() < slot_count_ * quad_slot_doubles)
        slots_.resize(slot_count_ * quad_slot_doubles);
    scaled_sum sum;
    quad_root root;
    const std::size_t node_slots = static_cast<std::size_t>(nodecount_);
    for (std::size_t c = 0; c < chunks_; ++c) {
        double* pi = pi_.data();
        double* weight = weight_.data();
        double* slots = slots_.data();
        if (keeping_) {
            pi += c * 4 * lanes;
            weight += c * lanes;
            slots += c * node_slots * quad_slot_doubles;
        } else {
            fill_chunk(c, pi, weight);
        }
        // Lanes past the rule's last point are neither computed nor read.
        const std::size_t real = std::min(lanes, points_ - c * lanes);
        const int active = static_cast<int>(active_lanes(c));
        kernel_(steps_.data(), steps_.size(), inputs_.data(),
                quad_chunk{pi, slots, active}, root);
        if (c == 0)
            back = normalised(root.value[0],
                              static_cast<std::int64_t>(root.exponent[0]));
        add_root_points(sum, root, weight, real);
    }
    fore = sum.total();
}

namespace {

// What a coordinate of the sized rules needs, fitted (bench/fit_rule_sizes.py)
// to the points at which each coordinate alone reaches 1e-13 on the
// simulated columns of the tuning trees (bench/rule_sizes --axes; none of
// the benchmarks' trees): a quantile of the points against what the column
// shows of the states the coordinate splits. Per coordinate: a constant,
// then the factors of sqrt(clusters + hidden draws of those states), log(1
// + their leaves), sqrt(draws), log(1 + present leaves) and sqrt(s + t) of
// the coordinate's shift as its rule takes it (the more of the degree the
// shift takes, the fewer points the rest needs).
struct need_fit {
    double constant, clusters, leaves, draws, present, shift;
};

// The sum of a coordinate's two shifts as its rule takes them.
double taken_shift(const rule_shift& shift) {
    return stick_rules::shift_at(stick_rules::level_of(shift.s)) +
           stick_rules::shift_at(stick_rules::level_of(shift.t));
}

constexpr need_fit need_fits[3] = {
    {1.698398, 2.115442, 0.651973, 1.520528, 0.651973, -3.764579},
    {1.046584, 1.868485, 2.170692, 0.892597, -0.992674, -2.264028},
    {4.812952, 2.051533, 2.218123, 0.663768, -1.170797, -4.471497},
};

}  // namespace

// The first sized rule's points per coordinate, from what the column shows
// of the states each coordinate splits (all four for the first): their
// clusters of leaves that share a draw in a most parsimonious history and
// the draws that history hides, their leaves, the expected fresh draws
// on the column's present branches, and the coordinate's shift. The
// quadrature's error falls about
// tenfold with each point a coordinate gains past these; the check in
// run_sized is what each column relies on.
std::array<int, 3> quadrature_scorer::first_caps(const std::uint8_t* column,
                                                 const rule_key& key) {
    count_clusters(column);
    const int* o = key.order.data();
    const unsigned splits[3] = {
        15u,
        key.split ? (1u << o[0]) | (1u << o[1])
                  : (1u << o[1]) | (1u << o[2]) | (1u << o[3]),
        (1u << o[2]) | (1u << o[3])};
    const double present = count_[0] + count_[1] + count_[2] + count_[3];
    const std::array<rule_shift, 3> shifts = shifts_of(column, key);
    std::array<int, 3> caps{};
    for (int a = 0; a < 3; ++a) {
        double clusters = 0.0, leaves = 0.0;
        for (int b = 0; b < 4; ++b) {
            if (!(splits[a] >> b & 1)) continue;
            clusters += shown_clusters_[b] + hidden_draws_[b];
            leaves += count_[b];
        }
        const need_fit& f = need_fits[a];
        const double need = f.constant + f.clusters * std::sqrt(clusters) +
                            f.leaves * std::log1p(leaves) +
                            f.draws * std::sqrt(draws_) +
                            f.present * std::log1p(present) +
                            f.shift * std::sqrt(taken_shift(shifts[a]));
        caps[a] = std::max(2, static_cast<int>(std::ceil(need)));
    }
    return caps;
}

quadrature_scorer::rule_key quadrature_scorer::capped(rule_key key, int cap) {
    return capped(key, {cap, cap, cap});
}

quadrature_scorer::rule_key quadrature_scorer::capped(
    rule_key key, const std::array<int, 3>& caps) {
    if (caps[0] > 0) key.q1 = std::min(key.q1, caps[0]);
    if (caps[1] > 0) key.q2 = std::min(key.q2, caps[1]);
    if (caps[2] > 0) key.q3 = std::min(key.q3, caps[2]);
    return key;
}

void quadrature_scorer::count_clusters(const std::uint8_t* column) {
    if (clusters_counted_) return;
    shown_clusters_ = parsimony_.count(column);
    hidden_draws_ = parsimony_.hidden(bg_);
    floor_ = floors_.count(column);
    clusters_counted_ = true;
}

// How far the column's likelihood vanishes at the ends of each coordinate
// of `key`.
std::array<rule_shift, 3> quadrature_scorer::shifts_of(
    const std::uint8_t* column, const rule_key& key) {
    count_clusters(column);
    return coordinate_shifts(floor_, key.order, key.split);
}

// The sized rule of `caps` in the coordinates of `exact`: the rules
// shifted by the column's cluster floors, which every sized rule of the
// column takes.
quadrature_scorer::rule_key quadrature_scorer::sized(
    const std::uint8_t* column, const rule_key& exact,
    const std::array<int, 3>& caps) {
    rule_key key = capped(exact, caps);
    key.shifts = shifts_of(column, key);
    return key;
}

namespace {

std::array<int, 3> raised(std::array<int, 3> caps, int by) {
    for (int& c : caps) c += by;
    return caps;
}

}  // namespace

bool quadrature_scorer::sized_pair_smaller(const std::uint8_t* column,
                                           const rule_key& key) {
    const std::array<int, 3> caps = first_caps(column, key);
    return points_of(capped(key, caps)) +
               points_of(capped(key, raised(caps, sized_step))) <
           points_of(key);
}

// Whether the sized rule of `caps` prunes only at the points the rule
// before it screens: a rule big enough that the screen pays, short of
// the rule exact for the degree (which takes every point).
bool quadrature_scorer::screened(const rule_key& exact,
                                 const std::array<int, 3>& caps) {
    const rule_key key = capped(exact, caps);
    return !same_sizes(key, exact) && points_of(key) >= screen_least_points;
}

// Whether two rules take as many points on every coordinate (a sized
// rule that reached the exact one's sizes is exact, whatever its shift).
bool quadrature_scorer::same_sizes(const rule_key& a, const rule_key& b) {
    return a.q1 == b.q1 && a.q2 == b.q2 && a.q3 == b.q3;
}

std::size_t quadrature_scorer::points_of(const rule_key& key) {
    return 1 + static_cast<std::size_t>(key.q1) * key.q2 * key.q3;
}

namespace {

// The relative difference of two positive scaled values: infinite where
// they lie more than a factor of two or so apart, 0 or infinite where
// either is not positive (0 where both are the same).
double relative_gap(const scaled& a, const scaled& b) {
    if (!(a.mantissa > 0.0) || !(b.mantissa > 0.0))
        return a.mantissa == b.mantissa && a.exponent == b.exponent ? 0.0
                                                                    : INFINITY;
    const std::int64_t gap = a.exponent - b.exponent;
    if (gap > 1 || gap < -1) return INFINITY;
    const double ratio =
        a.mantissa / b.mantissa * std::ldexp(1.0, static_cast<int>(gap));
    return std::fabs(ratio - 1.0);
}

}  // namespace

// Of the stick-breaking orders and the splits into pairs, the coordinates
// in which the passes prune the column at fewest points under their first
// sized rule; returns their rule exact for the degree.
quadrature_scorer::rule_key quadrature_scorer::cheapest_system(
    const std::uint8_t* column) {
    passes_.count_states(column);
    rule_key best;
    double least = INFINITY;
    const auto consider = [&](const std::array<int, 4>& order, bool split) {
        const rule_key exact = key_for(count_, order, split, 0);
        const rule_key small = capped(exact, first_caps(column, exact));
        const std::array<std::size_t, 3> sizes{
            static_cast<std::size_t>(small.q1),
            static_cast<std::size_t>(small.q2),
            static_cast<std::size_t>(small.q3)};
        const double cost =
            passes_.cost(tensor_rule::axes_of_states(order, split), sizes);
        if (cost < least) {
            least = cost;
            best = exact;
        }
    };
    for (const coordinate_system& s : coordinate_systems())
        consider(s.order, s.split);
    return best;
}

// The rule set last, big enough to screen, pruned in two parts: its coarse
// part, then the points of the rest whose share the part's likelihoods
// leave above the screen's floor (of the part's own sum, a fraction of the
// whole: the floor falls with it). Its likelihoods go to values_[0].
void quadrature_scorer::run_in_parts(const std::uint8_t* column, scaled& back,
                                     scaled& fore) {
    take_coarse_part(tensor_, coarse_);
    passes_.run(column, tensor_, back, fore, &coarse_.points, &values_[0]);
    if (!values_[0].recorded) return;  // the root's pass took every point
    screen_rest(coarse_, values_[0], fore, tensor_, screen_floor, scratch_,
                screened_);
    passes_.run_more(screened_, fore, &values_[0]);
}

// A rule sized from the column's changes rather than its degree: the rule
// of first_caps() points per coordinate (fewer where the degree
// needs fewer) and the one of sized_step more; where the two agree to
// sized_tolerance the second is the result, else the next step's pair is
// compared (and must agree as well as the pair before it agreed to
// sized_trend), and after sized_tries the rule exact for the degree
// decides.
// Where the pair would cost as much as the exact rule, the exact rule
// alone runs.
void quadrature_scorer::run_sized(const std::uint8_t* column, scaled& back,
                                  scaled& fore) {
    const rule_key exact = cheapest_system(column);
    std::array<int, 3> caps = first_caps(column, exact);
    if (points_of(capped(exact, caps)) +
            points_of(capped(exact, raised(caps, sized_step))) >=
        points_of(exact)) {
        set_points(exact, false);
        passes_.run(column, tensor_, back, fore);
        return;
    }
    // Runs the rule set last at `only` (null: at every point), its root's
    // values into `into` where the rule of `next` caps is to be screened
    // (else `into` is marked as not recorded).
    const auto run_rule = [&](const std::vector<std::uint32_t>* only,
                              root_values& into, const std::array<int, 3>& next,
                              scaled& out) {
        into.recorded = false;
        passes_.run(column, tensor_, back, out, only,
                    screened(exact, next) ? &into : nullptr);
    };
    scaled previous;
    set_points(sized(column, exact, caps), false);
    if (screened(exact, caps))
        run_in_parts(column, back, previous);
    else
        run_rule(nullptr, values_[0], raised(caps, sized_step), previous);
    double gap_before = 0.0;  // the first pair has no pair before it
    for (int t = 0; t < sized_tries; ++t) {
        caps = raised(caps, sized_step);
        set_points(sized(column, exact, caps), false);
        const bool screen = values_[0].recorded && screened(exact, caps);
        if (screen)
            screen_points(values_[0], previous, tensor_, screen_floor, scratch_,
                          screened_);
        run_rule(screen ? &screened_ : nullptr, values_[1],
                 raised(caps, sized_step), fore);
        const double gap = relative_gap(fore, previous);
        if (same_sizes(key_, exact) ||
            (gap <= sized_tolerance && gap_before <= sized_trend))
            return;
        gap_before = gap;
        previous = fore;
        std::swap(values_[0], values_[1]);
    }
    set_points(exact, false);
    passes_.run(column, tensor_, back, fore);
}

}  // namespace runzelk
