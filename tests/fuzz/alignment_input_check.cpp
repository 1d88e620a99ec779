/*
 * Writes the input bytes to an in-memory file and reads it twice through its /proc path with the
 * same options. The first pass takes it block by block and holds each block to block_rules, which
 * remembers where earlier blocks ended; the second is check_alignment's. Both must agree on
 * whether the file is refused and, if it is not, on the number of columns. A broken rule aborts,
 * which a fuzzer sees as a crash.
 */
#include "alignment_input_check.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "alignment/alignment_block.h"
#include "alignment/alignment_check.h"

namespace runzelk::fuzz {
namespace {

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "alignment check: %s\n", what.c_str());
    std::abort();
}

const std::vector<std::string> leaves = {"hg",      "mm",     "rn",     "hg16",
                                         "panTro1", "baboon", "mm4",    "rn3",
                                         "ref",     "other",  "GCA_1.2"};

// The input's first byte picks the options, so that the fuzzer reaches them
// all.
reader_options options_for(const std::uint8_t* data, std::size_t size) {
    reader_options options;
    // The byte stays part of the file as well. For example 54 gives blocks of up to 54 % 4 + 1 = 3
    // columns, duplicate choice 13 % 4 = 1, the reference and the region; an empty input counts as
    // 0.
    const unsigned pick = size == 0 ? 0 : data[0];
    options.block_columns = 1 + pick % 4;
    options.duplicates = static_cast<duplicate_choice>((pick / 4) % 4);
    if ((pick / 16) % 2 == 1) options.reference = "hg";
    if ((pick / 32) % 2 == 1) options.region = genomic_region{"chr1", 2, 9};
    options.text_limit = 1 << 16;
    return options;
}

// What every handed-out block must be.
struct block_rules {
    std::unordered_map<std::string, std::uint64_t> chrom_end;
    std::uint64_t ordinal = 0;
    std::uint64_t columns = 0;

    void check(const alignment_block& block, const reader_options& options) {
        if (block.columns == 0 || block.columns > options.block_columns)
            broken("a block of " + std::to_string(block.columns) + " columns");
        if (block.states.size() != std::size_t{block.columns} * leaves.size())
            broken("states do not fill the block");
        for (const std::uint8_t s : block.states)
            if (s > 4) broken("a state above 4");
        // Equal ordinals pass; only a step back breaks the rule.
        if (block.ordinal < ordinal) broken("ordinals going back");
        ordinal = block.ordinal;
        // emplace leaves an existing entry alone, so a chromosome's first block may start
        // anywhere. A block of 3 columns at 5 stores the end 8, and the next one there may start
        // at 8 but not at 7.
        auto [it, fresh] = chrom_end.emplace(block.chrom, 0);
        if (!fresh && block.start < it->second)
            broken("blocks overlapping on " + block.chrom);
        it->second = block.start + block.columns;
        if (options.region && (block.chrom != options.region->chrom ||
                               block.start < options.region->start ||
                               it->second > options.region->end))
            broken("a block outside the region");
        columns += block.columns;
    }
};

// After a refusal the count covers only the blocks handed out before it, so the caller compares
// counts only when refused is false.
std::uint64_t read_all(const std::string& path, const reader_options& options,
                       bool& refused) {
    block_rules rules;
    refused = false;
    try {
        auto reader = open_alignment(path, leaves, options);
        alignment_block block;
        while (reader->next(block)) rules.check(block, options);
    } catch (const alignment_error& error) {
        if (error.where().empty() || std::string(error.what()).empty())
            broken("a refusal that says nothing");
        refused = true;
    }
    return rules.columns;
}

}  // namespace

void check_alignment_input(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("alignment", 0);
    if (fd < 0) broken("no memory file");
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote <= 0) broken("cannot write the memory file");
        done += static_cast<std::size_t>(wrote);
    }
    // Opening this path starts at offset 0, although fd itself stands at the end after the writes.
    // The path names the descriptor, so fd stays open until both passes are done.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const reader_options options = options_for(data, size);
    bool refused = false;
    const std::uint64_t columns = read_all(path, options, refused);
    const alignment_summary summary = check_alignment(path, leaves, options);
    // Equal values mean disagreement: both true is a refusal by the reader alone, both false a
    // problem only the check found.
    if (refused == summary.problem.empty())
        broken("--check and the reader disagree on refusing");
    if (!refused && summary.positions != columns)
        broken("--check counts other columns");
    close(fd);
}

}  // namespace runzelk::fuzz
