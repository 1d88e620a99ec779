/*
 * Runs the progress meter against a string stream and a hand-set clock, so that timing and output
 * can be checked exactly without waiting. A test sets a time and a column count through the rig,
 * the meter writes to the stream, and the rig returns only the new bytes after replaying them on a
 * one-line screen model. Bytes answer whether the meter wrote at all; the screen answers what a
 * reader would still see. The last test needs real descriptors instead, and opens a
 * pseudo-terminal and a pipe to see when the meter is switched on.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include "driver/progress_meter.h"

namespace runzelk {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// What one line of a terminal shows after some output: printable
// characters overwrite the cell under the cursor, '\r' returns to the
// first column. Any other control character would be a fault here.
struct screen_line {
    // Grows to the furthest column written and never shrinks, so its size also tells how wide the
    // output got, blanks included.
    std::string cells;
    std::size_t cursor = 0;

    void feed(const std::string& bytes) {
        for (char c : bytes) {
            if (c == '\r') {
                cursor = 0;
                continue;
            }
            // The cast keeps bytes from 0x80 up from counting as negative where char is signed. A
            // failure leaves only this function; the calling test goes on.
            ASSERT_GE(static_cast<unsigned char>(c), 0x20)
                << "control character " << int(c) << " in the meter's output";
            // The cursor never passes the end of the cells, so a character either appends or
            // overwrites and no gap can arise.
            if (cursor == cells.size())
                cells.push_back(c);
            else
                cells[cursor] = c;
            ++cursor;
        }
    }
    // The visible text, trailing blanks left out.
    std::string shown() const {
        // On an empty or all-blank line the search gives npos, and npos + 1 wraps to 0, so the
        // result is the empty string.
        return cells.substr(0, cells.find_last_not_of(' ') + 1);
    }
};

// A meter over a string stream with a clock the test moves by hand.
struct meter_rig {
    std::ostringstream out;
    // Stands with the stream ahead of the meter: members are built in this order and destroyed in
    // reverse, so both outlive a meter that writes or reads the clock while it is being destroyed.
    steady_clock::time_point t{};
    progress_meter meter;
    std::size_t seen = 0;
    screen_line screen;

    // The clock captures this rig by address, so a rig has to stay where it was built; a copy's
    // meter would go on reading the first rig's time.
    explicit meter_rig(progress_meter::settings how)
        : meter(out, how, [this] { return t; }) {}
    static progress_meter::settings on_terminal(std::size_t width = 0) {
        progress_meter::settings how;
        how.terminal = true;
        how.width = width;
        return how;
    }
    // Moves the clock to `at` after the start and reports `done` of `total`;
    // returns what the meter wrote for it.
    std::string at(steady_clock::duration when, std::uint64_t done,
                   std::uint64_t total) {
        // Sets the time outright instead of adding to it: at(2s) followed by at(3s) moves the
        // clock by one second.
        t = steady_clock::time_point{} + when;
        meter.update(done, total);
        return fresh();
    }
    std::string finish() {
        meter.finish();
        return fresh();
    }
    // Each byte is handed out and fed to the screen once, because `seen` moves up to the end of
    // the stream on every call.
    std::string fresh() {
        const std::string all = out.str();
        const std::string added = all.substr(seen);
        seen = all.size();
        screen.feed(added);
        return added;
    }
};

TEST(ProgressMeter, LineText) {
    struct row {
        std::uint64_t done, total;
        steady_clock::duration elapsed;
        const char* line;
    };
    // The time left is elapsed * (total - done) / done, cut to whole seconds: 2 s * 900 / 100 is
    // 18 s, and 3 s * 1925 / 1200 is 4.8 s, shown as 0:04. With no column done there is no rate,
    // hence the question mark. Percentages are cut too: 48828 of 9765625 is 0.49999%, shown as
    // 0.4%.
    const row rows[] = {
        {100, 1000, 2s,
         "runZelk: 100/1000 columns 10.0%, 0:02 elapsed, 0:18 left"},
        {1200, 3125, 3s,
         "runZelk: 1200/3125 columns 38.4%, 0:03 elapsed, 0:04 left"},
        // Never 100.0% before the last column.
        {999999, 1000000, 61s,
         "runZelk: 999999/1000000 columns 99.9%, 1:01 elapsed, 0:00 left"},
        {0, 390625, 2500ms,
         "runZelk: 0/390625 columns 0.0%, 0:02 elapsed, ? left"},
        {1, 9765625, 3s,
         "runZelk: 1/9765625 columns 0.0%, 0:03 elapsed, 8138:01:12 left"},
        {48828, 9765625, 3723s,
         "runZelk: 48828/9765625 columns 0.4%, 1:02:03 elapsed, 205:47:58 "
         "left"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(progress_meter::text(r.done, r.total, r.elapsed), r.line);
    }
}

TEST(ProgressMeter, ClockText) {
    // Fractions of a second are dropped, the hours field appears only from 3600 s on, and a
    // negative duration shows as zero.
    const std::pair<steady_clock::duration, const char*> cases[] = {
        {0s, "0:00"},
        {999ms, "0:00"},
        {59s, "0:59"},
        {60s, "1:00"},
        {3599s, "59:59"},
        {3600s, "1:00:00"},
        {36000s + 61s, "10:01:01"},
        {-5s, "0:00"},
    };
    for (const auto& [d, textual] : cases)
        EXPECT_EQ(progress_meter::clock_text(d), textual);
}

TEST(ProgressMeter, SilentWhenNotATerminal) {
    meter_rig rig(progress_meter::settings{});
    for (int s = 0; s < 100; ++s) rig.at(std::chrono::seconds(s), s, 1000);
    EXPECT_EQ(rig.finish(), "");
    // finish() returns only what was added last; the whole stream shows that none of the hundred
    // updates wrote either.
    EXPECT_EQ(rig.out.str(), "");
}

TEST(ProgressMeter, SilentDuringTheFirstTwoSeconds) {
    meter_rig rig(meter_rig::on_terminal());
    EXPECT_EQ(rig.at(0s, 0, 1000), "");
    EXPECT_EQ(rig.at(1s, 400, 1000), "");
    EXPECT_EQ(rig.at(1999ms, 999, 1000), "");
    // A run over before the meter shows leaves no trace at all.
    EXPECT_EQ(rig.finish(), "");
}

TEST(ProgressMeter, AppearsAfterTwoSecondsOnTheSameLine) {
    meter_rig rig(meter_rig::on_terminal());
    EXPECT_EQ(rig.at(1500ms, 50, 1000), "");
    const std::string first = rig.at(2s, 100, 1000);
    EXPECT_EQ(first,
              "\rrunZelk: 100/1000 columns 10.0%, 0:02 elapsed, 0:18 left");
    EXPECT_EQ(first.find('\n'), std::string::npos);
}

TEST(ProgressMeter, RedrawsInPlaceLeavingNoRemnant) {
    meter_rig rig(meter_rig::on_terminal());
    // Half done after an hour leaves 1:00:00 to go, while the next line ends in 0:00, three
    // characters shorter. Without blanks written over the old tail, those three would stay on the
    // screen.
    rig.at(3600s, 50000, 100000);
    const std::string longer = rig.screen.shown();
    rig.at(3601s, 99999, 100000);
    EXPECT_EQ(
        rig.screen.shown(),
        "runZelk: 99999/100000 columns 99.9%, 1:00:01 elapsed, 0:00 left");
    EXPECT_LT(rig.screen.shown().size(), longer.size());
    EXPECT_EQ(rig.out.str().find('\n'), std::string::npos);
}

TEST(ProgressMeter, RedrawsAtMostFiveTimesASecond) {
    meter_rig rig(meter_rig::on_terminal());
    // The interval counts from the last drawing, at 2000 ms: 2100 and 2199 stay silent and 2200
    // draws again. The silent updates are not queued; the line shows the newest count, 13, with
    // 2.2 s * 987 / 13 = 167 s left.
    EXPECT_NE(rig.at(2s, 10, 1000), "");
    EXPECT_EQ(rig.at(2100ms, 11, 1000), "");
    EXPECT_EQ(rig.at(2199ms, 12, 1000), "");
    EXPECT_NE(rig.at(2200ms, 13, 1000), "");
    EXPECT_EQ(rig.screen.shown(),
              "runZelk: 13/1000 columns 1.3%, 0:02 elapsed, 2:47 left");
}

TEST(ProgressMeter, LastColumnDrawsNothing) {
    meter_rig rig(meter_rig::on_terminal());
    // At 5 s the opening silence is over, so only done being equal to total can keep the meter
    // quiet.
    EXPECT_EQ(rig.at(5s, 1000, 1000), "");
}

TEST(ProgressMeter, FinishErasesTheLineCompletely) {
    meter_rig rig(meter_rig::on_terminal());
    rig.at(2s, 1, 9765625);
    rig.at(3s, 100, 9765625);
    // Without a line on the screen to begin with, the checks after the erase would pass for
    // nothing.
    ASSERT_NE(rig.screen.shown(), "");
    const std::string erase = rig.finish();
    EXPECT_EQ(rig.screen.shown(), "");
    // Blanks alone would satisfy shown(); the cursor must also be back in the first column, so
    // that the next output starts there.
    EXPECT_EQ(rig.screen.cursor, 0u);
    EXPECT_EQ(erase.find('\n'), std::string::npos);
    // Once finished, nothing more: no second erase, no late redraw.
    EXPECT_EQ(rig.finish(), "");
    // Seven seconds after the last drawing the redraw limit no longer applies, so the silence
    // comes from the meter being finished.
    EXPECT_EQ(rig.at(10s, 200, 9765625), "");
}

TEST(ProgressMeter, ErasedWhenDestroyed) {
    std::ostringstream out;
    steady_clock::time_point t = steady_clock::time_point{} + 0s;
    screen_line screen;
    {
        progress_meter meter(out, meter_rig::on_terminal(), [&t] { return t; });
        t += 2s;
        meter.update(1, 10);
        screen.feed(out.str());
        ASSERT_NE(screen.shown(), "");
    }
    // Part of the stream has already gone to the first screen, so a new one replays all of it from
    // an empty line, erase included.
    screen_line after;
    after.feed(out.str());
    EXPECT_EQ(after.shown(), "");
    EXPECT_EQ(after.cursor, 0u);
}

TEST(ProgressMeter, StaysInsideANarrowTerminal) {
    meter_rig rig(meter_rig::on_terminal(30));
    rig.at(2s, 100, 1000);
    // One column less than the width of 30: the last cell stays free, since filling it can make a
    // terminal wrap to the next line.
    EXPECT_EQ(rig.screen.cells.size(), 29u);
    EXPECT_EQ(rig.screen.shown(), "runZelk: 100/1000 columns 10.");
    rig.finish();
    EXPECT_EQ(rig.screen.shown(), "");
}

// Both ends of a fresh pseudo-terminal, 97 columns wide.
struct pseudoterminal {
    int master = -1;
    int terminal = -1;
    pseudoterminal() {
        // O_NOCTTY, here and on the other end, keeps the pair from becoming the test process's
        // controlling terminal.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        // An early return leaves `terminal` at -1, which the test asserts on, and the destructor
        // closes whichever end did open.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        winsize size{};
        size.ws_col = 97;
        size.ws_row = 24;
        if (terminal >= 0) ioctl(terminal, TIOCSWINSZ, &size);
    }
    ~pseudoterminal() {
        if (terminal >= 0) close(terminal);
        if (master >= 0) close(master);
    }
};

TEST(ProgressSettings, OnlyOnATerminalWithTheReportElsewhere) {
    pseudoterminal tty;
    ASSERT_GE(tty.terminal, 0) << "no pseudo-terminal on this machine";
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const int file = pipe_ends[1];  // a report going to a pipe or a file

    const progress_meter::settings shown =
        progress_settings(tty.terminal, file, true);
    EXPECT_TRUE(shown.terminal);
    EXPECT_EQ(shown.width, 97u);
    struct row {
        int fd, report_fd;
        bool wanted;
        bool terminal;
    };
    // The meter needs all three at once: its own descriptor a terminal, the wish for it, and a
    // report that goes somewhere other than a terminal. Each row marked false breaks at least one
    // of them.
    const row rows[] = {
        {tty.terminal, file, true, true},
        {tty.terminal, file, false, false},  // RUNZELK_PROGRESS=0
        {file, file, true, false},           // standard error to a file
        {file, tty.terminal, true, false},
        {tty.terminal, tty.terminal, true, false},  // report on the screen
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.fd) + " " + std::to_string(r.report_fd) +
                     (r.wanted ? " wanted" : " turned off"));
        EXPECT_EQ(progress_settings(r.fd, r.report_fd, r.wanted).terminal,
                  r.terminal);
    }
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

}  // namespace
}  // namespace runzelk
