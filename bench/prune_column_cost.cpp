// Cost per column and peak memory of the prune engine on single columns of
// a big tree, one kind of column at a time.
//
//   prune_column_cost TREEFILE [COLUMNS [REPEATS]]
//
// For each kind (conserved: every leaf A, each but the first missing with
// chance 0.3, so that no two columns are the same; two-state: A or G at random;
// random with gaps: A, C, G, T or a gap at random; four balanced bases: a
// quarter of the leaves each, shuffled; simulated: evolved down the tree
// from the background, each leaf but the first missing with chance 0.3)
// COLUMNS different columns (default 20) are scored one after another by
// one scorer, as a thread of the alignment scorer does, REPEATS times
// (default 3), in a child process of its own so that its peak resident
// memory is its own. Prints a Markdown table: the median time per column
// over the repeats, and the peak memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engines/engine_choice.h"
#include "runzelk/ravezozo.h"

namespace {

using column = std::vector<std::uint8_t>;
const std::vector<double> bg_values{0.3, 0.2, 0.2, 0.3};

// A state drawn from the background.
std::uint8_t drawn(std::mt19937_64& rng) {
    std::discrete_distribution<int> state(bg_values.begin(), bg_values.end());
    return static_cast<std::uint8_t>(state(rng));
}

// Every leaf's state after evolving down the tree: along each branch the
// state stays with chance e^-t and is drawn afresh otherwise.
column simulated(const runzelk::ravezozo& model, std::mt19937_64& rng) {
    std::unordered_map<const runzelk::ravezozo::node*, std::uint8_t> state;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const auto* n : model.allnodes) {  // parents first
        if (n->parent == nullptr)
            state[n] = drawn(rng);
        else
            state[n] = u(rng) < n->retain ? state[n->parent] : drawn(rng);
    }
    column c(model.leaves.size());
    for (std::size_t j = 0; j < c.size(); ++j) {
        c[j] = state[model.leaves[j]];
        if (j > 0 && u(rng) < 0.3) c[j] = 4;
    }
    return c;
}

column make_column(const std::string& kind, const runzelk::ravezozo& model,
                   std::mt19937_64& rng) {
    const std::size_t n = model.leaves.size();
    column c(n, 0);
    if (kind == "conserved") {
        for (std::size_t j = 1; j < n; ++j)
            if (std::bernoulli_distribution(0.3)(rng)) c[j] = 4;
        return c;
    }
    if (kind == "two-state") {
        for (auto& s : c) s = std::bernoulli_distribution(0.5)(rng) ? 2 : 0;
        return c;
    }
    if (kind == "random with gaps") {
        for (auto& s : c)
            s = static_cast<std::uint8_t>(
                std::uniform_int_distribution<int>(0, 4)(rng));
        return c;
    }
    if (kind == "four balanced bases") {
        for (std::size_t j = 0; j < n; ++j)
            c[j] = static_cast<std::uint8_t>(j * 4 / n);
        std::shuffle(c.begin(), c.end(), rng);
        return c;
    }
    return simulated(model, rng);
}

// Seconds per column, the median of `repeats` passes over the columns.
double per_column(runzelk::column_scorer& scorer,
                  const std::vector<column>& columns, int repeats) {
    std::vector<double> times;
    double checksum = 0.0;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (const column& c : columns) {
            runzelk::scaled back, fore;
            scorer.score_scaled(c.data(), back, fore);
            checksum += fore.mantissa / back.mantissa;
        }
        times.push_back(std::chrono::duration<double>(
                            std::chrono::steady_clock::now() - start)
                            .count() /
                        static_cast<double>(columns.size()));
    }
    if (checksum == 12345.678) std::puts("");  // keep the work
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs one kind in this (child) process and prints its row.
void run_kind(const std::string& text, const std::string& kind, int count,
              int repeats) {
    const runzelk::ravezozo model(text, nullptr);
    runzelk::engine_maker make = nullptr;
    for (const auto& e : runzelk::column_engines())
        if (e.name == "prune") make = e.make;
    const auto engine =
        make(model, runzelk::background{{bg_values[0], bg_values[1],
                                         bg_values[2], bg_values[3]}});
    auto scorer = engine->make_scorer();
    std::mt19937_64 rng(20261221);
    std::vector<column> columns;
    double present = 0.0;
    for (int i = 0; i < count; ++i) {
        columns.push_back(make_column(kind, model, rng));
        for (std::uint8_t s : columns.back()) present += s < 4;
    }
    const double seconds = per_column(*scorer, columns, repeats);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("| %s | %.0f | %.3g ms | %.1f MB |\n", kind.c_str(),
                present / count, seconds * 1e3,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: prune_column_cost TREEFILE [COLUMNS [REPEATS]]\n");
        return 1;
    }
    const std::string text = runzelk::read_tree_file(argv[1]);
    const int count = argc > 2 ? std::atoi(argv[2]) : 20;
    const int repeats = argc > 3 ? std::atoi(argv[3]) : 3;
    std::printf(
        "| Column kind | Leaves present | Per column | Peak memory |\n"
        "|---|---|---|---|\n");
    std::fflush(stdout);
    for (const char* kind : {"conserved", "two-state", "random with gaps",
                             "four balanced bases", "simulated"}) {
        const pid_t child = fork();
        if (child == 0) {
            run_kind(text, kind, count, repeats);
            std::_Exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "prune_column_cost: the %s run failed\n",
                         kind);
            return 1;
        }
    }
}
