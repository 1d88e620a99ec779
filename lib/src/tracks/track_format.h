// The output formats zelkscore writes, by name.
#pragma once

#include <string>

namespace runzelk {

enum class track_format { tsv, bedgraph, wig, bigwig };

// "tsv", "bedgraph", "wig" or "bigwig". Throws input_error.
track_format parse_format(const std::string& text);

// Whether bigWig output is built in (libBigWig was found at configure
// time).
bool bigwig_built_in();

// Throws input_error, naming `what` (an option) and how to get bigWig
// output, when it is not built in.
void require_bigwig(const std::string& what);

}  // namespace runzelk
