/*
 * Checks a stream buffer that sits between an ostream and a target buffer, passes bytes on and
 * calls back with the running number of line breaks. An optional predicate picks by index which
 * lines reach the target. The first tests compare the target's text and the reported counts, the
 * next uses targets that fail, and the last two send the reference scorer's report through the
 * buffer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "report/line_counting_buffer.h"
#include "support/model_fixture.h"

namespace runzelk {
namespace {

// Members are built in this order because `buffer` needs the target's rdbuf and `out` needs the
// address of `buffer`.
struct counting_rig {
    std::ostringstream target;
    std::vector<std::uint64_t> told;
    line_counting_buffer buffer{target.rdbuf(),
                                [this](std::uint64_t n) { told.push_back(n); }};
    std::ostream out{&buffer};
};

TEST(LineCountingBuffer, PassesBytesOnAndCountsEachLineBreak) {
    counting_rig rig;
    // Strings, single characters and a formatted number are mixed so that line breaks arrive both
    // inside longer writes and alone.
    rig.out << "a\nbc" << '\n' << '\n';
    rig.out.put('d');
    rig.out << std::scientific << 0.5 << "\t\n" << std::flush;
    EXPECT_TRUE(rig.out.good());
    EXPECT_EQ(rig.target.str(), "a\nbc\n\nd5.000000e-01\t\n");
    EXPECT_EQ(rig.told, (std::vector<std::uint64_t>{1, 2, 3, 4}));
}

TEST(LineCountingBuffer, PassesOnTheLinesKeptAndCountsThemAll) {
    std::ostringstream target;
    std::vector<std::uint64_t> told;
    line_counting_buffer buffer(
        target.rdbuf(), [&told](std::uint64_t n) { told.push_back(n); },
        [](std::uint64_t line) { return line == 0 || line == 3; });
    std::ostream out(&buffer);
    out << "zero\none";
    out.put('\n');
    out << "two\nthr"
        << "ee\nfour" << std::flush;
    EXPECT_TRUE(out.good());
    EXPECT_EQ(target.str(), "zero\nthree\n");
    EXPECT_EQ(told, (std::vector<std::uint64_t>{1, 2, 3, 4}));
}

// Refuses every byte and every flush, like a stream on a full disk.
class failing_buffer : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    // Zero characters taken is a short write, which makes the ostream set badbit.
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
    int sync() override { return -1; }
};

// Takes every byte but fails every flush.
class unflushable_buffer : public std::stringbuf {
protected:
    int sync() override { return -1; }
};

TEST(LineCountingBuffer, FailuresReachTheWritingStream) {
    std::uint64_t told = 0;
    failing_buffer full;
    line_counting_buffer on_full(&full, [&told](std::uint64_t n) { told = n; });
    std::ostream out(&on_full);
    out << "line\n";
    EXPECT_TRUE(out.bad());
    // A line break that the target refused must not be reported.
    EXPECT_EQ(told, 0u);

    unflushable_buffer unflushable;
    line_counting_buffer on_unflushable(&unflushable,
                                        [&told](std::uint64_t n) { told = n; });
    std::ostream flushed(&on_unflushable);
    flushed << "line\n";
    // The bytes were accepted, so the failure shows only once flush calls sync.
    EXPECT_TRUE(flushed.good());
    flushed.flush();
    EXPECT_TRUE(flushed.bad());
}

TEST(LineCountingBuffer, ReferenceReportPassesThroughUnchanged) {
    auto model = testing::quiet("(A:0.5,B:0.3);");
    const std::string direct = testing::report(*model, {0.3, 0.2, 0.2, 0.3});
    counting_rig rig;
    model->get_owscore("a", "", {0.3, 0.2, 0.2, 0.3}, rig.out);
    EXPECT_EQ(rig.target.str(), direct);
    // Two leaves with five states each give 5^2 = 25 column lines, and the report has two more.
    ASSERT_EQ(rig.told.size(), 2u + 25u);
    EXPECT_EQ(rig.told.back(), 27u);
}

TEST(LineCountingBuffer, WriteFailureOfTheReferenceIsAWriteError) {
    auto model = testing::quiet("(A:0.5,B:0.3);");
    failing_buffer full;
    line_counting_buffer on_full(&full, [](std::uint64_t) {});
    std::ostream out(&on_full);
    EXPECT_THROW(model->get_owscore("a", "", {0.3, 0.2, 0.2, 0.3}, out),
                 write_error);
}

}  // namespace
}  // namespace runzelk
