/*
 * Splits a byte stream into lines inside one growing buffer and hands them out as views into it,
 * without copying. next() looks for a line end and calls fill() when the buffered bytes hold none;
 * fill() gets its bytes from read_some(), which hides whether zlib or htslib supplies them. The
 * three share begin_, the start of the unfinished line, scan_, up to which no line end was found,
 * and end_, the end of the bytes read. A constructor opens either file_ or bgzf_, and the other
 * stays null.
 */
#include "alignment/line_source.h"

#include <zlib.h>
#ifdef RUNZELK_HAVE_HTSLIB
#include "seek/htslib_calls.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "alignment/alignment_block.h"

namespace runzelk {
namespace {

constexpr std::size_t first_buffer = std::size_t{1} << 20;
constexpr unsigned read_chunk = 1u << 20;

// zlib's message without the path it puts first ("PATH: what").
std::string zlib_message(const char* message, const std::string& path) {
    // For the path aln.fa.gz, "aln.fa.gz: incorrect data check" becomes "incorrect data check"; a
    // message without that prefix is returned whole.
    const std::string text = message;
    const std::string prefix = path + ": ";
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

// Opens the file; `gz_path` becomes the path zlib names it by.
gzFile open_input(const std::string& path, const std::string& name,
                  std::string& gz_path) {
    gzFile file = nullptr;
    gz_path = path;
    if (path == "-") {
        // gzclose() closes the descriptor it was given, so zlib gets a duplicate and the process
        // keeps its standard input. The name set next is the one zlib makes up for a descriptor,
        // which zlib_message() has to match.
        const int fd = dup(STDIN_FILENO);
        gz_path = "<fd:" + std::to_string(fd) + ">";
        if (fd >= 0) file = gzdopen(fd, "rb");
        if (fd >= 0 && file == nullptr) close(fd);
    } else {
        file = gzopen(path.c_str(), "rb");
    }
    if (file == nullptr) {
        const int error = errno;
        throw alignment_error(
            name,
            std::string("cannot open: ") +
                (error != 0 ? std::strerror(error) : "out of memory"),
            true);
    }
    // zlib takes a new buffer size only before the first read.
    gzbuffer(file, 1u << 17);
    return file;
}

}  // namespace

line_source::line_source(const std::string& path, std::uint64_t limit)
    : name_(path == "-" ? "standard input" : path), limit_(limit) {
    // gzopen() can fail for lack of memory without setting errno, so an older value left there
    // would be reported as the cause.
    errno = 0;
    file_ = open_input(path, name_, gz_path_);
    buffer_.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(first_buffer, limit + 1)));
}

bool seeking_built_in() {
#ifdef RUNZELK_HAVE_HTSLIB
    return true;
#else
    return false;
#endif
}

line_source::line_source(const std::string& path, std::uint64_t limit,
                         const seek_point& from)
    : name_(path), limit_(limit), line_number_(from.line - 1) {
#ifdef RUNZELK_HAVE_HTSLIB
    const htslib_calls& hts = htslib();
    errno = 0;
    BGZF* file = hts.open(path.c_str(), "r");
    if (file == nullptr)
        throw alignment_error(name_,
                              std::string("cannot open: ") +
                                  std::strerror(errno != 0 ? errno : ENOMEM),
                              true);
    std::string problem;
    if (hts.compression(file) != 2)
        problem = "not bgzip-compressed, cannot seek";
    else if (hts.seek(file, static_cast<std::int64_t>(from.offset), SEEK_SET) <
             0)
        problem = "cannot seek to offset " + std::to_string(from.offset) +
                  " (is the index older than the file?)";
    if (!problem.empty()) {
        // The destructor does not run when a constructor throws, so the handle must be closed
        // here. It goes into bgzf_ only after both checks have passed.
        hts.close(file);
        throw alignment_error(where(from.line), problem);
    }
    bgzf_ = file;
    first_block_ = from.offset >> 16;
    buffer_.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(first_buffer, limit + 1)));
#else
    (void)from;
    throw alignment_error(name_,
                          "this zelkscore is built without htslib and cannot "
                          "seek; install libhts-dev and build it again");
#endif
}

line_source::~line_source() {
#ifdef RUNZELK_HAVE_HTSLIB
    if (bgzf_ != nullptr) htslib().close(static_cast<BGZF*>(bgzf_));
#endif
    if (file_ != nullptr) gzclose(static_cast<gzFile>(file_));
}

std::string line_source::where() const { return where(line_number_); }

std::string line_source::where(std::uint64_t line) const {
    return name_ + ", line " + std::to_string(line);
}

std::uint64_t line_source::raw_bytes() const {
#ifdef RUNZELK_HAVE_HTSLIB
    if (bgzf_ != nullptr) {  // from where seeking went
        // The upper 48 bits of a virtual offset are the compressed block's place in the file.
        // Progress therefore moves in whole blocks: a start in the block at 5000 and a position in
        // the one at 9000 give 4000.
        const auto at =
            static_cast<std::uint64_t>(bgzf_tell(static_cast<BGZF*>(bgzf_))) >>
            16;
        return at > first_block_ ? at - first_block_ : 0;
    }
#endif
    const auto offset = gzoffset(static_cast<gzFile>(file_));
    return offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
}

bool line_source::fill() {
    if (eof_) return false;
    // Moving the bytes makes room without growing the buffer, and it is why an earlier view ends
    // with the next call. All three indexes shift by the same amount, so scanning resumes where it
    // stopped.
    if (begin_ > 0) {  // move the unfinished line to the front
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        scan_ -= begin_;
        begin_ = 0;
    }
    if (end_ ==
        buffer_
            .size()) {  // a line fills the buffer: grow it, to limit + 1 bytes
        if (end_ > limit_)
            throw alignment_error(
                where(line_number_ + 1),
                "line longer than " + std::to_string(limit_) + " bytes");
        // One byte beyond the limit leaves room for the line end of a line of exactly limit_
        // bytes. With a limit of 3 MiB the buffer goes from 1 MiB to 2 MiB and then to 3 MiB plus
        // 1 byte.
        const std::uint64_t most = limit_ + 1;
        buffer_.resize(
            static_cast<std::size_t>(std::min<std::uint64_t>(most, 2 * end_)));
    }
    const std::size_t room = buffer_.size() - end_;
    const int got =
        read_some(buffer_.data() + end_,
                  static_cast<unsigned>(room < read_chunk ? room : read_chunk));
    if (got == 0) {
        // Remembered, so that later calls do not read from the input again.
        eof_ = true;
        return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
}

int line_source::read_some(char* into, unsigned most) {
#ifdef RUNZELK_HAVE_HTSLIB
    if (bgzf_ != nullptr) {
        const auto got = htslib().read(static_cast<BGZF*>(bgzf_), into, most);
        if (got < 0)
            throw alignment_error(
                name_, "read error: not a sound bgzip file here", true);
        return static_cast<int>(got);
    }
#endif
    auto file = static_cast<gzFile>(file_);
    const int got = gzread(file, into, most);
    int status = Z_OK;
    const char* message = gzerror(file, &status);
    // A count of zero or more is not proof of success: for a gzip file cut short, zlib can return
    // the bytes it got and report the damage through gzerror() alone.
    if (got < 0 || (status != Z_OK && status != Z_STREAM_END))
        throw alignment_error(
            name_,
            "read error: " + (status == Z_ERRNO
                                  ? std::strerror(errno)
                                  : zlib_message(message, gz_path_)),
            status == Z_ERRNO);
    return got;
}

bool line_source::next(std::string_view& line) {
    // The view is still good because nothing has been read since, and the line number stays as it
    // is, since this line was already counted.
    if (again_) {
        again_ = false;
        line = last_;
        return true;
    }
    for (;;) {
        const void* found =
            std::memchr(buffer_.data() + scan_, '\n', end_ - scan_);
        if (found != nullptr) {
            const auto nl = static_cast<std::size_t>(
                static_cast<const char*>(found) - buffer_.data());
            std::size_t stop = nl;
            // The test against begin_ keeps an empty line from looking at the byte before it,
            // which belongs to the previous line or lies outside the buffer.
            if (stop > begin_ && buffer_[stop - 1] == '\r') --stop;
            last_ = std::string_view(buffer_.data() + begin_, stop - begin_);
            begin_ = scan_ = nl + 1;
            break;
        }
        // These bytes hold no line end, so the next search starts after them. A long line that
        // takes several reads is thus scanned once, not again from its start after each read.
        scan_ = end_;
        if (!fill()) {
            // Bytes left over at the end of the input are a last line without a line end. Without
            // any, the input is finished, and further calls return false here again.
            if (begin_ == end_) return false;
            std::size_t stop = end_;
            if (buffer_[stop - 1] == '\r') --stop;
            last_ = std::string_view(buffer_.data() + begin_, stop - begin_);
            begin_ = scan_ = end_;
            break;
        }
    }
    if (last_.size() > limit_)
        throw alignment_error(
            where(line_number_ + 1),
            "line longer than " + std::to_string(limit_) + " bytes");
    ++line_number_;
    line = last_;
    return true;
}

}  // namespace runzelk
