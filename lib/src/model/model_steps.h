// The steps the model is built and scored by: the tree reader's, and the
// operations get_owscore is made of, for the engines and the tests that
// take them one by one. The tree steps live in ravezozo_tree.cpp, the
// scoring steps in ravezozo_score.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runzelk/ravezozo.h"

namespace runzelk {

// Counts of the branch tally, one entry per state A, C, G, T.
using state_counts = std::array<std::int32_t, 4>;
// Ratio lists of the branch tally, one list per state A, C, G, T.
using state_ratios = std::array<std::vector<double>, 4>;

// What backmodel computes for one full assignment.
struct back_result {
    double backprob = 0.0;  // background likelihood of the assignment
    double bgpart = 1.0;    // product of the background-only branch factors
    // A rigid branch (length 0, foreground) changes state: the assignment has
    // probability 0 under the foreground model, whatever the equilibrium.
    bool rigid_change = false;
};

// Creates one node under `parent` and registers it in allnodes only.
void insertnode(ravezozo& model, ravezozo::node* parent);
// Reads the tree text into nodes under `start` (the root). Throws
// tree_error for text that is not a sound tree.
void readtree(ravezozo& model, std::string tree_text, ravezozo::node* start);
// Raises each unset flag below `n` to the largest flag below it.
std::int32_t getconpat(ravezozo::node* n);

// Every string of `length` symbols that extends `prefixes` over `nodes`,
// an absent node's position taking "4" alone.
std::vector<std::string> allcombases(std::vector<ravezozo::node*> nodes,
                                     std::vector<std::string> prefixes,
                                     std::int32_t length,
                                     std::vector<std::string> alphabet);
// The background likelihood of the assignment written into the nodes, with
// its branch tally.
back_result backmodel(const ravezozo& model, state_counts& unchanged,
                      state_counts& changed, state_ratios& ratios,
                      const std::vector<double>& bg);
// The coefficients of the product of (x_j + t), lowest power first.
std::vector<double> getcoeff(std::vector<double> x);
// The Dirichlet-integrated likelihood of a branch tally.
double foremodel(const ravezozo& model, const state_counts& unchanged,
                 const state_counts& changed, const state_ratios& ratios);

// Rebuilds gammatotal and gammabase from a background vector.
void build_gamma_tables(ravezozo& model, const std::vector<double>& bg);
// Highest index the gamma tables need for this tree.
std::int32_t gamma_reach(const ravezozo& model);

}  // namespace runzelk
