/*
 * Scans a bgzip-compressed alignment into one entry per `a` block, writes the entries as a text
 * index stamped with the alignment's size and time, and reads such an index back. scan_blocks
 * pairs each line with the virtual offset taken before it and feeds both to index_builder, which
 * keeps its state between lines and throws on blocks that are unsorted or lack an s line. Writer
 * and reader meet in stamp_of, whose text goes into the header and is later compared with it, so
 * its format and the order of an entry's fields must stay the same on both sides.
 */
#include "seek/block_index.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_set>

#ifdef RUNZELK_HAVE_HTSLIB
#include <htslib/kstring.h>

#include "seek/htslib_calls.h"
#endif

#include "alignment/alignment_block.h"
#include "alignment/text_fields.h"
#include "runzelk/errors.h"
#include "tracks/output_target.h"

namespace runzelk {
namespace {

const char* const magic = "##zelkscore block index 1";

// The file's size and modification time, as the index records them.
std::string stamp_of(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        throw file_error(path + ": cannot read: " + std::strerror(errno));
    char time[64];
    // The nanoseconds are padded to nine digits so that they read as a decimal fraction: 12 s and
    // 5000 ns give 12.000005000.
    std::snprintf(time, sizeof time, "%lld.%09ld",
                  static_cast<long long>(st.st_mtim.tv_sec),
                  static_cast<long>(st.st_mtim.tv_nsec));
    return "##alignment_bytes " + std::to_string(st.st_size) +
           "\n##alignment_mtime " + time + "\n";
}

#ifdef RUNZELK_HAVE_HTSLIB

// The blocks as they are read, checked for the order scoring needs.
class index_builder {
public:
    explicit index_builder(const std::string& path) : path_(path) {}

    // Takes the lines in file order, since the line number is counted here and an `a` line's place
    // is held until its first s line completes the entry. Comment lines leave an open block open,
    // while a blank line or the next `a` line ends it.
    void line(std::int64_t offset, std::string_view text) {
        ++line_;
        text = trim_blanks(text);
        if (text.empty()) {
            ended();
            return;
        }
        if (text[0] == '#') return;
        const std::size_t blank = text.find_first_of(" \t");
        const std::string_view kind = text.substr(0, blank);
        if (kind == "a") {
            ended();
            pending_.at = {static_cast<std::uint64_t>(offset), line_};
            waiting_ = true;
        } else if (kind == "s" && waiting_) {
            // Clearing waiting_ makes the block's later s lines fall through unread: the index
            // records the first row alone.
            first_row(text);
            waiting_ = false;
        }
    }

    block_index finish() {
        // The last block may have no line after it, so the check for a missing s line is made once
        // more at the end of the input.
        ended();
        // A member is not moved implicitly on return. The builder has given its blocks away after
        // this and is not to be used again.
        return std::move(blocks_);
    }

private:
    [[noreturn]] void fail(std::uint64_t line, const std::string& what) const {
        throw input_error(path_ + ", line " + std::to_string(line) + ": " +
                          what);
    }

    void ended() {
        if (waiting_) fail(pending_.at.line, "block holds no s line");
    }

    // Fills in the entry begun by the `a` line, whose offset and line number are already in
    // pending_, and stores it once its order is checked.
    void first_row(std::string_view text) {
        std::string_view f[7];
        std::uint64_t start = 0, size = 0, src_size = 0;
        // The order of the last two tests matters with unsigned numbers: size > src_size is ruled
        // out first, so src_size - size cannot wrap around.
        if (split_rest(text, f, 7) != 7 || !parse_count(f[2], start) ||
            !parse_count(f[3], size) || !parse_count(f[5], src_size) ||
            f[4].size() != 1 || (f[4][0] != '+' && f[4][0] != '-') ||
            size > src_size || start > src_size - size)
            fail(line_, "not a sound s line");
        // A start on the - strand counts from the far end, so it is turned into the + strand start
        // that the order check compares. With src_size 1000, start 100 and size 50 it becomes 850,
        // and the row covers 850 to 899.
        if (f[4][0] == '-') start = src_size - start - size;
        pending_.source = std::string(f[1]);
        pending_.start = start;
        pending_.size = size;
        check_order();
        blocks_.push_back(pending_);
    }

    // Each source's blocks together, in order, none overlapping.
    void check_order() {
        if (blocks_.empty() || pending_.source != blocks_.back().source) {
            // A source counts as finished when another one follows it. For chr1, chr2, chr1 the
            // third block adds chr2 and then finds chr1 already in the set, so it is refused.
            if (!blocks_.empty()) finished_.insert(blocks_.back().source);
            if (finished_.count(pending_.source) != 0)
                fail(pending_.at.line,
                     "block returns to " + pending_.source +
                         " after blocks of other sources (blocks must be "
                         "sorted)");
            return;
        }
        const indexed_block& last = blocks_.back();
        // Blocks may touch but not overlap: after start 100 and size 50, a start of 150 passes and
        // 149 fails.
        if (pending_.start < last.start + last.size)
            fail(pending_.at.line, "block overlaps the one before it on " +
                                       pending_.source +
                                       " (blocks must be sorted)");
    }

    // A reference, so the path given to the constructor must outlive the builder.
    const std::string& path_;
    std::uint64_t line_ = 0;
    indexed_block pending_;
    bool waiting_ = false;  // an `a` line without its first s line yet
    block_index blocks_;
    std::unordered_set<std::string> finished_;
};

block_index scan_blocks(const std::string& path, unsigned threads) {
    const htslib_calls& hts = htslib();
    // Cleared first so that a failed open which sets no errno is told apart from a stale value;
    // such a failure is reported as ENOMEM.
    errno = 0;
    BGZF* file = hts.open(path.c_str(), "r");
    if (file == nullptr)
        throw file_error(path + ": cannot open: " +
                         std::strerror(errno != 0 ? errno : ENOMEM));
    kstring_t text = {0, 0, nullptr};
    // The BGZF handle and the line buffer are C resources without destructors, so both the normal
    // return and the catch block call this, once each.
    auto close = [&] {
        hts.close(file);
        ks_free(&text);
    };
    try {
        if (hts.compression(file) != 2)
            throw input_error(path +
                              ": not bgzip-compressed; only a bgzip file "
                              "(bgzip from Debian tabix) can be indexed");
        if (threads > 1) hts.mt(file, static_cast<int>(threads), 64);
        index_builder builder(path);
        for (;;) {
            // Must be read before getline, which moves past the line: a seek to this offset lands
            // on the line's first byte.
            const std::int64_t offset = bgzf_tell(file);
            const int got = hts.getline(file, '\n', &text);
            // bgzf_getline returns -1 at the end of the file and lower values for errors, so a
            // damaged file is not mistaken for a finished one.
            if (got == -1) break;
            if (got < 0) throw file_error(path + ": read error");
            builder.line(offset, std::string_view(text.s, text.l));
        }
        block_index blocks = builder.finish();
        close();
        return blocks;
    } catch (...) {
        close();
        throw;
    }
}

#endif

// A line of the index: source, start, size, offset, line.
indexed_block entry_of(std::string_view text, const std::string& where) {
    std::string_view f[5];
    indexed_block b;
    // Line numbers are counted from 1 when the index is built, so a 0 marks a line that the writer
    // did not produce.
    if (split_fields(text, f, 5) != 5 || !parse_count(f[1], b.start) ||
        !parse_count(f[2], b.size) || !parse_count(f[3], b.at.offset) ||
        !parse_count(f[4], b.at.line) || b.at.line == 0)
        throw input_error("index " + where +
                          ": not an index line (source, start, size, offset, "
                          "line); build the index again with zelkscore "
                          "--index");
    b.source = std::string(f[0]);
    return b;
}

}  // namespace

std::string index_path(const std::string& alignment) {
    return alignment + ".zi";
}

void write_block_index(const std::string& alignment, unsigned threads) {
#ifdef RUNZELK_HAVE_HTSLIB
    // Taken before the scan: if the alignment changes while it is being read, the index carries
    // the old stamp and is refused later instead of passing for current.
    const std::string stamp = stamp_of(alignment);
    // Scanned before the target is created, so an alignment that is refused never gets as far as
    // the output.
    const block_index blocks = scan_blocks(alignment, threads);
    output_target target(index_path(alignment));
    block_output out(target);
    out.append(std::string(magic) + "\n" + stamp);
    for (const indexed_block& b : blocks) {
        out.append(b.source + '\t' + std::to_string(b.start) + '\t' +
                   std::to_string(b.size) + '\t' + std::to_string(b.at.offset) +
                   '\t' + std::to_string(b.at.line) + '\n');
    }
    // What the buffer still holds has to reach the target before the commit.
    out.flush();
    target.commit();
#else
    (void)threads;
    throw input_error(
        "--index " + alignment +
        ": this zelkscore is built without htslib, which seeking needs; "
        "install it (Debian: apt-get install libhts-dev) and build again");
#endif
}

std::optional<block_index> read_block_index(const std::string& alignment) {
    const std::string path = index_path(alignment);
    struct stat st {};
    // An index that cannot be found is not an error: the caller gets nothing and can do without.
    // One that is found but does not match throws instead.
    if (!seeking_built_in() || alignment == "-" || stat(path.c_str(), &st) != 0)
        return std::nullopt;
    const std::string stamp = stamp_of(alignment);
    block_index blocks;
    try {
        line_source in(path, std::uint64_t{1} << 20);
        std::string_view line;
        std::string header;
        bool more = false;
        // Gathers the leading ## lines with their newlines put back, to compare them byte for byte
        // with what the writer would produce now.
        while ((more = in.next(line)) && line.substr(0, 2) == "##") {
            header.append(line);
            header += '\n';
        }
        if (header != std::string(magic) + "\n" + stamp)
            throw input_error(
                "index " + path + " is not the index of " + alignment +
                " as it is now (the file changed, or the index is of "
                "another version); build it again with zelkscore --index " +
                alignment);
        // The loop has already taken the first entry line in order to see that it is no header
        // line, so it is given back. If the input ended in the header there is nothing to give
        // back, and the result is an empty index.
        if (more) in.unread();
        while (in.next(line)) blocks.push_back(entry_of(line, in.where()));
    } catch (const alignment_error& e) {
        const std::string message = "index " + e.where() + ": " + e.what();
        if (e.unreadable()) throw file_error(message);
        throw input_error(message);
    }
    return blocks;
}

}  // namespace runzelk
