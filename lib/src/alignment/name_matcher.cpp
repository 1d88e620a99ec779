/*
 * Resolves source names to leaves through one table of known names, filled by the constructor, and
 * keeps a tally of what was found. find() is lookup() plus the tally; the reference methods take
 * the match it returned, so that a row's name is searched once.
 */
#include "alignment/name_matcher.h"

namespace runzelk {

name_matcher::name_matcher(
    const std::vector<std::string>& leaves,
    const std::vector<std::pair<std::string, std::string>>& map,
    const std::string& reference)
    : leaf_count_(leaves.size()), reference_(reference), seen_(leaves.size()) {
    for (std::size_t j = 0; j < leaves.size(); ++j)
        if (!reference.empty() && leaves[j] == reference)
            reference_leaf_ = static_cast<int>(j);
    std::unordered_map<std::string_view, int> leaf_index;
    for (std::size_t j = 0; j < leaves.size(); ++j)
        leaf_index.emplace(leaves[j], static_cast<int>(j));
    // The table's keys are views into these strings, and a reallocation would leave them dangling.
    // Each map entry and each leaf adds at most one name, so this capacity is enough.
    owned_.reserve(map.size() + leaves.size());  // the views stay valid
    auto add = [&](const std::string& name, int leaf) {
        // The first use of a name wins. Map entries are added before the leaves, so a mapped name
        // overrides a leaf of the same name.
        if (names_.count(name) != 0) return;
        owned_.push_back(name);
        names_.emplace(owned_.back(), leaf);
    };
    for (const auto& [name, leaf] : map) {
        const auto found = leaf_index.find(leaf);
        if (found != leaf_index.end()) add(name, found->second);
    }
    for (std::size_t j = 0; j < leaves.size(); ++j)
        add(leaves[j], static_cast<int>(j));
}

name_matcher::match name_matcher::lookup(std::string_view source) const {
    match best;
    // Tries the whole name, then shorter prefixes that end before a dot: for `a.b.c`, that is
    // `a.b.c`, `a.b`, `a`. The first hit is therefore the longest.
    for (std::size_t cut = source.size(); cut > 0; --cut) {
        if (cut != source.size() && source[cut] != '.') continue;
        const auto found = names_.find(source.substr(0, cut));
        if (found != names_.end()) {
            best.leaf = found->second;
            best.species = cut;
            break;
        }
    }
    return best;
}

std::size_t name_matcher::reference_part(std::string_view source,
                                         const match& found) const {
    if (reference_.empty()) return 0;
    if (of_species(source, reference_)) return reference_.size();
    // Covers a reference given as its leaf when the alignment uses a mapped name: with `panTro`
    // mapped to `chimp` and reference `chimp`, `panTro.chr1` gives 6.
    return found.leaf >= 0 && found.leaf == reference_leaf_ ? found.species : 0;
}

std::string name_matcher::reference_chrom(std::string_view source,
                                          const match& found) const {
    const std::size_t named = reference_part(source, found);
    const std::size_t species = named > 0 ? named
                                : found.leaf >= 0
                                    ? found.species
                                    : species_guess(source).size();
    // `mm9` and `mm9.` both have nothing after the dot, so the whole name is returned and the
    // result is not empty.
    if (species + 1 >= source.size()) return std::string(source);
    return std::string(source.substr(species + 1));
}

name_matcher::match name_matcher::find(std::string_view source) {
    const match found = lookup(source);
    count(source, found);
    return found;
}

void name_matcher::count(std::string_view source, const match& found) {
    if (found.leaf >= 0) {
        auto& name = seen_[static_cast<std::size_t>(found.leaf)];
        if (name.empty()) {
            name.assign(source.substr(0, found.species));
            ++shared_;
        }
        return;
    }
    const std::string_view species = species_guess(source);
    if (unmatched_set_.count(species) != 0) return;
    // Bounds the memory used for unmatched names; species already listed return earlier and do not
    // set the flag.
    if (unmatched_.size() >= unmatched_limit) {
        truncated_ = true;
        return;
    }
    // The set's views point into this deque, whose elements stay in place as it grows at the end.
    unmatched_names_.emplace_back(species);
    unmatched_set_.insert(unmatched_names_.back());
    unmatched_.push_back(unmatched_names_.back());
}

bool of_species(std::string_view source, std::string_view species) {
    if (source.substr(0, species.size()) != species) return false;
    return source.size() == species.size() || source[species.size()] == '.';
}

std::string_view species_guess(std::string_view source) {
    const auto dot = source.find('.');
    return dot == std::string_view::npos ? source : source.substr(0, dot);
}

}  // namespace runzelk
