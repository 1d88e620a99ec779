/*
 * Joins the alignment files into one stream of blocks and refuses blocks whose reference positions
 * go back. next() takes a block from the current reader, opening files one at a time as they are
 * reached, then checks it against the last block's span and the chromosomes already left. Names
 * are gathered from each reader when its file ends, so unmatched() and chromosomes() are complete
 * only once the stream has been read through.
 */
#include "scoring/block_stream.h"

#include <algorithm>

#include "alignment/block_order.h"

namespace runzelk {

namespace {

std::string filename(const std::string& path) {
    return path == "-" ? "standard input" : "'" + path + "'";
}

}  // namespace

block_stream::block_stream(std::vector<std::string> paths, reader_opener open)
    : paths_(std::move(paths)), open_(std::move(open)) {}

std::string block_stream::where() const {
    return "alignment " + filename(paths_[file_]) + ", line " +
           std::to_string(line_);
}

bool block_stream::next(alignment_block& block) {
    while (next_of_reader(block)) {
        // Set before the check, so that an error names this block's line.
        line_ = block.line;
        check_order(block);
        // Blocks without columns are checked for order but not handed out.
        if (block.columns > 0) return true;
    }
    return false;
}

void throw_input_error(const alignment_error& e) {
    const std::string message = e.where() + ": " + e.what();
    if (e.unreadable()) throw file_error(message);
    throw input_error(message);
}

bool block_stream::next_of_reader(alignment_block& block) {
    while (file_ < paths_.size()) {
        try {
            if (!reader_) reader_ = open_(paths_[file_]);
            if (reader_->next(block)) return true;
        } catch (const alignment_error& e) {
            throw_input_error(e);
        }
        // Must come before the reset, as the names are held by the reader.
        collect_names();
        reader_.reset();
        // file_ stays on the last file, so where() and path() still have a valid index after the
        // end.
        if (file_ + 1 == paths_.size()) return false;
        ++file_;
    }
    return false;
}

namespace {

void add_new(std::vector<std::string>& to,
             const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (std::find(to.begin(), to.end(), name) == to.end())
            to.push_back(name);
}

}  // namespace

void block_stream::collect_names() {
    if (!reader_) return;
    add_new(unmatched_, reader_->unmatched());
    add_new(chromosomes_, reader_->chromosomes());
}

void block_stream::check_order(const alignment_block& block) {
    if (block.chrom != chrom_) {
        if (finished_.count(block.chrom) != 0)
            throw input_error(where() + ": " +
                              chromosome_returns_message(block.chrom));
        if (!chrom_.empty()) finished_.insert(chrom_);
        chrom_ = block.chrom;
        // Positions begin anew on each chromosome.
        start_ = end_ = 0;
    }
    const std::uint64_t end = block.start + block.columns;
    if (block.start < end_)
        throw input_error(
            where() + ": " +
            block_before_message(block.chrom, block.start, end, start_, end_));
    // A reader's pieces of one block follow each other.
    if (block.start != end_) start_ = block.start;
    // Adjoining blocks grow one span: 100-200 followed by 200-250 leaves 100-250, and a block
    // starting at 240 is then refused with that whole span in the message.
    end_ = end;
}

}  // namespace runzelk
