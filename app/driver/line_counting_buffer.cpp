/*
 * Bytes arrive through overflow or xsputn, go to the target first, and only those it took are
 * searched for line breaks.
 */
#include "driver/line_counting_buffer.h"

#include <utility>

namespace runzelk {

line_counting_buffer::line_counting_buffer(
    std::streambuf* target, std::function<void(std::uint64_t)> counted)
    : target_(target), counted_(std::move(counted)) {}

line_counting_buffer::int_type line_counting_buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    // The byte is counted only after the target has taken it, so a failed write never advances the
    // count.
    if (traits_type::eq_int_type(target_->sputc(traits_type::to_char_type(c)),
                                 traits_type::eof()))
        return traits_type::eof();
    if (traits_type::to_char_type(c) == '\n') counted_(++lines_);
    return c;
}

std::streamsize line_counting_buffer::xsputn(const char* s,
                                             std::streamsize n) {
    const std::streamsize passed = target_->sputn(s, n);
    // A short write counts only its first `passed` bytes; the rest were not written.
    for (std::streamsize i = 0; i < passed; ++i)
        if (s[i] == '\n') counted_(++lines_);
    return passed;
}

int line_counting_buffer::sync() { return target_->pubsync(); }

}  // namespace runzelk
