// The reference scorer as an engine: the model's own get_owscore writes
// the whole report, through a buffer that counts its lines for the
// progress callback and passes on only the lines of the shard asked for.
// It scores the whole report whatever the shard, on one thread.
#pragma once

#include "runzelk/tree_model.h"
#include "report/report_writer.h"
#include "runzelk/ravezozo.h"

namespace runzelk {

double write_reference_report(ravezozo& model, const background& bg,
                              const report_request& request);

}  // namespace runzelk
