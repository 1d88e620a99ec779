// A build without libBigWig: every way to a bigWig is refused, saying how
// to get one.
#include "runzelk/errors.h"
#include "tracks/track_format.h"
#include "tracks/text_tracks.h"
#include "tracks/value_runs.h"

namespace runzelk {

bool bigwig_built_in() { return false; }

std::unique_ptr<track_writer> open_bigwig(const std::string&) {
    require_bigwig("a bigWig track");
    return nullptr;
}

std::unique_ptr<run_writer> open_bigwig_runs(const std::string&) {
    require_bigwig("a bigWig track");
    return nullptr;
}

}  // namespace runzelk
