// The Beta rules of the stick-breaking coordinates of Dirichlet(bg).
#include <stdexcept>

#include "engines/prune/prune_engine.h"

namespace runzelk {

stick_rules::stick_rules(const std::vector<double>& bg, int maxpoints)
    : maxpoints_(maxpoints) {
    if (bg.size() != 4 || maxpoints < 1)
        throw std::invalid_argument("stick_rules needs four parameters");
    first_.resize(4 * maxpoints);
    second_.resize(16 * maxpoints);
    third_.resize(16 * maxpoints);
    for (int k = 0; k < 4; ++k) {
        double rest = 0.0;
        for (int j = 0; j < 4; ++j)
            if (j != k) rest += bg[j];
        for (int q = 1; q <= maxpoints; ++q)
            first_[k * maxpoints + q - 1] = make_beta_rule(bg[k], rest, q);
    }
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) {
            if (j == k) continue;
            double rest = 0.0;
            for (int l = 0; l < 4; ++l)
                if (l != k && l != j) rest += bg[l];
            for (int q = 1; q <= maxpoints; ++q) {
                second_[(k * 4 + j) * maxpoints + q - 1] =
                    make_beta_rule(bg[j], rest, q);
                third_[(k * 4 + j) * maxpoints + q - 1] =
                    make_beta_rule(bg[k], bg[j], q);
            }
        }
}

const beta_rule& stick_rules::first(int first, int q) const {
    return first_.at(first * maxpoints_ + q - 1);
}

const beta_rule& stick_rules::second(int first, int second, int q) const {
    return second_.at((first * 4 + second) * maxpoints_ + q - 1);
}

const beta_rule& stick_rules::third(int third, int fourth, int q) const {
    return third_.at((third * 4 + fourth) * maxpoints_ + q - 1);
}

}  // namespace runzelk
