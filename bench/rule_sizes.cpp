// How many points per coordinate the quadrature needs on the columns of a
// big tree: for each simulated column, the smallest cap on every
// coordinate's rule at which the foreground agrees with the exact-degree
// rule's to a relative 1e-13, beside what the column shows (present leaves,
// base counts, its parsimony changes) and what the exact rule costs.
// With --axes, one line per column and coordinate system (the 12
// stick-breaking orders and 3 splits into pairs): the points each
// coordinate alone needs for 1e-13, the other two held at 40 points,
// beside the column's draws, base counts, parsimony clusters and the
// draws their history hides, per state, and each coordinate's shift
// (s,t: its rule's, from the cluster floors) (what the sized rules are
// fitted to: bench/fit_rule_sizes.py).
//
//   rule_sizes [--axes] TREEFILE [COLUMNS [SEED]]
//
// Columns evolve down the tree from the background 0.3 0.2 0.2 0.3, each
// leaf but the first missing with chance 0.3. Prints one line a column.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engines/prune/cluster_floors.h"
#include "engines/prune/parsimony_clusters.h"
#include "engines/prune/prune_engine.h"
#include "engines/prune/quadrature_scorer.h"
#include "runzelk/ravezozo.h"

namespace {

using column = std::vector<std::uint8_t>;
const std::vector<double> background{0.3, 0.2, 0.2, 0.3};

column simulated(const runzelk::ravezozo& model, std::mt19937_64& rng) {
    std::unordered_map<const runzelk::ravezozo::node*, std::uint8_t> state;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::discrete_distribution<int> draw(background.begin(), background.end());
    for (const auto* n : model.allnodes)  // parents first
        state[n] = static_cast<std::uint8_t>(
            n->parent != nullptr && u(rng) < n->retain ? state[n->parent]
                                                       : draw(rng));
    column c(model.leaves.size());
    for (std::size_t j = 0; j < c.size(); ++j)
        c[j] = j > 0 && u(rng) < 0.3 ? 4 : state[model.leaves[j]];
    return c;
}

// Fitch's count of changes on the present leaves.
int parsimony(const runzelk::flat_tree& tree, const column& c) {
    std::vector<unsigned> set(tree.parent.size(), 0);
    int changes = 0;
    for (std::size_t v = tree.parent.size(); v-- > 0;) {
        if (tree.leaf_index[v] >= 0) {
            const std::uint8_t s = c[tree.leaf_index[v]];
            set[v] = s < 4 ? 1u << s : 0u;
            continue;
        }
        unsigned meet = 15, join = 0;
        for (std::int32_t k = tree.child_start[v]; k < tree.child_start[v + 1];
             ++k) {
            const unsigned s = set[tree.child_list[k]];
            if (s == 0) continue;
            if ((meet & s) == 0) ++changes;
            meet = (meet & s) ? meet & s : s;
            join |= s;
        }
        set[v] = join == 0 ? 0 : meet;
    }
    return changes;
}

// Expected fresh draws on the present branches: sum of 1 - e^-t.
double draws(const runzelk::flat_tree& tree, const column& c) {
    std::vector<char> present(tree.parent.size(), 0);
    double sum = 0.0;
    for (std::size_t v = tree.parent.size(); v-- > 0;) {
        if (tree.leaf_index[v] >= 0) present[v] = c[tree.leaf_index[v]] < 4;
        if (present[v] && v > 0) {
            present[tree.parent[v]] = 1;
            sum += 1.0 - tree.retain[v];
        }
    }
    return sum;
}

double relative(const runzelk::scaled& a, const runzelk::scaled& b) {
    const double ratio =
        a.mantissa / b.mantissa *
        std::ldexp(1.0, static_cast<int>(a.exponent - b.exponent));
    return std::fabs(ratio - 1.0);
}

}  // namespace

// The smallest cap on coordinate `axis` alone, the others at `held`, at
// which the column agrees with all three at `held` to 1e-13.
int axis_need(runzelk::quadrature_scorer& scorer, const column& c,
              const std::array<int, 4>& order, bool split, int axis) {
    constexpr int held = 40;
    runzelk::scaled back, want, b, f;
    scorer.score_in(c.data(), order, split, {held, held, held}, back, want);
    for (int q = 1; q < held; ++q) {
        std::array<int, 3> caps{held, held, held};
        caps[static_cast<std::size_t>(axis)] = q;
        scorer.score_in(c.data(), order, split, caps, b, f);
        if (relative(f, want) < 1e-13) return q;
    }
    return held;
}

void axis_needs(const runzelk::ravezozo& model,
                const runzelk::prune_engine& engine, int columns,
                std::mt19937_64& rng) {
    runzelk::quadrature_scorer scorer(engine, 0);
    runzelk::parsimony_clusters parsimony(engine.tree());
    runzelk::cluster_floors floors(engine.tree());
    std::printf(
        "column order split draws counts clusters need hidden shifts\n");
    for (int k = 0; k < columns; ++k) {
        const column c = simulated(model, rng);
        int count[4] = {0, 0, 0, 0};
        for (std::uint8_t s : c)
            if (s < 4) ++count[s];
        const std::array<int, 4> clusters = parsimony.count(c.data());
        const std::array<double, 4> hidden = parsimony.hidden(
            {background[0], background[1], background[2], background[3]});
        const std::array<int, 16> floor = floors.count(c.data());
        for (const runzelk::coordinate_system& s :
             runzelk::coordinate_systems()) {
            const std::array<int, 4>& o = s.order;
            const bool split = s.split;
            int need[3];
            for (int axis = 0; axis < 3; ++axis)
                need[axis] = axis_need(scorer, c, o, split, axis);
            const std::array<runzelk::rule_shift, 3> shift =
                runzelk::coordinate_shifts(floor, o, split);
            std::printf(
                "%d %d%d%d%d %d %.2f %d/%d/%d/%d %d/%d/%d/%d %d/%d/%d "
                "%.3f/%.3f/%.3f/%.3f %d,%d/%d,%d/%d,%d\n",
                k, o[0], o[1], o[2], o[3], split ? 1 : 0,
                draws(engine.tree(), c), count[0], count[1], count[2], count[3],
                clusters[0], clusters[1], clusters[2], clusters[3], need[0],
                need[1], need[2], hidden[0], hidden[1], hidden[2], hidden[3],
                shift[0].s, shift[0].t, shift[1].s, shift[1].t, shift[2].s,
                shift[2].t);
        }
    }
}

void every_axis_caps(const runzelk::ravezozo& model,
                     const runzelk::prune_engine& engine, int columns,
                     std::mt19937_64& rng) {
    runzelk::quadrature_scorer scorer(engine, 0);
    std::printf(
        "draws present counts parsimony full_points full_ms cap13 cap14 "
        "cap15\n");
    for (int k = 0; k < columns; ++k) {
        const column c = simulated(model, rng);
        int count[4] = {0, 0, 0, 0};
        for (std::uint8_t s : c)
            if (s < 4) ++count[s];
        runzelk::scaled back, fore, b, f;
        const auto start = std::chrono::steady_clock::now();
        scorer.score_capped(c.data(), 0, back, fore);
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - start)
                              .count();
        const std::size_t full = scorer.points();
        int cap13 = 0, cap14 = 0, cap15 = 0;
        for (int cap = 1; cap < 400 && cap15 == 0; ++cap) {
            scorer.score_capped(c.data(), cap, b, f);
            const double e = relative(f, fore);
            if (cap13 == 0 && e < 1e-13) cap13 = cap;
            if (cap14 == 0 && e < 1e-14) cap14 = cap;
            if (e < 1e-15) cap15 = cap;
            if (scorer.points() == full) {
                if (cap13 == 0) cap13 = cap;
                if (cap14 == 0) cap14 = cap;
                cap15 = cap;
            }
        }
        std::printf("%.1f %d %d/%d/%d/%d %d %zu %.2f %d %d %d\n",
                    draws(engine.tree(), c),
                    count[0] + count[1] + count[2] + count[3], count[0],
                    count[1], count[2], count[3], parsimony(engine.tree(), c),
                    full, ms, cap13, cap14, cap15);
    }
}

int main(int argc, char** argv) {
    const bool axes = argc > 1 && std::string(argv[1]) == "--axes";
    if (axes) --argc, ++argv;
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: rule_sizes [--axes] TREEFILE [COLUMNS [SEED]]\n");
        return 2;
    }
    const int columns = argc > 2 ? std::atoi(argv[2]) : 20;
    const unsigned seed =
        argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1;
    const runzelk::ravezozo model(runzelk::read_tree_file(argv[1]), nullptr);
    const runzelk::prune_engine engine(model, background);
    std::mt19937_64 rng(seed);
    if (axes)
        axis_needs(model, engine, columns, rng);
    else
        every_axis_caps(model, engine, columns, rng);
}
