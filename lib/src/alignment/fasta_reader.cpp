/*
 * Reads an aligned FASTA input whole in the constructor, then hands it out as blocks of scorer
 * states on each call of next(). The header and sequence handlers share current_, and the rows
 * they fill stay in rows_, which row_of_ and reference_row_ index. Once the last record is closed,
 * finish() settles the range of reference positions to serve. From then on column_ and position_
 * move forward together, gather_columns() picks the alignment columns that hold reference letters,
 * and fill_states() turns those columns into states for the leaves.
 */
#include "alignment/fasta_reader.h"

#include <algorithm>
#include <utility>

#include "alignment/base_codes.h"
#include "alignment/text_fields.h"

namespace runzelk {
fasta_reader::fasta_reader(std::unique_ptr<line_source> in,
                           const std::vector<std::string>& leaves,
                           const reader_options& options)
    : format_reader(std::move(in), leaves, options) {
    read_all();
    finish();
}

// A header closes the record before it, and the end of the input closes the last one. The closing
// must come before start_record(), which replaces current_ and reserves the new row from the width
// the first record set.
void fasta_reader::read_all() {
    std::string_view line;
    while (in_->next(line)) {
        const std::string_view text = trim_blanks(line);
        if (text.empty()) continue;
        if (text[0] == '>') {
            end_record();
            start_record(text);
        } else if (records_ == 0) {
            fail(in_->line_number(), "sequence before the first '>' header");
        } else {
            sequence_line(text);
        }
    }
    end_record();
}

void fasta_reader::start_record(std::string_view header) {
    std::string_view name[1];
    if (split_fields(header.substr(1), name, 1) == 0)
        fail(in_->line_number(), "a '>' header without a name");
    record r;
    r.name = std::string(name[0]);
    r.line = in_->line_number();
    const name_matcher::match found = names_.find(r.name);
    r.leaf = found.leaf;
    // The first record that qualifies becomes the reference and later ones are not considered. It
    // need not be a tree leaf: a reference without a leaf still gets a row, because its gaps
    // decide which columns are handed out.
    r.reference =
        reference_row_ < 0 &&
        (options_.reference.empty() ? records_ == 0
                                    : names_.reference_part(r.name, found) > 0);
    if (r.leaf >= 0) {
        const auto leaf = static_cast<std::size_t>(r.leaf);
        if (row_of_[leaf] >= 0) {
            if (options_.duplicates == duplicate_choice::refuse)
                fail(r.line,
                     "record " + quoted(r.name) + " is a second of species " +
                         quoted(names_.seen()[leaf]) + " (the first is " +
                         quoted(kept_names_[static_cast<std::size_t>(
                             row_of_[leaf])]) +
                         "); --duplicates agree (the default), first or "
                         "missing reads such alignments");
            if (options_.duplicates == duplicate_choice::agree)
                r.merge_row = row_of_[leaf];
            if (options_.duplicates == duplicate_choice::missing)
                doubled_[leaf] = 1;
            // The leaf stays tied to its first record, so this one is kept only if it is the
            // reference. Under agree its letters go into the first record's row through merge_row,
            // under missing the leaf is marked doubled, and otherwise they are just checked and
            // counted.
            r.leaf = -1;
        }
    }
    r.kept = r.leaf >= 0 || r.reference;
    if (r.kept) {
        // The index is taken before the row is appended below. A record that is both leaf and
        // reference has one row under both indexes.
        if (r.leaf >= 0)
            row_of_[static_cast<std::size_t>(r.leaf)] =
                static_cast<int>(rows_.size());
        if (r.reference) {
            reference_row_ = static_cast<int>(rows_.size());
            chrom_ = r.name;
            reference_line_ = r.line;
        }
        rows_.emplace_back();
        if (records_ > 0) rows_.back().reserve(width_);
        kept_names_.push_back(r.name);
    }
    // Counted last, since the tests above need the number of records before this one: 0 means that
    // this is the first and that no width is known yet.
    if (records_++ == 0) first_name_ = r.name;
    current_ = std::move(r);
}

void fasta_reader::sequence_line(std::string_view line) {
    record& r = current_;
    // A kept record that merges into no other and stays within the limit
    // (most lines): the codes written straight into its row.
    if (r.kept && r.merge_row < 0 &&
        held_ + line.size() <= options_.text_limit) {
        // The limit test above counts blanks too, so a line near the limit takes the slower path,
        // which counts stored codes alone. With a limit of 1000 and 990 held, a line of 12 bytes
        // with 3 blanks goes that way and is accepted at 999.
        std::vector<std::uint8_t>& row = rows_.back();
        const std::size_t start = row.size();
        row.resize(start + line.size());
        std::uint8_t* out = row.data() + start;
        std::size_t n = 0;
        for (std::size_t c = 0; c < line.size(); ++c) {
            const std::uint8_t code = base_code(line[c]);
            if (code == code_bad) {
                // Blanks have no code of their own and come out as code_bad, so this test costs
                // nothing for ordinary letters. The row was sized for the whole line and is cut
                // back to n afterwards.
                if (isblank_byte(line[c])) continue;
                bad_letter(line, c);
            }
            out[n++] = code;
        }
        row.resize(start + n);
        r.length += n;
        held_ += n;
        return;
    }
    std::vector<std::uint8_t>* row = r.kept ? &rows_.back() : nullptr;
    for (std::size_t c = 0; c < line.size(); ++c) {
        if (isblank_byte(line[c])) continue;
        const std::uint8_t code = base_code(line[c]);
        if (code == code_bad) bad_letter(line, c);
        // The length before this letter is its column, so the merge must precede the increment. A
        // reference that is also a later copy of its species both merges here and is stored in its
        // own row below.
        if (r.merge_row >= 0) merge(r.merge_row, r.length, code);
        ++r.length;
        if (row == nullptr) continue;
        if (++held_ > options_.text_limit)
            fail(in_->line_number(),
                 "the kept records hold more than " +
                     std::to_string(options_.text_limit) +
                     " bytes; an alignment this large reads better as MAF");
        row->push_back(code);
    }
}

void fasta_reader::bad_letter(std::string_view line, std::size_t c) const {
    fail(in_->line_number(), "record " + quoted(current_.name) + ": column " +
                                 std::to_string(c + 1) + " of the line holds " +
                                 quoted(line.substr(c, 1)) +
                                 ", not a base or a gap");
}

// One column of a copy of a species into the species' row.
void fasta_reader::merge(int into, std::uint64_t column, std::uint8_t code) {
    std::vector<std::uint8_t>& row = rows_[static_cast<std::size_t>(into)];
    if (column >= row.size()) return;  // refused at the record's end
    std::uint8_t& so_far = row[column];
    // The reference's gaps say which columns are reference positions.
    if (so_far == code_gap && into == reference_row_) return;
    // With A in the row, a copy's N or gap leaves A, while a copy's C turns it into
    // state_disagree, and a further A does not bring it back. A gap in a row other than the
    // reference's takes the copy's base.
    so_far = agreed(so_far, code);
}

void fasta_reader::end_record() {
    if (records_ == 0) return;
    const record& r = current_;
    if (records_ == 1) {
        // The first record sets the width that later records must match.
        width_ = r.length;
        return;
    }
    if (r.length != width_)
        fail(r.line,
             "record " + quoted(r.name) + " has " + std::to_string(r.length) +
                 " columns, but the first record " + quoted(first_name_) +
                 " has " + std::to_string(width_));
}

void fasta_reader::finish() {
    if (records_ == 0) throw alignment_error(in_->name(), "no FASTA records");
    if (reference_row_ < 0)
        throw alignment_error(in_->name(), "no record of the reference " +
                                               quoted(options_.reference));
    const std::vector<std::uint8_t>& ref =
        rows_[static_cast<std::size_t>(reference_row_)];
    // N and the other letters without a state count as positions; gaps do not.
    ref_letters_ = static_cast<std::uint64_t>(std::count_if(
        ref.begin(), ref.end(), [](std::uint8_t c) { return c != code_gap; }));
    from_ = 0;
    to_ = width_;  // at most this many positions
    chromosomes_ = {chrom_};
    if (!options_.region) return;
    if (options_.region->chrom != chrom_) {
        // An empty range makes next() return false at once, although the whole input has been read
        // and checked by now.
        to_ = 0;
        return;
    }
    from_ = options_.region->start;
    to_ = std::min(to_, options_.region->end);
}

bool fasta_reader::next(alignment_block& block) {
    // Ranges are cut at fixed multiples of block_columns, not from the region's start. With
    // block_columns 1000 and a region of 2500 to 4200, ranges 0 and 1 yield nothing and are passed
    // over, then blocks start at 2500, 3000 and 4000.
    while (column_ < width_ && position_ < to_) {
        const std::uint64_t range = position_ / options_.block_columns;
        ranges_ = range + 1;
        const std::uint64_t first = gather_columns(range);
        if (columns_.empty()) continue;
        block.chrom = chrom_;
        block.chrom_size = ref_letters_;
        block.start = first;
        block.line = reference_line_;
        block.ordinal = range;
        fill_states(block);
        return true;
    }
    return false;
}

// The columns of the reference positions of this range, inside the
// region; returns the first one's position.
std::uint64_t fasta_reader::gather_columns(std::uint64_t range) {
    const std::uint8_t* ref =
        rows_[static_cast<std::size_t>(reference_row_)].data();
    const std::uint64_t stop =
        std::min(to_, (range + 1) * options_.block_columns);
    columns_.clear();
    std::uint64_t first = 0;
    for (; column_ < width_ && position_ < stop; ++column_) {
        // Columns where the reference has a gap are dropped for all species. A reference of A-CG
        // yields columns 0, 2 and 3 as positions 0, 1 and 2.
        if (ref[column_] == code_gap) continue;
        if (position_ >= from_) {
            if (columns_.empty()) first = position_;
            columns_.push_back(column_);
        }
        // Positions before the region are counted too, or later columns would get the wrong
        // coordinates.
        ++position_;
    }
    return first;
}

// Row by row within tiles of columns, so that a tile's states stay in the
// first-level cache while every row writes into it.
void fasta_reader::fill_states(alignment_block& block) const {
    constexpr std::size_t tile = 64;
    const std::size_t leaf_count = row_of_.size();
    const std::size_t columns = columns_.size();
    block.columns = static_cast<std::uint32_t>(columns);
    // Leaves without a row, or doubled ones, are skipped below and keep this value.
    block.states.assign(columns * leaf_count, code_missing);
    for (std::size_t first = 0; first < columns; first += tile) {
        const std::size_t last = std::min(columns, first + tile);
        for (std::size_t j = 0; j < leaf_count; ++j) {
            if (row_of_[j] < 0 || doubled_[j] != 0) continue;
            const std::uint8_t* row =
                rows_[static_cast<std::size_t>(row_of_[j])].data();
            // The states of one column lie side by side, leaf by leaf: with 3 leaves, leaf 1 at
            // column 2 is at index 7. The minimum below turns gaps (5) and disagreements (6) into
            // code_missing (4).
            std::uint8_t* to = block.states.data() + j;
            for (std::size_t k = first; k < last; ++k)
                to[k * leaf_count] = std::min(row[columns_[k]], code_missing);
        }
    }
}

}  // namespace runzelk
