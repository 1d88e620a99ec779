// --check: everything a run reads, nothing scored. Each file is read by
// the readers' own check; what lies between the files (chromosomes that
// come back, blocks out of order) is checked here as the run checks it.
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "alignment/alignment_check.h"
#include "alignment/block_order.h"
#include "runzelk/errors.h"
#include "scoring/alignment_scoring.h"
#include "scoring/scoring_setup.h"

namespace runzelk {

namespace {

// "-" stands for standard input, as in the settings; a real path is quoted so that blanks in it
// stay visible.
std::string filename(const std::string& path) {
    return path == "-" ? "standard input" : "'" + path + "'";
}

// The number is the count of names held. With `more` set the list was cut short, so it reads as a
// lower bound: "(20 and more)" after 20 names. Each name passes through one_line before it is
// printed.
void list_names(std::ostream& out, const std::string& title,
                const std::vector<std::string>& names, bool more = false) {
    out << title << " (" << names.size() << (more ? " and more" : "") << "):";
    for (const std::string& name : names) out << ' ' << one_line(name);
    out << '\n';
}

// A leaf is printed alone when the alignment uses the same name, and as leaf=name when they
// differ: leaf "a" matched by "b" gives "a=b".
void write_names(std::ostream& out, const alignment_summary& s,
                 std::size_t leaves) {
    out << "leaves matched (" << s.matched.size() << " of " << leaves << "):";
    for (const auto& [leaf, name] : s.matched)
        out << ' ' << one_line(leaf)
            << (leaf == name ? "" : "=" + one_line(name));
    out << '\n';
    list_names(out, "leaves not in the alignment (missing data)", s.unseen);
    list_names(out, "alignment species without a leaf (left out)", s.unmatched,
               s.unmatched_truncated);
}

// present[k] holds the positions with exactly k leaves present, so the sum from min_present
// upwards is what a run would score. With present {0, 5, 3, 2} and min_present 2 that is 3 + 2 =
// 5; a min_present beyond the table gives 0.
std::uint64_t scorable(const alignment_summary& s, std::uint32_t min_present) {
    std::uint64_t total = 0;
    for (std::size_t k = min_present; k < s.present.size(); ++k)
        total += s.present[k];
    return total;
}

void write_summary(std::ostream& out, const std::string& path,
                   const alignment_summary& s, std::size_t leaves,
                   std::uint32_t min_present) {
    out << "alignment " << filename(path) << ": "
        << (s.format.empty() ? "not opened" : s.format) << ", " << s.blocks
        << " blocks, " << s.bytes << " bytes\n";
    write_names(out, s, leaves);
    // Spans are held from 0 with the end exclusive and printed from 1 with the end inclusive:
    // start 0, end 100 prints as 1-100.
    for (const chromosome_span& c : s.chromosomes)
        out << "chromosome " << c.chrom << ": " << c.start + 1 << "-" << c.end
            << ", " << c.positions << " positions\n";
    out << "columns to score: " << scorable(s, min_present) << " of "
        << s.positions << " reference positions (at least " << min_present
        << (min_present == 1 ? " leaf" : " leaves") << " present)\n";
    out << "overlapping blocks: " << s.overlap_count << '\n';
    for (const std::string& overlap : s.overlaps)
        out << "  " << overlap << '\n';
}

// Chromosomes met in earlier files, with the end of their positions: a
// later file that goes back is what the run refuses.
class file_order {
public:
    // A chromosome known from an earlier file may go on only if it is still the last one met and
    // starts at or after its recorded end. With chr1 ending at 500, a next file starting chr1 at
    // 500 passes and one starting at 499 is a problem, as is chr1 after chr2. Only the first
    // problem is kept, but the loop runs on so that every span is recorded.
    std::string check(const std::string& path, const alignment_summary& s) {
        std::string problem;
        for (const chromosome_span& c : s.chromosomes) {
            const auto known = ends_.find(c.chrom);
            if (problem.empty() && known != ends_.end() &&
                (c.chrom != last_ || c.start < known->second))
                problem = "alignment " + filename(path) + ": " +
                          (c.chrom != last_
                               ? chromosome_returns_message(c.chrom)
                               : block_before_message(c.chrom, c.start, c.end,
                                                      0, known->second));
            // Recorded after the comparison, since `known` must still show the end left by the
            // earlier spans.
            ends_[c.chrom] = c.end;
            last_ = c.chrom;
        }
        return problem;
    }

private:
    std::map<std::string, std::uint64_t> ends_;
    std::string last_;
};

// The reference chromosomes of the alignments outside the region too (a
// second reading; standard input cannot be read again).
std::vector<std::string> all_chromosomes(
    const scoring_settings& settings, const std::vector<std::string>& leaves) {
    // Taken from the same settings as the run's options, with only the region lifted, so that
    // blocks the region would hide also give their chromosome names.
    reader_options options = make_reader_options(settings, leaves);
    options.region.reset();
    std::vector<std::string> names;
    for (const std::string& path : settings.alignments)
        if (path != "-")
            for (const chromosome_span& c :
                 check_alignment(path, leaves, options).chromosomes)
                names.push_back(c.chrom);
    return names;
}

}  // namespace

// Goes through the files one by one, printing each summary as soon as its file is read, and
// carries on after a problem so that the output covers every file. Only the first problem is
// returned.
std::string check_alignments(const scoring_settings& settings,
                             std::ostream& out) {
    // Errors in the tree or the settings are thrown here, before anything is written to `out`.
    const scoring_setup setup = setup_scoring(settings);
    const reader_options options = make_reader_options(settings, setup.leaves);
    out << "tree: " << setup.leaves.size() << " leaves; engine "
        << settings.engine << '\n';
    std::string first;
    file_order order;
    std::vector<std::string> chromosomes;
    std::uint64_t columns = 0;
    for (const std::string& path : settings.alignments) {
        const alignment_summary s =
            check_alignment(path, setup.leaves, options);
        write_summary(out, path, s, setup.leaves.size(), settings.min_present);
        std::string problem = s.problem;
        // An empty format means the file was not opened; then the missing blocks say nothing and
        // the reader's own problem stands.
        if (!s.format.empty() && s.blocks == 0)
            problem = "alignment " + filename(path) + ": no alignment blocks";
        // The order across files is looked at only for a file without a problem of its own, so a
        // file with one leaves no spans in `order`.
        if (problem.empty()) problem = order.check(path, s);
        if (!problem.empty()) out << "problem: " << problem << '\n';
        if (first.empty()) first = problem;
        for (const chromosome_span& c : s.chromosomes)
            chromosomes.push_back(c.chrom);
        columns += scorable(s, settings.min_present);
    }
    // The chromosomes already gathered settle the usual case without more reading. Only when they
    // do not satisfy the region are the files read again without it, and the answer then rests on
    // the full list of names; if that list satisfies the region, `first` stays empty.
    if (first.empty() && !region_problem(settings, chromosomes).empty())
        first =
            region_problem(settings, all_chromosomes(settings, setup.leaves));
    if (first.empty())
        out << "summary: no problem; a run would score " << columns
            << " columns\n";
    else
        out << "summary: a run would stop at the first problem: " << first
            << '\n';
    out.flush();
    return first;
}

}  // namespace runzelk
