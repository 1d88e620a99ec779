// A stream buffer that passes every byte on to another and counts the
// line breaks on the way, so that a writer without a progress callback of
// its own (the reference scorer) can still be followed.
#pragma once

#include <cstdint>
#include <functional>
#include <streambuf>

namespace runzelk {

class line_counting_buffer : public std::streambuf {
public:
    // `counted` is told the number of lines passed on so far, after each
    // line break. Failures of `target` are passed back unchanged, so the
    // writing stream fails as it would on `target` itself.
    line_counting_buffer(std::streambuf* target,
                         std::function<void(std::uint64_t lines)> counted);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    std::streambuf* target_;
    std::function<void(std::uint64_t)> counted_;
    std::uint64_t lines_ = 0;
};

}  // namespace runzelk
