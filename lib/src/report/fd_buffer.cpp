#include "report/fd_buffer.h"

#include <unistd.h>

#include <cerrno>

namespace runzelk {

namespace {

// Bytes held back before a write even without a flush.
constexpr std::size_t hold = 1 << 16;

}  // namespace

fd_buffer::fd_buffer(int fd) : fd_(fd) {}

// What was never flushed is written, as a closing file would, unless a
// write has failed already.
fd_buffer::~fd_buffer() {
    if (!failed_) drain();
}

bool fd_buffer::drain() {
    std::size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t wrote =
            ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            pending_.erase(0, done);
            failed_ = true;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    pending_.clear();
    return true;
}

fd_buffer::int_type fd_buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize fd_buffer::xsputn(const char* s, std::streamsize n) {
    pending_.append(s, static_cast<std::size_t>(n));
    if (pending_.size() >= hold && !drain()) return 0;
    return n;
}

int fd_buffer::sync() { return drain() ? 0 : -1; }

}  // namespace runzelk
