// The output formats zelkscore writes, by name.
#pragma once

#include <optional>
#include <string>

namespace runzelk {

enum class track_format { tsv, bedgraph, wig, bigwig };

// "tsv", "bedgraph", "wig" or "bigwig", in any case. Throws input_error.
track_format parse_format(const std::string& text);

// The format a file name's extension names, in any case: .tsv,
// .bedGraph or .bg, .wig, .bw or .bigWig; nothing for any other name.
std::optional<track_format> format_of_path(const std::string& path);

// The name parse_format takes, in lower case.
std::string format_name(track_format format);

// Whether bigWig output is built in (libBigWig was found at configure
// time).
bool bigwig_built_in();

// Throws input_error, naming `what` (an option) and how to get bigWig
// output, when it is not built in.
void require_bigwig(const std::string& what);

}  // namespace runzelk
