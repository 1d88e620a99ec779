#include <gtest/gtest.h>

#include <string>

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

TEST(Settings, BothTogether) {
    const run_settings s = readsettings("reference", "3");
    EXPECT_EQ(s.engine.name, "reference");
    EXPECT_EQ(s.threads, 3u);
    EXPECT_THROW(readsettings("enumerate", "x"), setting_error);
    EXPECT_THROW(readsettings("x", "1"), setting_error);
}

}  // namespace
}  // namespace runzelk
