// Lines of a plain or gzip-compressed file ("-": standard input), told
// apart by content (zlib reads both), or of a bgzip-compressed file from a
// point inside it (htslib's BGZF). At most `limit` bytes of one line are
// held; a longer line is refused, not buffered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace runzelk {

// A place in a bgzip-compressed file: the BGZF virtual offset of a line's
// first byte (the compressed block's offset << 16 | the offset within
// the block's text) and that line's number.
struct seek_point {
    std::uint64_t offset = 0;
    std::uint64_t line = 1;
};

class line_source {
public:
    line_source(const std::string& path, std::uint64_t limit);
    // The lines from `from` on. Throws alignment_error when the file is
    // not bgzip-compressed, the point is not in it, or seeking is not
    // built in (see seeking_built_in()).
    line_source(const std::string& path, std::uint64_t limit,
                const seek_point& from);
    ~line_source();
    line_source(const line_source&) = delete;
    line_source& operator=(const line_source&) = delete;

    // The next line without its line end (LF or CR LF); false at the end
    // of the input. The view holds until the next call. Throws
    // alignment_error on a read error or an overlong line.
    bool next(std::string_view& line);
    // Hands out the last line once more at the next call.
    void unread() { again_ = true; }

    std::uint64_t line_number() const { return line_number_; }
    // The file's name as messages give it ("standard input" for "-").
    const std::string& name() const { return name_; }
    // "NAME, line N" for the last line handed out.
    std::string where() const;
    std::string where(std::uint64_t line) const;
    // Bytes of input read so far, before decompression.
    std::uint64_t raw_bytes() const;

private:
    bool fill();  // reads more; false at the end of the input

    int read_some(char* into, unsigned most);  // bytes, 0 at the end

    void* file_ = nullptr;           // gzFile
    void* bgzf_ = nullptr;           // BGZF, instead of file_ when seeking
    std::uint64_t first_block_ = 0;  // where in the file seeking went
    std::string name_;
    std::string gz_path_;  // the path in zlib's messages
    std::uint64_t limit_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0, scan_ = 0;
    std::string_view last_;
    std::uint64_t line_number_ = 0;
    bool eof_ = false;
    bool again_ = false;
};

// Whether this build seeks in bgzip-compressed files (it has htslib).
bool seeking_built_in();

}  // namespace runzelk
