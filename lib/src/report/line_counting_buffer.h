// A stream buffer that passes bytes on to another and counts the line
// breaks on the way, so that a writer without a progress callback of its
// own (the reference scorer) can still be followed; it can also pass on
// only some of the lines, so that such a writer of the whole report can
// write one shard of it.
#pragma once

#include <cstdint>
#include <functional>
#include <streambuf>

namespace runzelk {

class line_counting_buffer : public std::streambuf {
public:
    // `counted` is told the number of lines written so far, after each
    // line break. `keep`, when given, is asked for each line (numbered from
    // 0) whether its bytes go on to `target`; without it all do. Failures
    // of `target` are passed back unchanged, so the writing stream fails as
    // it would on `target` itself.
    line_counting_buffer(std::streambuf* target,
                         std::function<void(std::uint64_t lines)> counted,
                         std::function<bool(std::uint64_t line)> keep = {});

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    std::streambuf* target_;
    std::function<void(std::uint64_t)> counted_;
    std::function<bool(std::uint64_t)> keep_;
    std::uint64_t lines_ = 0;
    bool keeping_;
};

}  // namespace runzelk
