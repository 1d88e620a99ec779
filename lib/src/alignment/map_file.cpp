/*
 * Reads the name map line by line into pairs in file order, stopping with an exception at the
 * first bad line. Each pair is checked against the tree's leaves and against the names already
 * read before it is added.
 */
#include "alignment/map_file.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "alignment/alignment_block.h"
#include "alignment/line_source.h"
#include "alignment/text_fields.h"

namespace runzelk {

std::vector<std::pair<std::string, std::string>> read_map_file(
    const std::string& path, const std::vector<std::string>& leaves) {
    line_source in(path, std::uint64_t{1} << 20);
    // A set, so that each line's leaf is found without a walk through the whole list.
    const std::unordered_set<std::string> leaf_set(leaves.begin(),
                                                   leaves.end());
    std::unordered_map<std::string, std::uint64_t> first_line;
    std::vector<std::pair<std::string, std::string>> map;
    std::string_view line;
    while (in.next(line)) {
        const std::string_view text = trim_blanks(line);
        if (text.empty() || text[0] == '#') continue;
        std::string_view f[2];
        const std::size_t n = split_fields(text, f, 2);
        if (n != 2)
            throw alignment_error(
                in.where(), "map line has " + std::to_string(n) +
                                " columns, not 2 (alignment name, leaf name)");
        // Copied out of the line, since the pairs outlive the reader. Several names may map to one
        // leaf; it is the alignment name that must not repeat.
        std::string name(f[0]), leaf(f[1]);
        if (leaf_set.count(leaf) == 0)
            throw alignment_error(
                in.where(),
                "map names leaf '" + leaf + "', which the tree does not have");
        // When the name is already there, emplace() leaves the old entry alone, so the message can
        // give the line that had it first.
        const auto [it, fresh] = first_line.emplace(name, in.line_number());
        if (!fresh)
            throw alignment_error(in.where(),
                                  "alignment name '" + name +
                                      "' is mapped twice (first on line " +
                                      std::to_string(it->second) + ")");
        map.emplace_back(std::move(name), std::move(leaf));
    }
    return map;
}

}  // namespace runzelk
