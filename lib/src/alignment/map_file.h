// The --map file: lines of two white-space-separated columns, an
// alignment name and the tree leaf it stands for. Blank lines and lines
// beginning with `#` are passed over.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace runzelk {

// Reads the file ("-": standard input; gzip is read too). Throws
// alignment_error naming the line: a line without exactly two columns, a
// leaf the tree does not have, an alignment name given twice.
std::vector<std::pair<std::string, std::string>> read_map_file(
    const std::string& path, const std::vector<std::string>& leaves);

}  // namespace runzelk
