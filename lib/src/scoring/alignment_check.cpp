// --check: everything a run reads, nothing scored.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "runzelk/alignment_scoring.h"
#include "runzelk/ravezozo.h"
#include "scoring/scoring_setup.h"

namespace runzelk {

namespace {

struct chrom_summary {
    std::string name;
    std::uint64_t first = 0;  // 0-based
    std::uint64_t end = 0;
    std::uint64_t blocks = 0;
    std::uint64_t positions = 0;
    std::uint64_t scorable = 0;
};

struct check_counts {
    std::vector<chrom_summary> chroms;
    std::vector<bool> seen;  // per leaf: present in some column
    std::uint64_t blocks = 0;
};

void count(const alignment_block& block, std::uint32_t minpresent,
           check_counts& counts) {
    ++counts.blocks;
    if (counts.chroms.empty() || counts.chroms.back().name != block.chrom)
        counts.chroms.push_back({block.chrom, block.start, 0, 0, 0, 0});
    chrom_summary& c = counts.chroms.back();
    ++c.blocks;
    c.positions += block.columns;
    c.end = block.start + block.columns;
    const std::size_t leaves = counts.seen.size();
    for (std::uint32_t k = 0; k < block.columns; ++k) {
        std::uint32_t present = 0;
        for (std::size_t j = 0; j < leaves; ++j)
            if (block.states[k * leaves + j] != state_gap) {
                ++present;
                counts.seen[j] = true;
            }
        if (present >= minpresent) ++c.scorable;
    }
}

void listnames(std::ostream& out, const std::string& title,
               const std::vector<std::string>& names) {
    out << title << " (" << names.size() << "):";
    for (const std::string& name : names) out << ' ' << name;
    out << '\n';
}

void writesummary(std::ostream& out, const scoring_setup& setup,
                  const check_counts& counts, std::uint32_t minpresent) {
    std::vector<std::string> with, without;
    for (std::size_t j = 0; j < setup.leaves.size(); ++j)
        (counts.seen[j] ? with : without).push_back(setup.leaves[j]);
    out << "tree: " << setup.leaves.size() << " leaves\n";
    listnames(out, "leaves with data", with);
    listnames(out, "leaves without data (missing everywhere)", without);
    listnames(out, "alignment species without a leaf (left out)",
              setup.blocks->unmatched());
    out << "blocks: " << counts.blocks << '\n';
    std::uint64_t positions = 0, scorable = 0;
    for (const chrom_summary& c : counts.chroms) {
        out << "chromosome " << c.name << ": " << c.first + 1 << "-" << c.end
            << ", " << c.blocks << " blocks, " << c.positions
            << " positions, " << c.scorable << " to score\n";
        positions += c.positions;
        scorable += c.scorable;
    }
    out << "columns to score: " << scorable << " of " << positions
        << " reference positions (at least " << minpresent
        << " present leaves)\n";
}

}  // namespace

bool checkalignments(const scoring_settings& settings, std::ostream& out) {
    scoring_setup setup = setupscoring(settings);
    check_counts counts;
    counts.seen.assign(setup.leaves.size(), false);
    std::string problem;
    try {
        alignment_block block;
        while (setup.blocks->next(block))
            count(block, settings.minpresent, counts);
    } catch (const input_error& e) {
        problem = e.what();
    }
    writesummary(out, setup, counts, settings.minpresent);
    out << "first problem: " << (problem.empty() ? "none" : problem) << '\n';
    out.flush();
    return problem.empty();
}

}  // namespace runzelk
