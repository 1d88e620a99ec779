#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "model/column_count.h"
#include "engines/engine_choice.h"
#include "report/column_line.h"
#include "engines/enumerate/enumerate_engine.h"
#include "report/ordered_pipeline.h"
#include "report/report_writer.h"
#include "support/model_fixture.h"

namespace runzelk {
namespace {

using testing::quiet;
using testing::report;
using testing::uniform;

// A number as a stream set to std::scientific and precision 10 writes it,
// but every NaN as "-nan": the report's form.
std::string streamed(double value) {
    if (std::isnan(value)) return "-nan";
    std::ostringstream out;
    out << std::scientific << std::setprecision(10) << value;
    return out.str();
}

TEST(ColumnLine, NumbersAsTheStreamWritesThem) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<double, double>> cases = {
        {0.25, 0.5},
        {1.0, 1.0},
        {0.0, 0.0},
        {-0.0, 1.0},
        {1e-300, 3.0},
        {2e300, -7.5e-9},
        {inf, 1.0},
        {1.0, -inf},
        {nan, 1.0},
        {-nan, 2.0},
        {0.0, -1.0},
        {5e-324, 1.0},
        {9.99999999995e-1, 1.0}};
    const std::uint8_t column[] = {0, 1, 2, 3, 4};
    for (const auto& c : cases) {
        std::ostringstream expected;
        expected << "ACGT-\t" << streamed(c.first) << '\t' << streamed(c.second)
                 << '\t' << streamed(c.second / c.first) << '\n';
        std::string text;
        append_column_line(text, column, 5, c.first, c.second);
        EXPECT_EQ(text, expected.str());
    }
}

// Each neighbouring pair of `values` as back and fore of a one-leaf line
// in `state`, against what a stream set to std::scientific and precision
// 10 writes.
void expect_stream_bytes(const std::vector<double>& values,
                         std::uint8_t state) {
    static const char letters[] = "ACGT-";
    const std::uint8_t column[] = {state};
    for (std::size_t k = 0; k + 1 < values.size(); ++k) {
        std::ostringstream expected;
        expected << letters[state] << '\t' << streamed(values[k]) << '\t'
                 << streamed(values[k + 1]) << '\t'
                 << streamed(values[k + 1] / values[k]) << '\n';
        std::string text;
        append_column_line(text, column, 1, values[k], values[k + 1]);
        ASSERT_EQ(text, expected.str()) << k;
    }
}

TEST(ColumnLine, RandomBitPatternsAsTheStreamWritesThem) {
    // Every exponent, subnormals, NaNs of either sign, and values that sit
    // on a rounding boundary of the tenth digit.
    std::mt19937_64 random(42);
    std::vector<double> values = {0.5,    1.00000000005, 9.99999999995,
                                  1.5e-5, 2.5,           0.125};
    for (int k = 0; k < 20000; ++k) {
        const std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
    }
    expect_stream_bytes(values, 2);
}

// Decimals with 10 to 14 significant digits, ties of the tenth decimal
// place among them, and the doubles next to each, normal and subnormal:
// where the digits of the shortest form and of the correctly rounded
// form part ways.
TEST(ColumnLine, RoundingBoundariesAsTheStreamWritesThem) {
    std::mt19937_64 random(7);
    std::vector<double> values;
    for (int k = 0; k < 20000; ++k) {
        const int digits = 10 + static_cast<int>(random() % 5);
        std::string text = std::to_string(1 + random() % 9) + ".";
        for (int d = 1; d < digits; ++d) text += std::to_string(random() % 10);
        if (k % 3 == 0) text.back() = '5';
        if (k % 7 == 0 && text.size() > 12)
            text = "9.9999999999" + text.substr(12);
        text += "e" + std::to_string(static_cast<int>(random() % 640) - 330);
        const double v = std::strtod(text.c_str(), nullptr);
        for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e308)})
            values.push_back(k % 2 ? -w : w);
    }
    expect_stream_bytes(values, 0);
}

// Shards cover the columns in order without overlap, their sizes differ
// by at most one, and the larger come first.
TEST(Shards, EqualRangesInOrder) {
    const std::uint64_t big = column_count(27);
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {625, 1}, {625, 2}, {625, 3}, {625, 7},      {25, 40},
        {0, 3},   {1, 1},   {big, 3}, {big, 1000003}};
    for (const auto& c : cases) {
        const std::uint64_t total = c.first, parts = c.second;
        std::uint64_t next = 0, largest = 0, smallest = UINT64_MAX;
        for (std::uint64_t k = 1; k <= parts; ++k) {
            const column_range r = shard_columns(total, {k, parts});
            ASSERT_EQ(r.first, next) << total << " " << k << "/" << parts;
            ASSERT_LE(r.first, r.end);
            const std::uint64_t size = r.end - r.first;
            if (k > 1) {
                ASSERT_LE(size, smallest);
            }
            largest = std::max(largest, size);
            smallest = std::min(smallest, size);
            next = r.end;
            if (parts > 1000 && k == 10) {  // the two ends only
                k = parts - 10;
                next = shard_columns(total, {k + 1, parts}).first;
            }
        }
        if (parts <= 1000) {
            EXPECT_LE(largest - smallest, 1u);
        }
        EXPECT_EQ(next, total) << total << " in " << parts;
    }
    EXPECT_THROW(shard_columns(25, {0, 3}), std::invalid_argument);
    EXPECT_THROW(shard_columns(25, {4, 3}), std::invalid_argument);
}

TEST(ColumnCount, PowersOfFive) {
    EXPECT_EQ(column_count(0), 1u);
    EXPECT_EQ(column_count(2), 25u);
    EXPECT_EQ(column_count(27), 7450580596923828125u);
}

// A star tree with `leaves` leaves, or a chain of single-child nodes.
std::string star(int leaves) {
    std::string text = "(";
    for (int j = 0; j < leaves; ++j)
        text += (j ? ",L" : "L") + std::to_string(j) + ":0.1";
    return text + ");";
}
std::string chain(int ancestors) {
    std::string text = "A:0.1";
    for (int k = 1; k < ancestors; ++k) text = "(" + text + "):0.1";
    return "(" + text + ");";
}

TEST(ColumnCount, TreesBeyondTheCountersAreRefused) {
    EXPECT_NO_THROW(check_countable(*quiet(star(27))));
    EXPECT_NO_THROW(check_countable(*quiet(chain(31))));
    auto wide = quiet(star(28));
    try {
        check_countable(*wide);
        ADD_FAILURE() << "28 leaves accepted";
    } catch (const count_error& e) {
        EXPECT_NE(std::string(e.what()).find("28 leaves"), std::string::npos);
    }
    auto deep = quiet(chain(32));
    ASSERT_EQ(deep->ancestorcount, 32);
    EXPECT_THROW(check_countable(*deep), count_error);
    EXPECT_THROW(enumerate_engine(*deep, uniform), count_error);
}

// A stream whose writes fail once `room` characters are taken.
class full_buf : public std::streambuf {
public:
    explicit full_buf(std::size_t room) : room_(room) {}

protected:
    int_type overflow(int_type c) override {
        if (room_ == 0) return traits_type::eof();
        --room_;
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        if (static_cast<std::size_t>(n) > room_) return 0;
        room_ -= static_cast<std::size_t>(n);
        return n;
    }

private:
    std::size_t room_;
};

TEST(ReportWriter, AFailedWriteThrowsForEveryThreadCount) {
    auto model = quiet("((A:0.1,B:0.2):0.3,C:0.4);");
    const enumerate_engine engine(*model, uniform);
    for (unsigned threads : {1u, 4u}) {
        for (std::size_t room : {0u, 5u, 500u}) {
            full_buf buf(room);
            std::ostream out(&buf);
            EXPECT_THROW(write_report(*model, engine, out, threads),
                         write_error)
                << threads << " threads, room " << room;
        }
    }
}

TEST(ReportWriter, ProgressRunsFromZeroToTheColumnCount) {
    auto model = quiet("((A:0.1,B:0.2):0.3,(C:0.4,D:0.5):0.6,E:0.7);");
    const enumerate_engine engine(*model, uniform);
    for (unsigned threads : {1u, 3u}) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
        std::ostringstream out;
        write_report(*model, engine, out, threads,
                     [&](std::uint64_t done, std::uint64_t total) {
                         calls.emplace_back(done, total);
                     });
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.front(),
                  std::make_pair(std::uint64_t{0}, std::uint64_t{3125}));
        EXPECT_EQ(calls.back(),
                  std::make_pair(std::uint64_t{3125}, std::uint64_t{3125}));
        for (std::size_t k = 1; k < calls.size(); ++k)
            EXPECT_LE(calls[k - 1].first, calls[k].first);
        EXPECT_EQ(out.str(), report(*model, uniform));
    }
}

// Straight to a file descriptor: the stream's bytes, line by line, and a
// failed write is an error, not a short report.
TEST(ReportWriter, FileDescriptorGetsTheSameBytes) {
    auto model = quiet("((A:0.1,B:0.2):0.3,(C:0.4,D:0.5):0.6);");
    const enumerate_engine engine(*model, uniform);
    const std::string path = ::testing::TempDir() + "/report_writer_fd.txt";
    for (unsigned threads : {1u, 3u}) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        write_report(*model, engine, fd, threads);
        ::close(fd);
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), report(*model, uniform)) << threads;
    }
    std::remove(path.c_str());
    const int full = ::open("/dev/full", O_WRONLY);
    if (full >= 0) {
        EXPECT_THROW(write_report(*model, engine, full, 1), write_error);
        ::close(full);
    }
}

// A NaN in the input spreads into the report; which sign each NaN keeps
// depends on the order in which compiled code takes its operands, so the
// report writes every NaN alike and no engine or thread count changes a
// byte.
TEST(ReportWriter, NansFromTheInputAreWrittenAlikeEverywhere) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<std::string, std::vector<double>>> cases = {
        {"(A:0,(B:0.1,C:0.2,D:0.3):nan);", {0.5, 0.5, nan, 0.5}},
        {"(A:-nan);", {0.0, 1.0, 0.0, 0.0}},
        {"((A:0.1,B:nan):0.2,C:0.3);", {0.3, -nan, 0.2, 0.3}}};
    for (const auto& [tree, bg] : cases) {
        auto model = quiet(tree);
        const std::string reference = report(*model, bg);
        EXPECT_NE(reference.find("-nan"), std::string::npos) << tree;
        EXPECT_EQ(reference.find("\tnan"), std::string::npos) << tree;
        for (const column_engine_choice& choice : column_engines()) {
            if (!choice.reference_bytes) continue;
            const auto engine =
                choice.make(*model, background{{bg[0], bg[1], bg[2], bg[3]}});
            for (unsigned threads : {1u, 2u, 3u}) {
                std::ostringstream out;
                write_report(*model, *engine, out, threads);
                EXPECT_EQ(out.str(), reference)
                    << tree << " " << choice.name << " " << threads;
            }
        }
    }
}

TEST(ReportWriter, OneLeafAndTwoLeafReports) {
    for (const char* text : {"(A:0.3);", "((A:0.3):0.2);", "(A:0.5,B:0.5);"}) {
        auto model = quiet(text);
        const enumerate_engine engine(*model, uniform);
        std::ostringstream out;
        write_report(*model, engine, out, 2);
        EXPECT_EQ(out.str(), report(*model, uniform)) << text;
    }
}

// An engine that scores blocks of `block` columns together and notes
// which of its scorers met each block.
class block_engine : public column_engine {
public:
    block_engine(std::size_t leaves, std::uint64_t block)
        : leaves_(leaves), block_(block) {}
    std::unique_ptr<column_scorer> make_scorer() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::make_unique<scorer>(*this, next_++);
    }
    std::uint64_t block_columns() const override { return block_; }
    // block -> the scorers that met one of its columns
    std::map<std::uint64_t, std::set<int>> met() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return met_;
    }

private:
    class scorer : public column_scorer {
    public:
        scorer(const block_engine& engine, int id) : engine_(engine), id_(id) {}
        void score(const std::uint8_t* column, double& back,
                   double& fore) override {
            std::uint64_t index = 0;
            for (std::size_t j = 0; j < engine_.leaves_; ++j)
                index = index * 5 + column[j];
            std::lock_guard<std::mutex> lock(engine_.mutex_);
            engine_.met_[index / engine_.block_].insert(id_);
            back = 1.0;
            fore = 1.0;
        }

    private:
        const block_engine& engine_;
        int id_;
    };
    std::size_t leaves_;
    std::uint64_t block_;
    mutable std::mutex mutex_;
    mutable int next_ = 0;
    mutable std::map<std::uint64_t, std::set<int>> met_;
};

// However many threads, one block's columns reach one scorer: two would
// both score all of it.
TEST(ReportWriter, ThreadsNeverShareAnEnginesBlock) {
    auto model = quiet("(A:0.1,B:0.2,C:0.3,D:0.4,E:0.5,F:0.6);");
    for (std::uint64_t block : {1u, 25u, 625u, 3125u})
        for (unsigned threads : {2u, 3u, 15u}) {
            const block_engine engine(6, block);
            std::ostringstream out;
            write_report(*model, engine, out, threads);
            const auto met = engine.met();
            ASSERT_EQ(met.size(), 15625u / block);
            for (const auto& [first, scorers] : met)
                ASSERT_EQ(scorers.size(), 1u)
                    << "block " << first << " of " << block << " columns, "
                    << threads << " threads";
        }
}

// An engine whose scorers take a while over their first column, as the
// enumerate engine does over the first column of a block.
class slow_engine : public column_engine {
public:
    std::unique_ptr<column_scorer> make_scorer() const override {
        return std::make_unique<scorer>();
    }

private:
    class scorer : public column_scorer {
    public:
        void score(const std::uint8_t*, double& back, double& fore) override {
            if (first_)
                std::this_thread::sleep_for(std::chrono::milliseconds(450));
            first_ = false;
            back = 1.0;
            fore = 1.0;
        }

    private:
        bool first_ = true;
    };
};

// While columns are being scored and no line comes, the progress callback
// still hears from the writer, on one thread and on several.
TEST(ReportWriter, ProgressGoesOnWhileAColumnIsScored) {
    auto model = quiet("(A:0.1,B:0.2);");
    const slow_engine engine;
    for (unsigned threads : {1u, 2u}) {
        std::vector<std::uint64_t> before;
        bool written = false;
        std::ostringstream out;
        write_report(*model, engine, out, threads,
                     [&](std::uint64_t done, std::uint64_t) {
                         if (done > 0) written = true;
                         if (!written) before.push_back(done);
                     });
        EXPECT_GE(before.size(), 3u) << threads << " thread(s)";
        const std::string text = out.str();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 27)
            << threads << " thread(s)";
    }
}

// An engine whose scorers fail at a given column.
class failing_engine : public column_engine {
public:
    explicit failing_engine(std::uint64_t at) : at_(at) {}
    std::unique_ptr<column_scorer> make_scorer() const override {
        return std::make_unique<scorer>(at_);
    }

private:
    class scorer : public column_scorer {
    public:
        explicit scorer(std::uint64_t at) : at_(at) {}
        void score(const std::uint8_t* column, double& back,
                   double& fore) override {
            std::uint64_t index = 0;
            for (int j = 0; j < 3; ++j) index = index * 5 + column[j];
            if (index == at_) throw std::runtime_error("scorer failed");
            back = 1.0;
            fore = 1.0;
        }

    private:
        std::uint64_t at_;
    };
    std::uint64_t at_;
};

TEST(OrderedPipeline, RunsArriveInOrderAndFailuresStopEveryThread) {
    const failing_engine never(1000);
    std::vector<std::string> letters;
    score_in_order(never, 3, {0, 125}, 4, 3, [&](const line_run& run) {
        EXPECT_LE(run.ends.size(), 3u);
        std::size_t start = 0;
        for (std::size_t end : run.ends) {
            letters.push_back(run.text.substr(start, 3));
            start = end;
        }
    });
    ASSERT_EQ(letters.size(), 125u);
    const std::string code = "ACGT-";
    for (std::size_t k = 0; k < 125; ++k) {
        const std::string expected = {code[k / 25], code[k / 5 % 5],
                                      code[k % 5]};
        EXPECT_EQ(letters[k], expected);
    }

    const failing_engine midway(60);
    EXPECT_THROW(
        score_in_order(midway, 3, {0, 125}, 4, 2, [](const line_run&) {}),
        std::runtime_error);
    int consumed = 0;
    EXPECT_THROW(score_in_order(never, 3, {0, 125}, 4, 2,
                                [&](const line_run&) {
                                    if (++consumed == 5)
                                        throw write_error("full");
                                }),
                 write_error);
    EXPECT_EQ(consumed, 5);
}

// Threads that share blocks by their parts, with shards that begin and
// end inside blocks and blocks after the first (blocks of 25 columns),
// join to the one-thread report.
TEST(ReportWriter, ShardsOfSharedBlocksJoinToTheWholeReport) {
    auto model = quiet("(((A:0.1,B:0.2):0.05,C:0.3):0.1,(D:0.2,E:0):0.15);");
    const std::vector<double> bg = {0.3, 0.2, 0.2, 0.3};
    const enumerate_engine engine(*model, bg, 2);
    ASSERT_GT(engine.block_parts(), 0u);
    std::ostringstream whole;
    write_report(*model, engine, whole, 1);
    for (std::uint64_t parts : {3u, 7u, 200u})
        for (unsigned threads : {2u, 5u}) {
            std::string joined;
            for (std::uint64_t part = 1; part <= parts; ++part) {
                std::ostringstream out;
                write_report(*model, engine, out, threads, nullptr,
                             report_shard{part, parts});
                joined += out.str();
            }
            EXPECT_EQ(joined, whole.str())
                << parts << " shards, " << threads << " threads";
        }
}

}  // namespace
}  // namespace runzelk
