/*
 * Checks how text settings become values: thread count, engine, shard and progress switch, first
 * one parser at a time and then together through read_settings. A null pointer stands for an unset
 * variable and gives the default, while refused text throws setting_error with a message that the
 * tests also look into. The combined test passes in a table instead of the process environment, so
 * no test depends on or changes the real variables.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <utility>

#include "driver/run_settings.h"

namespace runzelk {
namespace {

TEST(Settings, ThreadCountsThatAreWholeNumbers) {
    // Unset means one thread, but a variable set to the empty string is refused, as the next test
    // shows.
    EXPECT_EQ(parse_threads(nullptr), 1u);
    EXPECT_EQ(parse_threads("1"), 1u);
    EXPECT_EQ(parse_threads("8"), 8u);
    EXPECT_EQ(parse_threads("007"), 7u);
    EXPECT_EQ(parse_threads("1024"), 1024u);
    // Zero asks for as many threads as there are cores, which differs between machines, so the
    // expectation is computed as well.
    EXPECT_EQ(parse_threads("0"), available_cores());
    EXPECT_GE(available_cores(), 1u);
}

TEST(Settings, ThreadCountsThatAreRefused) {
    // 1025 is one above the largest count accepted, and the 23-digit number exceeds 64 bits, so it
    // must be refused and not wrap round to a small count.
    for (const char* text : {"", "abc", "-1", "+2", "1.5", " 2", "2 ", "2x",
                             "1025", "99999999999999999999999"}) {
        try {
            parse_threads(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const setting_error& e) {
            const std::string what = e.what();
            // Position 0 is required: the message has to open with the variable's name and the
            // text as given.
            EXPECT_EQ(
                what.find("RUNZELK_THREADS is '" + std::string(text) + "'"), 0u)
                << what;
            EXPECT_EQ(what.find('\n'), std::string::npos);
        }
    }
}

TEST(Settings, EnginesByName) {
    EXPECT_EQ(parse_engine(nullptr).name, "enumerate");
    EXPECT_NE(parse_engine(nullptr).write, nullptr);
    EXPECT_EQ(parse_engine("enumerate").name, "enumerate");
    EXPECT_EQ(parse_engine("reference").name, "reference");
    EXPECT_EQ(parse_engine("prune").name, "prune");
    // Names match whole and by case, so a capital letter or a trailing space is enough for a
    // refusal.
    for (const char* text : {"", "Enumerate", "fast", "reference "}) {
        try {
            parse_engine(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const setting_error& e) {
            EXPECT_NE(std::string(e.what()).find("enumerate, reference"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(Settings, Shards) {
    const std::pair<const char*, report_shard> accepted[] = {
        {"1/1", {1, 1}},
        {"3/7", {3, 7}},
        {"07/7", {7, 7}},
        {"18446744073709551615/18446744073709551615",
         {UINT64_MAX, UINT64_MAX}}};
    for (const auto& a : accepted) {
        const report_shard s = parse_shard("--shard", a.first);
        EXPECT_EQ(s.part, a.second.part) << a.first;
        EXPECT_EQ(s.parts, a.second.parts) << a.first;
    }
    // The refusals are the end-to-end shard test's table; the name given
    // starts the message.
    try {
        parse_shard("--shard", "0/3");
        ADD_FAILURE() << "accepted 0/3";
    } catch (const setting_error& e) {
        EXPECT_EQ(std::string(e.what()).find("--shard is '0/3': "), 0u);
    }
    // This is 2^64, one more than the largest part number accepted above.
    EXPECT_THROW(parse_shard("--shard", "18446744073709551616/1"),
                 setting_error);
}

// The environment as a table, for read_settings.
environment variables(std::map<std::string, std::string> values) {
    // The lambda owns the table, so the pointers it returns stay valid only while the environment,
    // or the copy of it that was asked, is alive.
    return [values = std::move(values)](const char* name) -> const char* {
        const auto it = values.find(name);
        return it == values.end() ? nullptr : it->second.c_str();
    };
}

TEST(Settings, AllTogether) {
    const run_settings s =
        read_settings(variables({{"RUNZELK_ENGINE", "reference"},
                                 {"RUNZELK_THREADS", "3"},
                                 {"RUNZELK_SHARD", "2/5"},
                                 {"RUNZELK_PROGRESS", "0"}}));
    EXPECT_EQ(s.engine.name, "reference");
    EXPECT_EQ(s.threads, 3u);
    EXPECT_EQ(s.shard.part, 2u);
    EXPECT_EQ(s.shard.parts, 5u);
    EXPECT_FALSE(s.progress);
    // With an empty table every lookup gives null, so this reads the defaults of all four
    // settings.
    const run_settings unset = read_settings(variables({}));
    EXPECT_EQ(unset.engine.name, "enumerate");
    EXPECT_EQ(unset.threads, 1u);
    EXPECT_EQ(unset.shard.parts, 1u);
    EXPECT_TRUE(unset.progress);
    // Part 2 of 1 consists of two valid numbers; it is refused because the part exceeds the number
    // of parts.
    EXPECT_THROW(read_settings(variables({{"RUNZELK_SHARD", "2/1"}})),
                 setting_error);
    EXPECT_THROW(read_settings(variables({{"RUNZELK_THREADS", "x"}})),
                 setting_error);
    EXPECT_THROW(read_settings(variables({{"RUNZELK_ENGINE", "x"}})),
                 setting_error);
}

TEST(Settings, OnlyZeroTurnsTheProgressLineOff) {
    EXPECT_TRUE(parse_progress(nullptr));
    EXPECT_TRUE(parse_progress(""));
    EXPECT_TRUE(parse_progress("1"));
    // The text is compared, not its value: "00" is zero as a number and still leaves the line on.
    EXPECT_TRUE(parse_progress("00"));
    EXPECT_FALSE(parse_progress("0"));
}

}  // namespace
}  // namespace runzelk
