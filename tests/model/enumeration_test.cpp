/*
 * Checks how allcombases turns a list of nodes into strings with one symbol per node. A call hands
 * over the nodes, a list of starting strings, the target length and the symbols to append. A
 * node's flag decides whether it takes those symbols or just the gap "4", so the tests set flags
 * before calling. The fixture builds a new model for each test, so no flag carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/model_fixture.h"

namespace runzelk {
namespace {

using testing::quiet;
using strings = std::vector<std::string>;

struct Enumeration : ::testing::Test {
    // Four leaves and, with the root, three ancestors.
    testing::quiet_ptr model = quiet("(((A:1,B:1):1,C:1):1,D:1);");
    strings leafsymbols() { return model->leafsymbols; }
    strings inner() { return model->innersymbols; }
};

TEST_F(Enumeration, TwoPositionsInLexicographicOrder) {
    std::vector<ravezozo::node*> two(model->leaves.begin(),
                                     model->leaves.begin() + 2);
    // The third argument is the string length wanted. Five starting strings times five appended
    // symbols give 25, and index 5 is the first string that starts with "1".
    const strings all = allcombases(two, leafsymbols(), 2, leafsymbols());
    ASSERT_EQ(all.size(), 25u);
    EXPECT_EQ(all.front(), "00");
    EXPECT_EQ(all[1], "01");
    EXPECT_EQ(all[5], "10");
    EXPECT_EQ(all.back(), "44");
    // Strictly increasing order also rules out duplicates.
    for (std::size_t k = 1; k < all.size(); ++k) EXPECT_LT(all[k - 1], all[k]);
}

TEST_F(Enumeration, AbsentPositionTakesTheGapOnly) {
    std::vector<ravezozo::node*> two(model->leaves.begin(),
                                     model->leaves.begin() + 2);
    two[1]->flag = flag_absent;
    EXPECT_EQ(allcombases(two, leafsymbols(), 2, leafsymbols()),
              (strings{"04", "14", "24", "34", "44"}));
    // The inner symbols hold no "4", yet the gap still appears, so it does not come from the
    // symbol list.
    EXPECT_EQ(allcombases(two, inner(), 2, inner()),
              (strings{"04", "14", "24", "34"}));
    // The first position is never tested.
    two[0]->flag = flag_absent;
    EXPECT_EQ(allcombases(two, inner(), 2, inner()).size(), 4u);
}

TEST_F(Enumeration, MiddleAncestorAbsent) {
    auto& anc = model->ancestors;
    anc[1]->flag = flag_absent;
    anc[2]->flag = 1;
    const strings all = allcombases(anc, inner(), 3, inner());
    // 4 starting symbols times 1 gap times 4 symbols is 16; the first symbol moves on after four
    // strings, at index 4.
    ASSERT_EQ(all.size(), 16u);
    EXPECT_EQ(all[0], "040");
    EXPECT_EQ(all[4], "140");
    EXPECT_EQ(all.back(), "343");
    for (const std::string& s : all) EXPECT_EQ(s[1], '4');
}

TEST_F(Enumeration, AllLaterPositionsAbsentPadWithGaps) {
    auto& anc = model->ancestors;
    anc[1]->flag = flag_absent;
    anc[2]->flag = flag_absent;
    EXPECT_EQ(allcombases(anc, inner(), 3, inner()),
              (strings{"044", "144", "244", "344"}));
}

TEST_F(Enumeration, TargetLengthOfThePrefixReturnsItUnchanged) {
    // The starting strings already have length 1, so nothing is appended although four leaves were
    // passed.
    EXPECT_EQ(allcombases(model->leaves, leafsymbols(), 1, leafsymbols()),
              leafsymbols());
    EXPECT_EQ(allcombases({}, inner(), 1, inner()), inner());
}

TEST_F(Enumeration, ColumnListOfAFreshModelHasEveryColumn) {
    const strings all =
        allcombases(model->leaves, leafsymbols(), 4, leafsymbols());
    // 5 symbols at 4 positions give 5^4 = 625, since the unset flags of a fresh model do not count
    // as absent.
    EXPECT_EQ(all.size(), 625u);
    EXPECT_EQ(all.front(), "0000");
    EXPECT_EQ(all.back(), "4444");
}

}  // namespace
}  // namespace runzelk
