/*
 * Streams MAF text into pieces of reference positions, keeping one block's rows in memory between
 * calls. next() drains the current block through gather_columns() and fill_states(), and turns to
 * read_block() when nothing of it is left. Reading a block checks and stores its lines, then
 * settles them in a fixed order: flip to the reference's + strand, check the order against earlier
 * blocks, set the cursor. The last two steps use the flipped coordinates, so the flip has to come
 * first. rows_, text_ and row_of_ carry the block between these steps.
 */
#include "alignment/maf_reader.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "alignment/base_codes.h"
#include "alignment/block_order.h"
#include "alignment/text_fields.h"

namespace runzelk {
namespace {

// The line's first word, the kind of MAF line.
std::string_view first_word(std::string_view line) {
    // Both callers pass trimmed text that is not empty; a leading blank would make the word empty.
    std::size_t i = 0;
    while (i < line.size() && !isblank_byte(line[i])) ++i;
    return line.substr(0, i);
}

}  // namespace

maf_reader::maf_reader(std::unique_ptr<line_source> in,
                       const std::vector<std::string>& leaves,
                       const reader_options& options)
    : format_reader(std::move(in), leaves, options) {}

// Reports at the line the source is on now. Checks made once the block's lines have gone by pass
// a_line_ or a row's own line instead.
void maf_reader::fail(const std::string& what) const {
    fail(in_->line_number(), what);
}

// Hands out one piece per call and keeps its place in the block for the next. A count of 0 means
// that what was left of the block lies before the region, so the loop reads on. past_region_ is
// tested after the current block is used up, so the block that reaches the region's end is still
// handed out.
bool maf_reader::next(alignment_block& block) {
    for (;;) {
        if (position_ < to_ && column_ < width_) {
            // Taken before gather_columns() moves position_. Positions before from_ are stepped
            // over, not handed out: for a block from 100 and a region from 500, first is 100 and
            // the piece starts at 500.
            const std::uint64_t first = position_;
            const std::uint32_t count = gather_columns();
            if (count > 0) {
                block.start = std::max(first, from_);
                fill_states(block, count);
                return true;
            }
        }
        if (past_region_ || !read_block()) return false;
    }
}

bool maf_reader::read_block() {
    std::string_view line;
    for (;;) {  // to the next `a` line
        if (!in_->next(line)) return false;
        const std::string_view text = trim_blanks(line);
        if (text.empty() || text[0] == '#') continue;
        const std::string_view kind = first_word(text);
        if (kind == "a") break;
        if (kind == "track") continue;
        if (kind == "s" || kind == "e" || kind == "i" || kind == "q")
            fail(std::string(kind) +
                 " line outside a block (no a line before it)");
        fail("not a MAF line: it begins with " + quoted(kind) +
             (ordinal_ == 0 ? " (a FASTA file begins with '>')" : ""));
    }
    start_block();
    // A block ends at a blank line, at the next `a` line or at the end of the input;
    // finish_block() then runs in all three cases.
    while (in_->next(line))
        if (!block_line(line)) break;
    finish_block();
    return true;
}

// Clears the last block's marks through its own rows, so the cost follows the rows kept and not
// the number of leaves. This must come before rows_ is cleared, or stale row numbers would make a
// leaf's first row look like a duplicate.
void maf_reader::start_block() {
    for (const row& r : rows_)
        if (r.leaf >= 0) {
            row_of_[static_cast<std::size_t>(r.leaf)] = -1;
            doubled_[static_cast<std::size_t>(r.leaf)] = 0;
        }
    rows_.clear();
    copied_.clear();
    text_.clear();
    width_ = 0;
    reference_row_ = -1;
    a_line_ = in_->line_number();
    // Blocks are numbered from 0, while ordinal_ counts those begun: it is 1 while the first block
    // is being read, which check_order() relies on.
    block_ordinal_ = ordinal_++;
    column_ = 0;
    // Equal ends leave next() nothing to hand out until place_cursor() sets the real ones.
    position_ = to_ = 0;
}

// One line inside a block; false when the block ends before it.
bool maf_reader::block_line(std::string_view line) {
    const std::string_view text = trim_blanks(line);
    if (text.empty()) return false;
    if (text[0] == '#') return true;
    const std::string_view kind = first_word(text);
    if (kind == "a") {
        // The line opens the next block, so it goes back for read_block() to find; without this,
        // blocks with no blank line between them would lose their start.
        in_->unread();
        return false;
    }
    if (kind == "s")
        sequence_line(text);
    else if (kind == "e")
        empty_line(text);
    else if (kind == "i")
        info_line(text);
    else if (kind == "q")
        quality_line(text);
    else
        fail("not a MAF block line: it begins with " + quoted(kind));
    return true;
}

void maf_reader::sequence_line(std::string_view line) {
    std::string_view f[7];
    // The text field takes the rest of the line, blanks included, so a line with too many fields
    // gets past this test and is caught by bad_letter().
    if (split_rest(line, f, 7) != 7) sequence_fields(line);
    row r;
    r.line = in_->line_number();
    std::uint64_t& src_size = r.src_size;
    if (!parse_count(f[2], r.start))
        fail("s line: start " + quoted(f[2]) + " is not a count");
    if (!parse_count(f[3], r.size))
        fail("s line: size " + quoted(f[3]) + " is not a count");
    if (!parse_count(f[5], src_size))
        fail("s line: source size " + quoted(f[5]) + " is not a count");
    if (f[4].size() != 1 || (f[4][0] != '+' && f[4][0] != '-'))
        fail("s line: strand " + quoted(f[4]) + " is not + or -");
    r.strand = f[4][0];
    // Written without start + size, which could overflow 64 bits; the size is tested first so that
    // the subtraction cannot wrap. With a source size of 100 and a size of 10, start 90 passes and
    // 91 fails. Later sums of start and size depend on this check.
    if (r.size > src_size || r.start > src_size - r.size)
        fail("s line: start + size is past the source size " +
             std::to_string(src_size));
    check_text(line, f[6], r, f[1]);
    keep_row(r, f[1], f[6]);
}

// Scans the text once, counting bases and noting whether any letter was bad, and leaves finding
// the bad one to bad_letter(). The base count must equal the size field, because gather_columns()
// steps one reference position per base and has to arrive at start + size.
void maf_reader::check_text(std::string_view line, std::string_view text,
                            const row& r, std::string_view source) {
    std::uint64_t letters = 0;
    unsigned bad = 0;
    for (const char c : text) {  // no branch: most rows are sound
        const std::uint8_t code = base_code(c);
        letters += code < code_gap;
        bad |= code == code_bad;
    }
    // Tested before the width, so that a stray blank is reported as a wrong number of fields and
    // not as a wrong number of columns.
    if (bad != 0) bad_letter(line, text, source);
    if (width_ == 0) width_ = text.size();  // the block's first row
    if (text.size() != width_)
        fail("row " + quoted(source) + " has " + std::to_string(text.size()) +
             " columns of text, the block's first row " +
             std::to_string(width_));
    if (letters != r.size)
        fail("row " + quoted(source) + " holds " + std::to_string(letters) +
             " bases but its size field says " + std::to_string(r.size));
}

// The s line's fields are not 7; says how many.
void maf_reader::sequence_fields(std::string_view line) const {
    std::string_view f[1];
    fail("s line has " + std::to_string(split_fields(line, f, 0)) +
         " fields, not 7 (s, source, start, size, strand, source size, text)");
}

// The row's text holds something that is neither base nor gap.
void maf_reader::bad_letter(std::string_view line, std::string_view text,
                            std::string_view source) const {
    // Needs no bound: check_text() calls this after it has met a bad letter in the same text.
    std::size_t c = 0;
    while (base_code(text[c]) != code_bad) ++c;
    // A blank inside the text means that the line had more than 7 fields.
    if (isblank_byte(text[c])) sequence_fields(line);
    fail("row " + quoted(source) + ": column " + std::to_string(c + 1) +
         " holds " + quoted(text.substr(c, 1)) + ", not a base or a gap");
}

// Decides whether a row is stored and in what role. A row is kept if it belongs to a leaf or is
// the block's reference; the rest are dropped after their checks. The name is counted by find()
// even when the row is then dropped.
void maf_reader::keep_row(row r, std::string_view source,
                          std::string_view text) {
    const name_matcher::match found = names_.find(source);
    r.leaf = found.leaf;
    const std::size_t named = names_.reference_part(source, found);
    // With no reference named, the block's first s row is the reference; otherwise it is the first
    // row of the named species. Later rows of that species are ordinary rows.
    const bool reference =
        reference_row_ < 0 && (options_.reference.empty() || named > 0);
    if (reference) {
        chrom_ = names_.reference_chrom(source, found);
    }
    if (r.leaf >= 0) {
        const auto leaf = static_cast<std::size_t>(r.leaf);
        const int earlier = row_of_[leaf];
        if (earlier >= 0) {
            if (options_.duplicates == duplicate_choice::refuse)
                fail("a second row of species " +
                     quoted(source.substr(0, found.species)) +
                     " in this block (the first is on line " +
                     std::to_string(
                         rows_[static_cast<std::size_t>(earlier)].line) +
                     "); --duplicates agree (the default), first or "
                     "missing reads such blocks");
            if (options_.duplicates == duplicate_choice::agree) {
                // Listed once per leaf, however many copies it has, since fill_states() makes one
                // clean-up pass for each entry.
                if (std::find(copied_.begin(), copied_.end(), r.leaf) ==
                    copied_.end())
                    copied_.push_back(r.leaf);
                r.copy = true;
            } else {
                // The first row stays in rows_, but this mark makes fill_states() pass over it, so
                // the leaf remains missing in the whole block.
                if (options_.duplicates == duplicate_choice::missing)
                    doubled_[leaf] = 1;
                // A reference row can be its leaf's second row when two alignment names map to one
                // leaf and the other name comes first. It is still needed for its position and
                // gaps, but must not overwrite the first row's states.
                if (!reference) return;
                r.leaf = -1;  // kept for its coordinates only
            }
        }
    }
    if (r.leaf < 0 && !reference) return;
    // Counts stored text alone, so dropped rows do not use up the limit.
    if (text_.size() + text.size() > options_.text_limit)
        fail("block holds more than " + std::to_string(options_.text_limit) +
             " bytes of text");
    r.offset = text_.size();
    r.reference = reference;
    text_.append(text);
    if (reference) reference_row_ = static_cast<int>(rows_.size());
    // Copies leave row_of_ pointing at the leaf's first row, which is the one the duplicate
    // message names. The index is taken before the push, so it is the new row's own.
    if (r.leaf >= 0 && !r.copy)
        row_of_[static_cast<std::size_t>(r.leaf)] =
            static_cast<int>(rows_.size());
    rows_.push_back(r);
}

// The line is checked and nothing of it is kept: a species with no s row in the block stays at
// code_missing.
void maf_reader::empty_line(std::string_view line) {
    std::string_view f[7];
    const std::size_t n = split_fields(line, f, 7);
    if (n != 7)
        fail("e line has " + std::to_string(n) +
             " fields, not 7 (e, source, start, size, strand, source size, "
             "status)");
    std::uint64_t value = 0;
    for (int k : {2, 3, 5})
        if (!parse_count(f[k], value))
            fail("e line: " + quoted(f[k]) + " is not a count");
    if (f[4].size() != 1 || (f[4][0] != '+' && f[4][0] != '-'))
        fail("e line: strand " + quoted(f[4]) + " is not + or -");
    if (f[6].size() != 1 ||
        std::string_view("CIMnT").find(f[6][0]) == std::string_view::npos)
        fail("e line: status " + quoted(f[6]) + " is not one of C I M n T");
}

// Checked for its form alone; the values are not stored.
void maf_reader::info_line(std::string_view line) {
    std::string_view f[6];
    const std::size_t n = split_fields(line, f, 6);
    if (n != 6)
        fail("i line has " + std::to_string(n) +
             " fields, not 6 (i, source, left status, left count, right "
             "status, right count)");
    std::uint64_t value = 0;
    for (int k : {2, 4})
        if (f[k].size() != 1 ||
            std::string_view("CINnMT").find(f[k][0]) == std::string_view::npos)
            fail("i line: status " + quoted(f[k]) +
                 " is not one of C I N n M T");
    for (int k : {3, 5})
        if (!parse_count(f[k], value))
            fail("i line: " + quoted(f[k]) + " is not a count");
}

void maf_reader::quality_line(std::string_view line) {
    std::string_view f[3];
    const std::size_t n = split_fields(line, f, 3);
    if (n != 3)
        fail("q line has " + std::to_string(n) +
             " fields, not 3 (q, source, qualities)");
    // The width comes from the s rows read so far, so a q line has to follow one. The qualities
    // themselves are not kept.
    if (f[2].size() != width_)
        fail("q line has " + std::to_string(f[2].size()) +
             " columns, the block's rows " + std::to_string(width_));
}

// Runs once the block's lines are read, so errors name a_line_ and not the line the source has
// moved on to.
void maf_reader::finish_block() {
    if (reference_row_ < 0) {
        // With no reference named, any s row would have become the reference, so its absence means
        // that there was none.
        if (options_.reference.empty()) fail(a_line_, "block holds no s line");
        // Tells a name that is unknown from a species that is merely absent here. lookup() is used
        // because find() would count the option's name as one seen in the alignment.
        if (!reference_seen_ && names_.lookup(options_.reference).leaf < 0)
            fail(a_line_, "reference " + quoted(options_.reference) +
                              " is neither a leaf of the tree nor a species "
                              "of the alignment (no block so far has a row "
                              "of it)");
        fail(a_line_,
             "block has no row of the reference " + quoted(options_.reference));
    }
    reference_seen_ = true;
    if (rows_[static_cast<std::size_t>(reference_row_)].strand == '-')
        reverse_complement();
    check_order();
    place_cursor();
}

// A block whose reference row is on the - strand, as hal2maf writes them,
// turned into the same block on the reference's + strand: every row
// reverse-complemented, the reference's start counted from the other end.
void maf_reader::reverse_complement() {
    // The table starts as the identity, so gaps and letters without a pair stay as they are, and
    // case is kept.
    static constexpr auto complement = [] {
        std::array<char, 256> table{};
        for (int c = 0; c < 256; ++c) table[c] = static_cast<char>(c);
        const char* pairs[] = {"AT", "TA", "CG", "GC", "at", "ta", "cg", "gc"};
        for (const char* p : pairs)
            table[static_cast<unsigned char>(p[0])] = p[1];
        return table;
    }();
    for (row& r : rows_) {
        // Stored rows share one width, so each can be reversed in place within text_.
        char* text = text_.data() + r.offset;
        std::reverse(text, text + width_);
        for (std::size_t c = 0; c < width_; ++c)
            text[c] = complement[static_cast<unsigned char>(text[c])];
        // Start 100 and size 50 in a source of 1000 become 850, the same bases counted from the
        // other end. The range check in sequence_line() keeps this from going below 0.
        r.start = r.src_size - r.start - r.size;
        r.strand = r.strand == '-' ? '+' : '-';
    }
}

// Blocks come sorted by reference position: each chromosome's together,
// none overlapping the one before it. Its source size does not change.
void maf_reader::check_order() {
    const row& ref = rows_[static_cast<std::size_t>(reference_row_)];
    const std::uint64_t end = ref.start + ref.size;
    if (ordinal_ == 1 ||
        chrom_ != last_chrom_) {  // the first block, or a new chromosome
        if (!last_chrom_.empty())
            finished_.insert(std::hash<std::string>{}(last_chrom_));
        // Looked up after the chromosome just left has been added, and before chromosomes_ grows,
        // so that a returning name is not listed twice.
        const bool returns =
            finished_.count(std::hash<std::string>{}(chrom_)) != 0;
        // The new block's values are stored before disorder() is called, so if that call returns,
        // later blocks are compared with this one.
        last_chrom_ = chrom_;
        if (!returns) chromosomes_.push_back(chrom_);
        last_start_ = ref.start;
        last_end_ = end;
        last_size_ = ref.src_size;
        last_line_ = ref.line;
        if (returns)
            disorder(alignment_error(in_->where(a_line_),
                                     chromosome_returns_message(chrom_)));
        return;
    }
    if (ref.src_size != last_size_)
        fail(ref.line, "reference " + chrom_ + " has source size " +
                           std::to_string(ref.src_size) + " here, " +
                           std::to_string(last_size_) + " on line " +
                           std::to_string(last_line_));
    // Ends are exclusive: after a block of 100 to 200, one starting at 200 is in order and one at
    // 199 is not.
    if (ref.start < last_end_)
        disorder(alignment_error(in_->where(a_line_),
                                 block_before_message(chrom_, ref.start, end,
                                                      last_start_, last_end_)));
    // Keeps the furthest end met. If 150 to 180 follows 100 to 200, the end stays 200, and a block
    // at 190 still counts as overlapping.
    if (end > last_end_) {
        last_start_ = ref.start;
        last_end_ = end;
    }
}

void maf_reader::place_cursor() {
    const row& ref = rows_[static_cast<std::size_t>(reference_row_)];
    column_ = 0;
    position_ = from_ = ref.start;
    to_ = ref.start + ref.size;
    if (!options_.region) return;
    // The blocks are sorted: past the region's end, or past its
    // chromosome, no later block can reach into it.
    const genomic_region& region = *options_.region;
    if (region.chrom != chrom_) {
        // position_ is never below 0, so this leaves nothing to hand out, and next() reads on or
        // stops.
        to_ = 0;
        past_region_ = in_region_chrom_;
        return;
    }
    in_region_chrom_ = true;
    // from_ may pass to_ when the block misses the region: a block of 100 to 200 and a region from
    // 500 give 500 and 200, and no columns are gathered.
    from_ = std::max(from_, region.start);
    to_ = std::min(to_, region.end);
    // A block ending exactly at the region's end also stops the reading, as a later one can start
    // no earlier than that.
    past_region_ = ref.start + ref.size >= region.end;
}

// The text columns of the next piece: reference positions from from_ on,
// at most block_columns of them.
std::uint32_t maf_reader::gather_columns() {
    // Walks the reference row from the saved column_ and position_, which stay put between pieces.
    // Columns where the reference has a gap are passed over, so insertions in other rows are not
    // handed out.
    columns_.clear();
    const char* ref =
        text_.data() + rows_[static_cast<std::size_t>(reference_row_)].offset;
    while (column_ < width_ && position_ < to_ &&
           columns_.size() < options_.block_columns) {
        if (base_code(ref[column_]) != code_gap) {
            // Positions before the region move the walk on but do not count towards block_columns.
            if (position_ >= from_)
                columns_.push_back(static_cast<std::uint32_t>(column_));
            ++position_;
        }
        ++column_;
    }
    return static_cast<std::uint32_t>(columns_.size());
}

void maf_reader::fill_states(alignment_block& block,
                             std::uint32_t count) const {
    const std::size_t leaf_count = row_of_.size();
    block.chrom = chrom_;
    block.chrom_size = rows_[static_cast<std::size_t>(reference_row_)].src_size;
    block.line = a_line_;
    block.ordinal = block_ordinal_;
    block.columns = count;
    // States lie column by column, one byte per leaf: with 3 leaves, leaf 1 of column 2 is at 2 *
    // 3 + 1 = 7. Filling with code_missing first covers leaves that have no usable row. The count
    // is widened so that the product is not taken in 32 bits.
    block.states.assign(std::size_t{count} * leaf_count, code_missing);
    // Rows into columns a tile of columns at a time, so that the tile's
    // states stay in the first-level cache while every row is written.
    constexpr std::uint32_t tile = 64;
    for (std::uint32_t from = 0; from < count; from += tile) {
        const std::uint32_t to = std::min(count, from + tile);
        for (const row& r : rows_) {
            // Passes over a reference that is no leaf, and leaves whose duplicates make them
            // missing.
            if (r.leaf < 0 || doubled_[static_cast<std::size_t>(r.leaf)] != 0)
                continue;
            const char* text = text_.data() + r.offset;
            std::uint8_t* out = block.states.data() + r.leaf;
            // A leaf's first row comes before its copies in rows_, so its states are already
            // written when a copy is merged into them.
            if (r.copy) {
                for (std::uint32_t k = from; k < to; ++k)
                    out[k * leaf_count] = agreed(out[k * leaf_count],
                                                 base_state(text[columns_[k]]));
                continue;
            }
            for (std::uint32_t k = from; k < to; ++k)
                out[k * leaf_count] = base_state(text[columns_[k]]);
        }
    }
    // Done after all rows, so that agreed() still sees state_disagree while further copies are
    // merged.
    for (const int leaf : copied_)  // disagreements are missing
        for (std::uint32_t k = 0; k < count; ++k) {
            std::uint8_t& state = block.states[std::size_t{k} * leaf_count +
                                               static_cast<std::size_t>(leaf)];
            if (state == state_disagree) state = code_missing;
        }
}

}  // namespace runzelk
