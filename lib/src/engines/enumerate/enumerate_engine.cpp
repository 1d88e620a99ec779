#include "engines/enumerate/enumerate_engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "model/column_count.h"
#include "model/model_steps.h"
#include "engines/enumerate/enumerate_scorer.h"
#include "engines/enumerate/lane_groups.h"
#include "engines/enumerate/tally_terms.h"
#include "model/flat_tree.h"
#include "model/gamma_tables.h"

namespace runzelk {

enumerate_engine::enumerate_engine(const ravezozo& model,
                                   const std::vector<double>& bg,
                                   std::size_t tail, bool tables,
                                   instruction_set instructions) {
    if (bg.size() != 4)
        throw std::invalid_argument("the background needs four values");
    choose_instructions(instructions);
    check_countable(model);
    for (int k = 0; k < 4; ++k) bg_[k] = bg[k];
    table_branches(model);
    choose_tail(tail);
    table_gamma_quotients(model);
    if (tables && branches_.size() - 1 <= tabled_branches)
        table_coefficient_lists();
    plan_parts();
}

void enumerate_engine::choose_instructions(instruction_set instructions) {
    const std::vector<instruction_set> runnable = runnable_instruction_sets();
    instructions_ = instructions;
    if (std::find(runnable.begin(), runnable.end(), instructions_) ==
        runnable.end())
        throw std::invalid_argument(
            "this processor does not run that build of the vector code");
}

// Each node's branch factors, by its place in allnodes, and the places of
// the leaves and the ancestors.
void enumerate_engine::table_branches(const ravezozo& model) {
    const flat_tree tree = flatten(model);
    const std::size_t n = tree.parent.size();
    branches_.resize(n);
    for (std::size_t i = 1; i < n; ++i) {
        branch& b = branches_[i];
        b.parent = tree.parent[i];
        const double r = tree.retain[i];
        const double d = 1.0 - r;
        b.rigid = r == 1.0;
        b.ratio = r / d;
        b.keep = 1 - r;
        for (int k = 0; k < 4; ++k) {
            b.unchanged[k] = bg_[k] * d + r;
            b.changed[k] = d * bg_[k];
        }
    }
    leaf_nodes_ = tree.leaves;
    ancestor_nodes_ = tree.ancestors;
}

// As many leaves as a block can hold: threads share a block by its parts.
void enumerate_engine::choose_tail(std::size_t tail) {
    const std::size_t leaves = leaf_nodes_.size();
    tail_ = std::min({tail == 0 ? max_tail : tail, leaves, max_tail});
}

// The quotients of the model's own gamma tables: std::lgamma sets a
// global sign, so this runs before any scorer thread starts.
void enumerate_engine::table_gamma_quotients(const ravezozo& model) {
    const gamma_tables gamma =
        make_gamma_tables(runzelk::background{bg_}, gamma_reach(model));
    for (const double entry : gamma.total)
        total_quotients_.push_back(gamma.total[0] / entry);
    for (int k = 0; k < 4; ++k) {
        for (const double entry : gamma.base[k])
            base_quotients_[k].push_back(entry / gamma.base[k][0]);
        // Room for the foreground sums, which read the quotients of all
        // eight offsets from a tally's first.
        base_quotients_[k].resize(base_quotients_[k].size() + 8, 0.0);
    }
}

// Each set's list is the list of the set without its last node grown by
// that node's ratio: getcoeff's own steps, one at a time.
void enumerate_engine::table_coefficient_lists() {
    const std::size_t others = branches_.size() - 1;
    const std::size_t stride = branches_.size();
    coefficient_table_.assign((std::size_t{1} << others) * stride, 0.0);
    coefficient_table_[0] = 1.0;
    for (std::size_t set = 1; set < (std::size_t{1} << others); ++set) {
        const std::size_t last =
            63 - static_cast<std::size_t>(__builtin_clzll(set));
        const std::size_t before = set & ~(std::size_t{1} << last);
        const std::int32_t length = __builtin_popcountll(before);
        double* run = &coefficient_table_[set * stride];
        std::copy_n(&coefficient_table_[before * stride], length + 1, run);
        grow_coefficients(run, length, branches_[last + 1].ratio);
    }
}

// Every gap pattern of the tail is a part. Its work grows fourfold with
// each present node that varies in it (the present ancestors and tail
// leaves, counted as if every head leaf were present), which orders them.
// A pattern is not split further: its columns' rows share work, which
// parts of it would each do again, and the threads take the large parts
// of several blocks at once.
void enumerate_engine::plan_parts() {
    const std::size_t n = branches_.size();
    const std::size_t head = leaf_nodes_.size() - tail_;
    std::vector<std::pair<double, block_part>> costed;
    for (std::uint32_t pattern = 0; pattern < (1u << tail_); ++pattern) {
        std::vector<std::uint8_t> present(n, 0);
        for (std::size_t j = 0; j < leaf_nodes_.size(); ++j)
            if (j < head || (pattern >> (j - head) & 1u))
                present[leaf_nodes_[j]] = 1;
        for (std::size_t i = n - 1; i > 0; --i)
            if (present[i]) present[branches_[i].parent] = 1;
        const std::size_t tail_present =
            static_cast<std::size_t>(__builtin_popcount(pattern));
        std::size_t varying = tail_present;
        for (std::int32_t a : ancestor_nodes_) varying += present[a];
        const double work = std::ldexp(1.0, 2 * static_cast<int>(varying));
        costed.push_back({work, block_part{pattern}});
    }
    std::stable_sort(
        costed.begin(), costed.end(),
        [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& c : costed) parts_.push_back(c.second);
}

std::unique_ptr<column_scorer> enumerate_engine::make_scorer() const {
    return make_enumerate_scorer(*this);
}

std::unique_ptr<block_part_scorer> enumerate_engine::make_part_scorer() const {
    return make_enumerate_part_scorer(*this);
}

std::uint64_t enumerate_engine::block_columns() const {
    return column_count(static_cast<std::int32_t>(tail_));
}

}  // namespace runzelk
