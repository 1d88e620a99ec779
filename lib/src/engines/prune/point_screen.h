// The points of a column's next sized rule that can carry part of its
// integral, judged from the likelihoods the rule before it found.
//
// The likelihood is a polynomial with positive coefficients in the
// shares, its weight in one region of the simplex: away from it, it falls
// steadily with every step. A point of the next rule whose weight, times
// the largest likelihood at the corners of the last rule's cell around it
// (its nearest nodes on either side along each axis), lies far below the
// last rule's integral adds nothing the sum can hold, and is not pruned.
// The pair's check still compares the two rules' integrals.
#pragma once

#include <cstdint>
#include <vector>

#include "engines/prune/tensor_rule.h"
#include "runzelk/column_engine.h"

namespace runzelk {

// The root's likelihood at every point of a rule of three axes, as log2
// (-inf at points that were not pruned), the last axis fastest.
struct root_values {
    tensor_rule rule;
    std::vector<double> log2_value;
    bool recorded = false;  // false where the root needed fewer axes
};

// What a screen works in, kept from one screen to the next.
struct screen_scratch {
    std::vector<double> around, other, weights[3];
    std::vector<std::uint32_t> listed;
};

// A rule's coarse part: every other node of each axis, both ends kept, so
// that every node of the rule lies in a cell of the part's nodes. The first
// sized rule of a column is pruned at its coarse part first, and the
// part's likelihoods screen the rest of its points.
struct coarse_part {
    beta_rule axis[3];
    // Its points, as indices in the whole rule's tensor order, ascending.
    std::vector<std::uint32_t> points;
    root_values values;  // the part's own likelihoods, over its own rule
};

// The coarse part of `rule` into `part` (its rule points to part.axis).
void take_coarse_part(const tensor_rule& rule, coarse_part& part);

// Into `kept`: the points of `next` (indices in its tensor order,
// ascending) whose estimated share of the integral `total` of `last` is
// at least 2^log2_floor.
void screen_points(const root_values& last, const scaled& total,
                   const tensor_rule& next, double log2_floor,
                   screen_scratch& scratch, std::vector<std::uint32_t>& kept);

// Into `kept`: the points of `rule` outside its coarse part `part` that
// the part screens, `values` holding the rule's likelihoods at the part's
// points and `total` the part's sum.
void screen_rest(coarse_part& part, const root_values& values,
                 const scaled& total, const tensor_rule& rule,
                 double log2_floor, screen_scratch& scratch,
                 std::vector<std::uint32_t>& kept);

}  // namespace runzelk
