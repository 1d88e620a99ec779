/*
 * Cuts the written bytes at line breaks and sends each piece to the target or drops it. The choice
 * in keeping_ lasts across calls until the next break, so a line may arrive in pieces.
 */
#include "report/line_counting_buffer.h"

#include <utility>

namespace runzelk {

line_counting_buffer::line_counting_buffer(
    std::streambuf* target, std::function<void(std::uint64_t)> counted,
    std::function<bool(std::uint64_t)> keep)
    : target_(target),
      counted_(std::move(counted)),
      keep_(std::move(keep)),
      keeping_(!keep_ || keep_(0)) {}

line_counting_buffer::int_type line_counting_buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize line_counting_buffer::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        // Up to and with the next line break, or the rest.
        std::streamsize end = done;
        while (end < n && s[end] != '\n') ++end;
        const bool ends_line = end < n;
        if (ends_line) ++end;
        // A dropped piece still counts as written, so the writing stream sees no failure, and its
        // line break is still counted.
        if (keeping_) {
            const std::streamsize passed = target_->sputn(s + done, end - done);
            if (passed != end - done) return done + passed;
        }
        done = end;
        if (ends_line) {
            ++lines_;
            if (counted_) counted_(lines_);
            // Asked after the count has gone up, so the number is that of the line about to start:
            // 1 after the first break.
            keeping_ = !keep_ || keep_(lines_);
        }
    }
    return n;
}

int line_counting_buffer::sync() { return target_->pubsync(); }

}  // namespace runzelk
