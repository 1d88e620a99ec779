// The runZelk library: everything it offers, in one include.
//
//   ravezozo.h       the tree model, its reference scorer, tree files
//   tree_model.h     tree files as zelkscore reads them (Newick, .mod),
//                    the background values A, C, G, T
//   column_engine.h  the column engines, built by name, and their scores
//   alignments.h     alignments scored as zelkscore scores them, and
//                    what each failure says
//   errors.h         every error the library throws
#pragma once

#include <string>

#include "runzelk/alignments.h"
#include "runzelk/column_engine.h"
#include "runzelk/errors.h"
#include "runzelk/ravezozo.h"
#include "runzelk/tree_model.h"

namespace runzelk {

// The library's version, "MAJOR.MINOR.PATCH" ("unknown" in a build that
// was not given one).
std::string version();

}  // namespace runzelk
