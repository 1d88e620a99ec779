// A stream buffer that writes to a file descriptor: bytes collect until
// the stream is flushed (or the buffer fills), then go out with write(2),
// a short write's remainder written again. A failed write fails the
// stream, errno left as write(2) set it.
#pragma once

#include <streambuf>
#include <string>

namespace runzelk {

class fd_buffer : public std::streambuf {
public:
    explicit fd_buffer(int fd);
    ~fd_buffer() override;
    fd_buffer(const fd_buffer&) = delete;
    fd_buffer& operator=(const fd_buffer&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool drain();

    int fd_;
    std::string pending_;
    bool failed_ = false;
};

}  // namespace runzelk
