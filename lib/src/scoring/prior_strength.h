// The strength of the Dirichlet prior. Its parameters are C times the
// background composition (C = 1: the background itself, the table's
// prior). The foreground likelihood integrates the equilibrium out under
// that prior, so it is an engine's foreground at the values C * bg; the
// background likelihood stays the one at the composition bg.
#pragma once

#include <memory>
#include <string>

#include "runzelk/tree_model.h"
#include "runzelk/column_engine.h"
#include "runzelk/ravezozo.h"

namespace runzelk {

// The column engine `name` for the background `bg` and the prior
// Dirichlet(concentration * bg). Throws what make_column_engine throws.
std::unique_ptr<column_engine> make_prior_engine(const std::string& name,
                                                 const ravezozo& model,
                                                 const background& bg,
                                                 double concentration);

}  // namespace runzelk
