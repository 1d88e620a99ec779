/*
 * Draws, redraws and blanks out one status line showing how far a long run is and how long it may
 * still take. Each update passes through a series of early returns, then the text is built, cut to
 * the terminal and written over the previous one. The length last drawn links the steps: it tells
 * a redraw how much to cover and the erasing how much to blank. A mutex guards the drawing state,
 * and once finished the meter stays silent.
 */
#include "driver/progress_meter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <utility>

namespace runzelk {

using std::chrono::steady_clock;

progress_meter::progress_meter(std::ostream& out, settings how, clock now)
    : out_(out), how_(how), now_(std::move(now)) {
    start_ = now_();
    last_draw_ = start_;
}

progress_meter::~progress_meter() { finish(); }

std::string progress_meter::clock_text(steady_clock::duration d) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(d).count();
    // A negative duration shows as 0:00.
    const long long s = seconds < 0 ? 0 : static_cast<long long>(seconds);
    char buffer[48];
    // 3725 seconds give 1:02:05, and 65 seconds give 1:05.
    if (s >= 3600)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600,
                      s / 60 % 60, s % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
    return buffer;
}

std::string progress_meter::text(std::uint64_t done, std::uint64_t total,
                                 steady_clock::duration elapsed) {
    // Tenths of a percent, rounded down: 100.0% only when all is done.
    const std::uint64_t tenths =
        total == 0
            ? 1000
            : static_cast<std::uint64_t>(static_cast<double>(done) /
                                         static_cast<double>(total) * 1000.0);
    char head[96];
    std::snprintf(head, sizeof head,
                  "runZelk: %" PRIu64 "/%" PRIu64 " columns %" PRIu64
                  ".%" PRIu64 "%%, ",
                  done, total, tenths / 10, tenths % 10);
    std::string line = head;
    line += clock_text(elapsed) + " elapsed, ";
    // Without a finished column there is no average to divide by, so no estimate is given.
    if (done == 0) {
        line += "? left";
    } else {
        // The columns still to come are taken to cost what the written
        // ones did on average.
        const double rate =
            static_cast<double>(elapsed.count()) / static_cast<double>(done);
        // With 1000 of 4000 columns done in 10 seconds, the 3000 left are put at 30 seconds. The
        // subtraction is unsigned, so `done` must not exceed `total`; update() returns before that
        // can happen.
        const auto left = steady_clock::duration(static_cast<steady_clock::rep>(
            rate * static_cast<double>(total - done)));
        line += clock_text(left) + " left";
    }
    return line;
}

void progress_meter::update(std::uint64_t done, std::uint64_t total) {
    if (!how_.terminal) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (finished_ || done >= total) return;
    const steady_clock::time_point t = now_();
    if (t - start_ < how_.delay) return;
    // The first draw waits only for the delay; the redraw interval applies once a line is on the
    // screen.
    if (shown_ > 0 && t - last_draw_ < how_.redraw) return;
    std::string line = text(done, total, t - start_);
    // A line that wraps could not be redrawn in place: keep it inside the
    // terminal, the last column left free.
    if (how_.width > 1 && line.size() > how_.width - 1)
        line.resize(how_.width - 1);
    const std::size_t drawn = line.size();
    // A shorter line would leave the tail of the old one visible: after 70 characters, a line of
    // 62 gets 8 blanks.
    if (drawn < shown_) line.append(shown_ - drawn, ' ');
    out_ << '\r' << line;
    out_.flush();
    shown_ = drawn;
    last_draw_ = t;
}

// Takes no lock itself: finish() calls it with the mutex held, and std::mutex cannot be locked
// twice by one thread.
void progress_meter::erase() {
    if (shown_ == 0) return;
    out_ << '\r' << std::string(shown_, ' ') << '\r';
    out_.flush();
    shown_ = 0;
}

void progress_meter::finish() {
    const std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    erase();
}

progress_meter::settings progress_settings(int fd, int report_fd, bool wanted) {
    progress_meter::settings how;
    how.terminal = wanted && isatty(fd) == 1 && isatty(report_fd) != 1;
    winsize size{};
    // If the size cannot be read, width stays 0 and lines are not cut.
    if (how.terminal && ioctl(fd, TIOCGWINSZ, &size) == 0)
        how.width = size.ws_col;
    return how;
}

}  // namespace runzelk
