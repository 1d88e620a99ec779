// Columns evolved down a tree, like an alignment's: the phylogeny's
// structure, a few changes, leaves missing at random.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "runzelk/ravezozo.h"

namespace runzelk::testing {

// Every leaf's state after evolving down the tree from the background:
// along each branch the state stays with chance e^-t and is drawn afresh
// otherwise; each leaf but the first is missing with chance `missing`.
inline std::vector<std::uint8_t> evolved(const ravezozo& model,
                                         const std::vector<double>& bg,
                                         std::mt19937_64& rng,
                                         double missing = 0.3) {
    std::discrete_distribution<int> draw(bg.begin(), bg.end());
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::uint8_t> state(model.allnodes.size());
    for (std::size_t i = 0; i < model.allnodes.size(); ++i) {  // parents first
        const auto* n = model.allnodes[i];
        std::size_t parent = 0;
        while (parent < i && model.allnodes[parent] != n->parent) ++parent;
        state[i] = static_cast<std::uint8_t>(
            n->parent != nullptr && u(rng) < n->retain ? state[parent]
                                                       : draw(rng));
    }
    std::vector<std::uint8_t> c(model.leaves.size());
    for (std::size_t j = 0; j < c.size(); ++j) {
        std::size_t i = 0;
        while (model.allnodes[i] != model.leaves[j]) ++i;
        c[j] = j > 0 && u(rng) < missing ? 4 : state[i];
    }
    return c;
}

}  // namespace runzelk::testing
