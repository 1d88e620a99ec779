// The prune engine's two methods side by side on single columns of a tree:
// the exact cluster count, quadrature, and the engine's choice between
// them, per kind of column.
//
//   prune_methods TREEFILE [COLUMNS]
//
// Kinds: conserved (every leaf A), conserved with gaps (a third missing),
// two-state (A or G at random), simulated (evolved down the tree from the
// background, each leaf but the first missing with chance 0.3), random
// with gaps (A, C, G, T or a gap at random). COLUMNS different columns of
// each kind (default 20) go through one scorer per method, best of three
// passes. Prints a Markdown table of microseconds per column.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engines/prune/prune_engine.h"
#include "runzelk/ravezozo.h"

namespace {

using column = std::vector<std::uint8_t>;
const std::vector<double> background{0.3, 0.2, 0.2, 0.3};

std::uint8_t drawn(std::mt19937_64& rng) {
    std::discrete_distribution<int> state(background.begin(), background.end());
    return static_cast<std::uint8_t>(state(rng));
}

column simulated(const runzelk::ravezozo& model, std::mt19937_64& rng) {
    std::unordered_map<const runzelk::ravezozo::node*, std::uint8_t> state;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const auto* n : model.allnodes)
        state[n] = n->parent == nullptr || u(rng) >= n->retain
                       ? drawn(rng)
                       : state[n->parent];
    column c(model.leaves.size());
    for (std::size_t j = 0; j < c.size(); ++j) {
        c[j] = state[model.leaves[j]];
        if (j > 0 && u(rng) < 0.3) c[j] = 4;
    }
    return c;
}

std::vector<column> columns(const runzelk::ravezozo& model,
                            const std::string& kind, int count) {
    std::mt19937_64 rng(17);
    std::uniform_int_distribution<int> any(0, 4), two(0, 1), third(0, 2);
    std::vector<column> out;
    const std::size_t n = model.leaves.size();
    for (int i = 0; i < count; ++i) {
        column c(n, 0);
        for (std::size_t j = 0; j < n; ++j) {
            if (kind == "conserved with gaps")
                c[j] = j > 0 && third(rng) == 0 ? 4 : 0;
            else if (kind == "two-state")
                c[j] = static_cast<std::uint8_t>(2 * two(rng));
            else if (kind == "random with gaps")
                c[j] = static_cast<std::uint8_t>(any(rng));
        }
        if (kind == "simulated") c = simulated(model, rng);
        if (kind == "conserved") c[static_cast<std::size_t>(i) % n] = 4;
        out.push_back(c);
    }
    return out;
}

double microseconds(const runzelk::prune_engine& engine,
                    runzelk::prune_method method,
                    const std::vector<column>& cs) {
    double best = 1e300;
    for (int pass = 0; pass < 3; ++pass) {
        auto scorer = engine.make_scorer(
            runzelk::prune_engine::default_wildcards, method);
        const auto start = std::chrono::steady_clock::now();
        for (const column& c : cs) {
            runzelk::scaled back, fore;
            scorer->score_scaled(c.data(), back, fore);
        }
        const std::chrono::duration<double, std::micro> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / static_cast<double>(cs.size()));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: prune_methods TREEFILE [COLUMNS]\n");
        return 1;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 20;
    runzelk::ravezozo model(runzelk::read_tree_file(argv[1]), nullptr);
    const runzelk::prune_engine engine(model, background);
    std::printf(
        "| %s (%zu leaves) | exact | quadrature | chosen "
        "|\n|---|---|---|---|\n",
        argv[1], model.leaves.size());
    for (const char* kind : {"conserved", "conserved with gaps", "two-state",
                             "simulated", "random with gaps"}) {
        const auto cs = columns(model, kind, count);
        std::printf("| %s | %.3g us | %.3g us | %.3g us |\n", kind,
                    microseconds(engine, runzelk::prune_method::exact, cs),
                    microseconds(engine, runzelk::prune_method::quadrature, cs),
                    microseconds(engine, runzelk::prune_method::choose, cs));
    }
    return 0;
}
