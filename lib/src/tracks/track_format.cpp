#include "tracks/track_format.h"

#include "runzelk/errors.h"

namespace runzelk {

track_format parse_format(const std::string& text) {
    if (text == "tsv") return track_format::tsv;
    if (text == "bedgraph") return track_format::bedgraph;
    if (text == "wig") return track_format::wig;
    if (text == "bigwig") return track_format::bigwig;
    throw input_error("format '" + text +
                      "': expected tsv, bedgraph, wig or bigwig");
}

}  // namespace runzelk
