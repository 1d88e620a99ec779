// The pruning engine and its column scorer.
#include "engines/prune/prune_engine.h"

#include <cmath>
#include <sstream>
#include <string>

#include "engines/prune/chosen_scorer.h"
#include "engines/prune/quadrature_scorer.h"
#include "runzelk/errors.h"

namespace runzelk {

namespace {

// Hands back its own argument, so the constructor can validate inside a member initializer. The
// size test comes first because the loop and the caller index four entries.
const std::vector<double>& checked_background(const std::vector<double>& bg) {
    static const char* const names[] = {"A", "C", "G", "T"};
    if (bg.size() != 4)
        throw background_error("expected four background values, got " +
                               std::to_string(bg.size()));
    // The negated comparison also rejects NaN, which fails every ordering test; zero, negatives
    // and infinity are refused too.
    for (int k = 0; k < 4; ++k)
        if (!(bg[k] > 0.0 && std::isfinite(bg[k]))) {
            // A stream keeps small values readable: -1e-9 prints as such, where std::to_string's
            // six decimals would give -0.000000.
            std::ostringstream value;
            value << bg[k];
            throw background_error(
                std::string("the background value for ") + names[k] + " is " +
                value.str() +
                "; the prune engine (RUNZELK_ENGINE=prune) needs positive "
                "finite background values: they are its Dirichlet "
                "parameters");
        }
    return bg;
}

// Points needed for a polynomial of degree `degree`: q points are exact up
// to degree 2q - 1.
int points_for(int degree) { return degree / 2 + 1; }

}  // namespace

prune_engine::prune_engine(const ravezozo& model, const std::vector<double>& bg)
    : prune_engine(model, bg, bg) {}

// Braced initializers evaluate left to right, so each check runs before entries 1 to 3 are read,
// and alpha_ is declared before rules_, so alpha is checked before the rules use it. The leaf
// count bounds the degree: 600 leaves give 301 points, exact to degree 601.
prune_engine::prune_engine(const ravezozo& model, const std::vector<double>& bg,
                           const std::vector<double>& alpha)
    : tree_(flatten(model)),
      bg_{checked_background(bg)[0], bg[1], bg[2], bg[3]},
      alpha_{checked_background(alpha)[0], alpha[1], alpha[2], alpha[3]},
      rules_(alpha, points_for(static_cast<int>(model.leaves.size())),
             static_cast<int>(model.leaves.size())) {}

std::unique_ptr<column_scorer> prune_engine::make_scorer() const {
    return make_scorer(default_wildcards);
}

std::unique_ptr<column_scorer> prune_engine::make_scorer(
    int wildcards, prune_method method) const {
    // Only forced quadrature bypasses chosen_scorer; choose and exact both reach it, told apart by
    // the method passed on.
    if (method == prune_method::quadrature)
        return std::make_unique<quadrature_scorer>(*this, wildcards);
    return std::make_unique<chosen_scorer>(*this, wildcards, method);
}

}  // namespace runzelk
