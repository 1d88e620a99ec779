// The tensor rule of a column's quadrature: three Beta rules, one per
// coordinate of the composition, and the map from a point's coordinates
// to its four shares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "numerics/gauss_jacobi.h"

namespace runzelk {

// The coordinates of a tensor rule: an order of the four states, broken
// stick by stick or split into two pairs (see tensor_rule).
struct coordinate_system {
    std::array<int, 4> order;
    bool split;
};

// How far a coordinate's integrands vanish at its ends: like x^s at 0 and
// (1 - x)^t at 1 (see cluster_floors.h).
struct rule_shift {
    int s = 0, t = 0;
    bool operator==(const rule_shift& o) const { return s == o.s && t == o.t; }
};

// How far a column's likelihood vanishes at the ends of each coordinate of
// a system, from its cluster floors per set of states (cluster_floors):
// as the share of each side's states, to the power of their floor.
// Stick-breaking: v1 splits o0 from the rest, v2 o1 from o2 and o3, v3 o2
// from o3; split: u splits the pairs, w and z the states of each pair.
inline std::array<rule_shift, 3> coordinate_shifts(
    const std::array<int, 16>& floors, const std::array<int, 4>& order,
    bool split) {
    const unsigned b0 = 1u << order[0], b1 = 1u << order[1],
                   b2 = 1u << order[2], b3 = 1u << order[3];
    const auto f = [&](unsigned states) { return floors[states]; };
    if (split)
        return {{{f(b0 | b1), f(b2 | b3)}, {f(b0), f(b1)}, {f(b2), f(b3)}}};
    return {{{f(b0), f(b1 | b2 | b3)}, {f(b1), f(b2 | b3)}, {f(b2), f(b3)}}};
}

// The 15 systems that prune differently: the 12 stick-breaking orders by
// their first two states (the order of the last two does not change the
// points), then the 3 ways of pairing the states, 0 with 1, 2 or 3.
inline std::array<coordinate_system, 15> coordinate_systems() {
    std::array<coordinate_system, 15> all{};
    std::size_t n = 0;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            if (b == a) continue;
            std::array<int, 4> order{a, b, 0, 0};
            int k = 2;
            for (int c = 0; c < 4; ++c)
                if (c != a && c != b) order[k++] = c;
            all[n++] = {order, false};
        }
    all[n++] = {{0, 1, 2, 3}, true};
    all[n++] = {{0, 2, 1, 3}, true};
    all[n] = {{0, 3, 1, 2}, true};
    return all;
}

// Stick-breaking: pi_o0 = v1, pi_o1 = (1 - v1) v2, pi_o2 = (1 - v1)(1 - v2)
// v3, pi_o3 the rest, with axis 0, 1, 2 the rules for v1, v2, v3. Split:
// pi_o0 = u w, pi_o1 = u (1 - w), pi_o2 = (1 - u) z, pi_o3 = (1 - u)(1 - z),
// with axis 0, 1, 2 the rules for u, w, z.
struct tensor_rule {
    const beta_rule* axis[3] = {nullptr, nullptr, nullptr};
    std::array<int, 4> order{};
    bool split = false;

    std::size_t size(int a) const { return axis[a]->nodes.size(); }

    // The composition at point (i, j, l), each share `stride` doubles
    // after the one before: a line of one point.
    void composition(std::size_t i, std::size_t j, std::size_t l, double* pi,
                     std::size_t stride) const {
        const std::size_t at[3] = {i, j, l};
        line(at, 2, 1, pi, stride);
    }

    // The compositions of `count` points from (at[0], at[1], at[2]) on
    // along axis `fast`, point k at pi + k, each share `stride` doubles
    // after the one before; what stays along the line is computed once,
    // so that every point takes the same products whatever line it is on.
    // The last share is a product, not 1 minus the others.
    void line(const std::size_t at[3], int fast, std::size_t count, double* pi,
              std::size_t stride) const {
        if (fast == 0) {
            for (std::size_t k = 0; k < count; ++k)
                composition(at[0] + k, at[1], at[2], pi + k, stride);
            return;
        }
        const int* o = order.data();
        double* __restrict p0 = pi + o[0] * stride;
        double* __restrict p1 = pi + o[1] * stride;
        double* __restrict p2 = pi + o[2] * stride;
        double* __restrict p3 = pi + o[3] * stride;
        const beta_rule& r1 = *axis[0];
        const beta_rule& r2 = *axis[1];
        const beta_rule& r3 = *axis[2];
        const double n1 = r1.nodes[at[0]], c1 = r1.complements[at[0]];
        if (fast == 1) {
            const double* n2 = r2.nodes.data() + at[1];
            const double* c2 = r2.complements.data() + at[1];
            const double n3 = r3.nodes[at[2]], c3 = r3.complements[at[2]];
            for (std::size_t k = 0; k < count; ++k) {
                if (split) {
                    p0[k] = n1 * n2[k];
                    p1[k] = n1 * c2[k];
                    p2[k] = c1 * n3;
                    p3[k] = c1 * c3;
                } else {
                    const double rest2 = c1 * c2[k];
                    p0[k] = n1;
                    p1[k] = c1 * n2[k];
                    p2[k] = rest2 * n3;
                    p3[k] = rest2 * c3;
                }
            }
            return;
        }
        const double* n3 = r3.nodes.data() + at[2];
        const double* c3 = r3.complements.data() + at[2];
        const double n2 = r2.nodes[at[1]], c2 = r2.complements[at[1]];
        // Split: the first pair's shares, then u's complement; stick: the
        // first two shares, then what the stick has left.
        const double s0 = split ? n1 * n2 : n1;
        const double s1 = split ? n1 * c2 : c1 * n2;
        const double left = split ? c1 : c1 * c2;
        for (std::size_t k = 0; k < count; ++k) {
            p0[k] = s0;
            p1[k] = s1;
            p2[k] = left * n3[k];
            p3[k] = left * c3[k];
        }
    }

    // The axes (bit a for axis a) on which each state's share depends.
    static std::array<std::uint8_t, 4> axes_of_states(
        const std::array<int, 4>& order, bool split) {
        std::array<std::uint8_t, 4> axes{};
        const int* o = order.data();
        if (split) {
            axes[o[0]] = axes[o[1]] = 0b011;
            axes[o[2]] = axes[o[3]] = 0b101;
        } else {
            axes[o[0]] = 0b001;
            axes[o[1]] = 0b011;
            axes[o[2]] = axes[o[3]] = 0b111;
        }
        return axes;
    }
};

}  // namespace runzelk
