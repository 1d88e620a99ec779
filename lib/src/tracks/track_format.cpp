/*
 * Converts between format names, file extensions and the enum. Both parsers lower-case their input
 * first, but an unknown name throws while an unknown extension gives nothing, leaving that
 * decision to the caller.
 */
#include "tracks/track_format.h"

#include <cctype>

#include "runzelk/errors.h"

namespace runzelk {

namespace {

std::string lower(const std::string& text) {
    std::string result = text;
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the unsigned char.
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

track_format parse_format(const std::string& text) {
    const std::string name = lower(text);
    if (name == "tsv") return track_format::tsv;
    if (name == "bedgraph") return track_format::bedgraph;
    if (name == "wig") return track_format::wig;
    if (name == "bigwig") return track_format::bigwig;
    // Quotes the text as typed, not its lower-case form.
    throw input_error("format '" + text +
                      "': expected tsv, bedgraph, wig or bigwig (any case)");
}

std::optional<track_format> format_of_path(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "run.wig/out" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    // Only the part after the last dot counts: "a.tsv.BW" gives "bw", and "out." gives an empty
    // extension that matches nothing.
    const std::string extension = lower(path.substr(dot + 1));
    if (extension == "tsv") return track_format::tsv;
    if (extension == "bedgraph" || extension == "bg")
        return track_format::bedgraph;
    if (extension == "wig") return track_format::wig;
    if (extension == "bw" || extension == "bigwig") return track_format::bigwig;
    return std::nullopt;
}

std::string format_name(track_format format) {
    switch (format) {
        case track_format::bedgraph:
            return "bedgraph";
        case track_format::wig:
            return "wig";
        case track_format::bigwig:
            return "bigwig";
        case track_format::tsv:
            break;
    }
    return "tsv";
}

}  // namespace runzelk
