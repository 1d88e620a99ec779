// Which tree leaf an alignment row belongs to. A MAF source name is
// `species.contig`: the species is the longest known name that equals the
// source or is followed by `.` in it, so `GCA_000001405.29.chr1` is leaf
// `GCA_000001405.29` and `baboon` is `baboon`. Known names are the --map
// file's alignment names first, then the leaves themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace runzelk {

class name_matcher {
public:
    // `reference`: the reference species, as the alignment names it or
    // as its leaf (empty: none named).
    name_matcher(const std::vector<std::string>& leaves,
                 const std::vector<std::pair<std::string, std::string>>& map,
                 const std::string& reference = "");

    struct match {
        int leaf = -1;            // -1: no leaf
        std::size_t species = 0;  // length of the source's species part
    };
    // The leaf of a source name. Also counts the leaf as seen, or the
    // species as unmatched.
    match find(std::string_view source);
    // The same, without counting.
    match lookup(std::string_view source) const;

    // The length of the species part of a source of the reference (one
    // that found this match), 0 for any other source.
    std::size_t reference_part(std::string_view source,
                               const match& found) const;

    // The chromosome a reference row's source names, as the tracks name
    // it: the source less its species part and dot (the whole name when
    // nothing follows the species), `chr10` for `mm9.chr10`.
    std::string reference_chrom(std::string_view source,
                                const match& found) const;

    std::size_t leaf_count() const { return leaf_count_; }
    // Distinct leaves found so far.
    std::size_t shared() const { return shared_; }
    // The alignment name each leaf was first found under (empty: never).
    const std::vector<std::string>& seen() const { return seen_; }
    // Species that matched no leaf, in the order first met: the first
    // unmatched_limit of them (truncated() says when there were more).
    const std::vector<std::string>& unmatched() const { return unmatched_; }
    bool truncated() const { return truncated_; }
    static constexpr std::size_t unmatched_limit = 10000;

private:
    void count(std::string_view source, const match& found);

    std::vector<std::string> owned_;                   // the known names
    std::unordered_map<std::string_view, int> names_;  // known name -> leaf
    std::size_t leaf_count_;
    std::string reference_;
    int reference_leaf_ = -1;
    std::size_t shared_ = 0;
    std::vector<std::string> seen_;
    std::vector<std::string> unmatched_;
    std::deque<std::string> unmatched_names_;  // what the set's views see
    std::unordered_set<std::string_view> unmatched_set_;
    bool truncated_ = false;
};

// Whether the source name is of this species: equal to it, or it
// followed by `.` (`hg38.chr1` is hg38's).
bool of_species(std::string_view source, std::string_view species);

// The part of an unmatched source name taken as its species: up to its
// first dot, or the whole name.
std::string_view species_guess(std::string_view source);

}  // namespace runzelk
