/*
 * Returns the version text the build defines, or "unknown" where it defines none.
 */
#include "runzelk/runzelk.h"

#ifndef RUNZELK_VERSION
#define RUNZELK_VERSION "unknown"
#endif

namespace runzelk {

std::string version() { return RUNZELK_VERSION; }

}  // namespace runzelk
