// The output formats zelkscore writes, by name.
#pragma once

#include <string>

namespace runzelk {

enum class track_format { tsv, bedgraph, wig, bigwig };

// "tsv", "bedgraph", "wig" or "bigwig". Throws input_error.
track_format parse_format(const std::string& text);

}  // namespace runzelk
