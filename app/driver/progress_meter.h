// A progress line for long runs, drawn on a terminal.
//
// The meter stays silent for the first seconds, so that short runs look
// exactly as they would without it, and draws nothing at all unless it
// was told it draws on a terminal. Once shown, the line is redrawn in
// place with a carriage return and never ends in a line break; finish()
// blanks it out and puts the cursor back at the start of the line, so
// that the lines written after it land on a clean line and nothing of the
// meter stays on the screen.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

namespace runzelk {

class progress_meter {
public:
    using clock = std::function<std::chrono::steady_clock::time_point()>;

    struct settings {
        bool terminal = false;  // draw at all
        std::size_t width = 0;  // the terminal's columns; 0 when unknown
        std::chrono::milliseconds delay{2000};  // silence at the start
        std::chrono::milliseconds redraw{200};  // least time between draws
    };

    // Times are taken from `now`, which the tests replace by a fake clock;
    // the run is taken to start when the meter is made.
    progress_meter(std::ostream& out, settings how,
                   clock now = &std::chrono::steady_clock::now);
    // Erases the line, in case the run ended by an exception.
    ~progress_meter();
    progress_meter(const progress_meter&) = delete;
    progress_meter& operator=(const progress_meter&) = delete;

    // `done` of `total` columns are written. May be called from any one
    // thread; cheap when there is nothing to draw.
    void update(std::uint64_t done, std::uint64_t total);
    // Erases the line if one is shown. Later updates draw nothing.
    void finish();

    // The text of the line, e.g.
    // "runZelk: 1200/3125 columns 38.4%, 0:03 elapsed, 0:05 left".
    static std::string text(std::uint64_t done, std::uint64_t total,
                            std::chrono::steady_clock::duration elapsed);
    // A duration as m:ss, or h:mm:ss from one hour on.
    static std::string clock_text(std::chrono::steady_clock::duration d);

private:
    void erase();

    std::ostream& out_;
    settings how_;
    clock now_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
    std::size_t shown_ = 0;  // characters of the line on the screen
    bool finished_ = false;
    std::mutex mutex_;
};

// How the runZelk driver sets up its meter: drawn on `fd` (standard error)
// only when that is a terminal, the report's `report_fd` is not (report
// lines and the redrawn line would garble each other on one screen), and
// the run's settings want one (RUNZELK_PROGRESS is not "0").
progress_meter::settings progress_settings(int fd, int report_fd, bool wanted);

}  // namespace runzelk
