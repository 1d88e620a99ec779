// Scored columns handed to the caller (runzelk/alignments.h's collector)
// instead of written: what the scoring loop gives a program that keeps
// the numbers itself.
#pragma once

#include <memory>

#include "runzelk/alignments.h"

namespace runzelk {

class track_writer;

// A writer that hands every column to `collect` (which must outlive it)
// and writes nothing.
std::unique_ptr<track_writer> open_collector(const column_collector& collect);

}  // namespace runzelk
