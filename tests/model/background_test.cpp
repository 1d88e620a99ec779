/*
 * Checks two ways of reading background values from text, which differ in strictness.
 * background_from_words takes the number at the front of each word and ignores what follows, while
 * parse_background takes one comma-separated list and throws background_error unless it holds
 * exactly four finite numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "runzelk/tree_model.h"
#include "runzelk/errors.h"

namespace runzelk {
namespace {

TEST(Background, WordsAreReadByTheirLeadingNumber) {
    EXPECT_EQ(
        background_from_words({"0.25abc", " 0.25", "0.25e0", "+0.25"}).values,
        (std::array<double, 4>{0.25, 0.25, 0.25, 0.25}));
    // A word without a leading number, the empty one included, reads as 0, and a negative number
    // is kept.
    EXPECT_EQ(background_from_words({"abc", "", "1x", "-2"}).values,
              (std::array<double, 4>{0.0, 0.0, 1.0, -2.0}));
}

TEST(Background, ListsOfFourNumbers) {
    EXPECT_EQ(parse_background("0.3,0.2,0.2,0.3").values,
              (std::array<double, 4>{0.3, 0.2, 0.2, 0.3}));
    // Blanks may surround a number. These values add up to 3.7, so the parser does not demand a
    // sum of 1.
    EXPECT_EQ(parse_background(" 0.3, 0.2\t,2e-1 ,3").values,
              (std::array<double, 4>{0.3, 0.2, 0.2, 3.0}));
}

TEST(Background, ListsThatAreRefused) {
    struct test_case {
        const char* text;
        const char* says;
    };
    for (const test_case& c : {
             // Empty text counts as one empty value, so the message names A instead of giving a
             // count.
             test_case{"", "the value for A (value 1 of 4) is empty"},
             test_case{"0.3,0.2,0.2", "3 value(s); expected four"},
             test_case{"0.3,0.2,0.2,0.3,0.1", "more than four values"},
             test_case{"0.3,,0.2,0.3",
                       "the value for C (value 2 of 4) is empty"},
             test_case{"0.3,0.2,abc,0.3",
                       "value for G (value 3 of 4) is 'abc'"},
             test_case{"0.3,0.2,0.2,0.3x", "is '0.3x', not a number"},
             test_case{"0.3 0.2,0.2,0.3,0.1", "is '0.3 0.2', not a number"},
             test_case{"nan,0.2,0.2,0.3", "is 'nan', not a finite number"},
             test_case{"0.3,inf,0.2,0.3", "is 'inf', not a finite number"},
             test_case{"0.3,0.2,1e999,0.3", "is '1e999', out of range"},
         }) {
        try {
            parse_background(c.text);
            ADD_FAILURE() << "accepted '" << c.text << "'";
        } catch (const background_error& e) {
            const std::string what = e.what();
            // Position 0 means the message must open with the refused text; the reason may stand
            // anywhere in it.
            EXPECT_EQ(what.find("background '" + std::string(c.text) + "': "),
                      0u)
                << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace runzelk
