// --from-bedgraph: a bigWig from a bedGraph that zelkscore wrote (the
// shards' bedGraphs joined), so that a workflow scores in shards and
// builds the one bigWig at the end. Its chromosome sizes come from the
// alignments, as a direct run's do; the runs are the bedGraph's lines, so
// the bigWig is the one a direct run writes.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scoring/alignment_scoring.h"
#include "scoring/scoring_setup.h"
#include "tracks/value_runs.h"

namespace runzelk {

namespace {

// Each reference chromosome's size, as the blocks give it.
std::map<std::string, std::uint64_t> chrom_sizes(block_stream& blocks) {
    std::map<std::string, std::uint64_t> sizes;
    alignment_block block;
    while (blocks.next(block)) sizes[block.chrom] = block.chrom_size;
    return sizes;
}

bool whole_number(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// One line, "chrom start end value", checked for order against the run
// before it; throws input_error saying what is wrong.
value_run read_run(const std::string& line, const value_run& before,
                   const std::set<std::string>& done) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos;
         from = tab + 1)
        fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    value_run run;
    if (fields.size() != 4)
        throw input_error("expected four tab-separated fields, found " +
                          std::to_string(fields.size()));
    run.chrom = fields[0];
    run.value = fields[3];
    char* end = nullptr;
    std::strtod(run.value.c_str(), &end);
    if (!whole_number(fields[1], run.start) ||
        !whole_number(fields[2], run.end) || run.start >= run.end ||
        run.value.empty() || *end != '\0')
        throw input_error(
            "expected chrom, start, end (start < end) and a "
            "value");
    if (run.chrom == before.chrom ? run.start < before.end
                                  : done.count(run.chrom) != 0)
        throw input_error(
            "not sorted: a bedGraph that zelkscore wrote, or "
            "the shards' bedGraphs joined in order, is needed");
    return run;
}

}  // namespace

void bedgraph_to_bigwig(const scoring_settings& settings,
                        const std::string& bedgraph) {
    refuse_output_among_inputs(settings, bedgraph);
    scoring_setup setup = setup_scoring(settings);
    const std::map<std::string, std::uint64_t> sizes =
        chrom_sizes(*setup.blocks);
    std::ifstream in(bedgraph);
    const std::string where = "bedGraph '" + bedgraph + "'";
    if (!in)
        throw input_error("cannot read " + where + ": " + std::strerror(errno));
    const std::unique_ptr<run_writer> writer =
        open_bigwig_runs(settings.output);
    std::string line;
    std::uint64_t number = 0;
    value_run before;
    std::set<std::string> done;
    while (std::getline(in, line)) {
        ++number;
        value_run run;
        try {
            run = read_run(line, before, done);
        } catch (const input_error& e) {
            throw input_error(where + ", line " + std::to_string(number) +
                              ": " + e.what());
        }
        const auto size = sizes.find(run.chrom);
        if (size == sizes.end())
            throw input_error(where + ", line " + std::to_string(number) +
                              ": " + run.chrom +
                              " is not a reference chromosome of the "
                              "alignments");
        if (run.chrom != before.chrom && !before.chrom.empty())
            done.insert(before.chrom);
        writer->add({run.chrom, size->second}, run);
        before = run;
    }
    if (in.bad())
        throw input_error("cannot read " + where + ": " + std::strerror(errno));
    writer->finish();
}

}  // namespace runzelk
