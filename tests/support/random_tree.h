// Random rooted trees as Newick text, and random background vectors, for
// the differential tests: the one generator they all draw from.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace runzelk::testing {

struct random_tree_shape {
    int leaves = 4;
    int max_children = 3;        // 2 gives binary trees
    double single_child = 0.1;   // chance that a group holds one child only
    double zero_length = 0.05;   // chance of a branch of length 0
    int max_internal = 1 << 20;  // internal nodes, the root included
    // Chances of what tree files hold besides plain trees (0: never, and
    // no draw is spent on them): a length of the odd ones (zero, so tiny
    // that e^-t rounds to 1, negative, in exponent notation, inf, nan), a
    // support value on a group, an ignored length on the root.
    double odd_length = 0.0;
    double support_value = 0.0;
    double root_length = 0.0;
};

class random_trees {
public:
    explicit random_trees(unsigned seed) : rng_(seed) {}

    // Draws until the tree has at most `max_internal` internal nodes.
    std::string tree(const random_tree_shape& shape) {
        shape_ = shape;
        while (true) {
            leaf_number_ = 0;
            internal_ = 0;
            std::string text = group(shape.leaves);
            if (chance(shape.root_length)) text += length();
            text += ";";
            if (internal_ <= shape.max_internal) return text;
        }
    }

    // A binary tree as a coalescent draws it (two random lineages joined
    // at a time) with exponential branch lengths of mean `mean_length`:
    // the shape and lengths of a real alignment's tree, as the alignment
    // benchmark's trees have them.
    std::string coalescent(int leaves, double mean_length) {
        std::vector<std::string> lineages;
        for (int k = 0; k < leaves; ++k)
            lineages.push_back("L" + std::to_string(k));
        std::exponential_distribution<double> length(1.0 / mean_length);
        while (lineages.size() > 1) {
            std::string joined = "(";
            for (int side = 0; side < 2; ++side) {
                const std::size_t at = pick(lineages.size());
                // Six decimals; none rounds to 0.
                joined += (side ? "," : "") + lineages[at] + ":" +
                          std::to_string(std::max(length(rng_), 1e-6));
                lineages.erase(lineages.begin() +
                               static_cast<std::ptrdiff_t>(at));
            }
            lineages.push_back(joined + ")");
        }
        return lineages[0] + ";";
    }

    // Positive background values; some sum to 1, some do not.
    std::vector<double> background() {
        std::uniform_real_distribution<double> value(0.05, 1.5);
        std::vector<double> bg(4);
        double total = 0.0;
        for (double& b : bg) total += (b = value(rng_));
        if (std::bernoulli_distribution(0.5)(rng_))
            for (double& b : bg) b /= total;
        return bg;
    }

    // Values a background may take from the command line, half the time
    // (zeros, negatives, far from summing to 1: infinities and NaNs in the
    // report), the other half uniform in [0, 1).
    std::vector<double> wild_background() {
        static const double odd[] = {0.25, 0.3, 0.2,    0.1, 0.0, -0.0, -0.1,
                                     1.5,  2.0, 1e-300, 7.0, 0.5, -2.0};
        std::vector<double> bg(4);
        for (double& v : bg)
            v = chance(0.5)
                    ? odd[pick(sizeof odd / sizeof *odd)]
                    : std::uniform_real_distribution<double>(0, 1)(rng_);
        return bg;
    }

    std::mt19937_64& rng() { return rng_; }

private:
    bool chance(double p) {
        return p > 0.0 && std::bernoulli_distribution(p)(rng_);
    }
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }

    std::string length() {
        static const char* const odd[] = {
            "0",    "0.0", "1e-300", "1e-17", "-1e-17", "800", "2.5e-1", "1E-3",
            "-0.3", "0.1", "0.05",   "0.7",   "3",      "inf", "nan",    "12.5",
        };
        if (chance(shape_.odd_length))
            return std::string(":") + odd[pick(sizeof odd / sizeof *odd)];
        if (std::bernoulli_distribution(shape_.zero_length)(rng_)) return ":0";
        std::uniform_real_distribution<double> logt(std::log(0.005),
                                                    std::log(3.0));
        return ":" + std::to_string(std::exp(logt(rng_)));
    }

    // A group holding `leaves` leaves in all, split among its children.
    std::string group(int leaves) {
        ++internal_;
        int children = 1;
        if (leaves > 1 &&
            !std::bernoulli_distribution(shape_.single_child)(rng_)) {
            const int most =
                leaves < shape_.max_children ? leaves : shape_.max_children;
            children = std::uniform_int_distribution<int>(2, most)(rng_);
        }
        // Each child gets one leaf, the rest go anywhere.
        std::vector<int> share(children, 1);
        for (int k = children; k < leaves; ++k)
            ++share[std::uniform_int_distribution<int>(0, children - 1)(rng_)];
        std::string text = "(";
        for (int c = 0; c < children; ++c) {
            if (c > 0) text += ",";
            if (share[c] == 1 &&
                !std::bernoulli_distribution(shape_.single_child)(rng_))
                text += "L" + std::to_string(++leaf_number_);
            else
                text += group(share[c]);
            text += length();
        }
        text += ")";
        if (chance(shape_.support_value)) text += "95";
        return text;
    }

    std::mt19937_64 rng_;
    random_tree_shape shape_;
    int leaf_number_ = 0;
    int internal_ = 0;
};

}  // namespace runzelk::testing
