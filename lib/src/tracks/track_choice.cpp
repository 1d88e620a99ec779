/*
 * Turns a format into its writer by calling the matching opener; the leaf names and the header
 * flag matter to TSV alone.
 */
#include "tracks/text_tracks.h"

namespace runzelk {

std::unique_ptr<track_writer> open_track(track_format format,
                                         const std::string& path,
                                         const std::vector<std::string>& leaves,
                                         bool header) {
    switch (format) {
        case track_format::bedgraph:
            return open_bedgraph(path);
        case track_format::wig:
            return open_wig(path);
        case track_format::bigwig:
            return open_bigwig(path);
        case track_format::tsv:
            // TSV leaves the switch for the shared return below, so every path returns a writer.
            break;
    }
    return open_tsv(path, leaves, header);
}

}  // namespace runzelk
