// What the alignment readers hand to the scorer: runs of reference
// positions, each column already in the tree's leaf order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "runzelk/errors.h"
#include "alignment/genomic_region.h"

namespace runzelk {

// A stretch of consecutive reference positions on one chromosome. Columns
// where the reference holds a gap are not reference positions and are not
// here; every other column is, in order. One MAF block longer than
// reader_options::block_columns positions comes as several of these, with
// the same `ordinal`.
struct alignment_block {
    std::string chrom;        // reference chromosome: `chr10` for mm9.chr10
    std::uint64_t start = 0;  // 0-based reference position of column 0
    std::uint64_t line = 0;   // input line the block begins at (1-based)
    // Which input block this comes from, counted from 0 over every block
    // of the input (those outside a region included): the `a` blocks of a
    // MAF, the column ranges of block_columns of a FASTA.
    std::uint64_t ordinal = 0;
    std::uint32_t columns = 0;  // reference positions held
    // The reference sequence's whole length where the input says (a MAF
    // `s` line's source size, a FASTA record's letters), 0 where it does
    // not: bigWig headers need every chromosome's size.
    std::uint64_t chrom_size = 0;
    // states[c * leaf_count + j]: leaf j's state at column c, 0 A, 1 C,
    // 2 G, 3 T, 4 missing (absent species, gap, N, IUPAC codes, ...).
    std::vector<std::uint8_t> states;
};

// Two rows of one species in one block (cactus alignments hold them for
// duplicated regions): at each column the base its copies agree on, and
// missing where two copies hold different bases (copies without a base
// there take no part); or refused, the first kept, or the species
// missing in the whole block.
enum class duplicate_choice { agree, refuse, first, missing };

struct reader_options {
    // The reference species, as the alignment names it or as its leaf;
    // empty: each block's first row / the first record.
    std::string reference;
    // Alignment species name -> leaf name, from --map (see map_file.h).
    // A source is matched against these names first, then against the
    // leaves themselves.
    std::vector<std::pair<std::string, std::string>> map;
    duplicate_choice duplicates = duplicate_choice::agree;
    // Only the reference positions inside this region (--region).
    std::optional<genomic_region> region;
    // Most reference positions in one handed-out block.
    std::uint32_t block_columns = 65536;
    // Most bytes of alignment text held at once: one MAF line and one MAF
    // block's rows, or all the rows of an aligned FASTA. Larger input is
    // refused, not buffered.
    std::uint64_t text_limit = std::uint64_t{1} << 30;
};

class alignment_reader {
public:
    virtual ~alignment_reader() = default;
    // Fills `block` with the next stretch of reference positions; false at
    // the end of the input. Throws alignment_error.
    virtual bool next(alignment_block& block) = 0;
    // Alignment species that match no leaf, in the order first met.
    virtual const std::vector<std::string>& unmatched() const = 0;
    // The reference chromosomes met so far, in order, those outside the
    // region too.
    virtual const std::vector<std::string>& chromosomes() const = 0;
};

// Opens a MAF or aligned FASTA file, plain or gzip-compressed (told apart
// by content; "-" is standard input), for a tree with these leaf names.
// No block is handed out before the alignment has shown two species that
// are leaves of the tree (see shared_names_gate.h). Throws alignment_error
// (here too: an aligned FASTA is read whole when opened).
std::unique_ptr<alignment_reader> open_alignment(
    const std::string& path, const std::vector<std::string>& leaves,
    const reader_options& options);

}  // namespace runzelk
