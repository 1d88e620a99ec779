#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "driver/run_settings.h"

namespace runzelk {
namespace {

TEST(Settings, ThreadCountsThatAreWholeNumbers) {
    EXPECT_EQ(parsethreads(nullptr), 1u);
    EXPECT_EQ(parsethreads("1"), 1u);
    EXPECT_EQ(parsethreads("8"), 8u);
    EXPECT_EQ(parsethreads("007"), 7u);
    EXPECT_EQ(parsethreads("1024"), 1024u);
    EXPECT_EQ(parsethreads("0"), availablecores());
    EXPECT_GE(availablecores(), 1u);
}

TEST(Settings, ThreadCountsThatAreRefused) {
    for (const char* text : {"", "abc", "-1", "+2", "1.5", " 2", "2 ", "2x",
                             "1025", "99999999999999999999999"}) {
        try {
            parsethreads(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const setting_error& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.find("RUNZELK_THREADS is '" + std::string(text) +
                                "'"),
                      0u)
                << what;
            EXPECT_EQ(what.find('\n'), std::string::npos);
        }
    }
}

TEST(Settings, EnginesByName) {
    EXPECT_EQ(parseengine(nullptr).name, "enumerate");
    EXPECT_NE(parseengine(nullptr).make, nullptr);
    EXPECT_EQ(parseengine("enumerate").name, "enumerate");
    EXPECT_EQ(parseengine("reference").name, "reference");
    EXPECT_EQ(parseengine("reference").make, nullptr);
    for (const char* text : {"", "Enumerate", "fast", "reference "}) {
        try {
            parseengine(text);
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
        const report_shard s = parseshard("--shard", a.first);
        EXPECT_EQ(s.part, a.second.part) << a.first;
        EXPECT_EQ(s.parts, a.second.parts) << a.first;
    }
    // The refusals are the end-to-end shard test's table; the name given
    // starts the message.
    try {
        parseshard("--shard", "0/3");
        ADD_FAILURE() << "accepted 0/3";
    } catch (const setting_error& e) {
        EXPECT_EQ(std::string(e.what()).find("--shard is '0/3': "), 0u);
    }
    EXPECT_THROW(parseshard("--shard", "18446744073709551616/1"),
                 setting_error);
}

TEST(Settings, AllTogether) {
    const run_settings s = readsettings("reference", "3", "2/5");
    EXPECT_EQ(s.engine.name, "reference");
    EXPECT_EQ(s.threads, 3u);
    EXPECT_EQ(s.shard.part, 2u);
    EXPECT_EQ(s.shard.parts, 5u);
    EXPECT_EQ(readsettings(nullptr, nullptr).shard.parts, 1u);
    EXPECT_THROW(readsettings("enumerate", "1", "2/1"), setting_error);
    EXPECT_THROW(readsettings("enumerate", "x"), setting_error);
    EXPECT_THROW(readsettings("x", "1"), setting_error);
}

}  // namespace
}  // namespace runzelk
