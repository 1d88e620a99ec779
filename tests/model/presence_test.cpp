/*
 * Checks that getconpat carries leaf flags up the tree: an unset internal node receives the
 * largest flag found below it, and the call returns the flag of the node it started from. Flags
 * already set on internal nodes change the outcome, so the tests choose them as carefully as those
 * of the leaves.
 */
#include <gtest/gtest.h>

#include "support/model_fixture.h"

namespace runzelk {
namespace {

using testing::quiet;

// ((A:1,B:1):1,C:1): allnodes are root, (A,B), A, B, C.
struct Presence : ::testing::Test {
    testing::quiet_ptr model = quiet("((A:1,B:1):1,C:1);");
    ravezozo::node* root() { return model->allnodes[0]; }
    ravezozo::node* group() { return model->allnodes[1]; }
    void set_leaves(int a, int b, int c) {
        model->leaves[0]->flag = a;
        model->leaves[1]->flag = b;
        model->leaves[2]->flag = c;
    }
};

TEST_F(Presence, TakesTheLargestFlagBelowEachNode) {
    struct test_case {
        int a, b, c;
        int group, root;
    };
    // Columns are the three leaf flags, then the flags expected for the group and the root. The
    // row with a 2 shows that a true maximum is taken.
    const test_case cases[] = {
        {-1, -1, 1, -1, 1}, {-1, -1, -1, -1, -1}, {1, 1, 1, 1, 1},
        {0, 1, -1, 1, 1},   {1, 2, -1, 2, 2},     {-1, 1, -1, 1, 1},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << ' ' << c.b << ' ' << c.c);
        set_leaves(c.a, c.b, c.c);
        root()->flag = flag_unset;
        // Without this reset the group would keep the previous row's flag, and its leaves would
        // not be looked at again.
        group()->flag = flag_unset;
        EXPECT_EQ(getconpat(root()), c.root);
        EXPECT_EQ(group()->flag, c.group);
        EXPECT_EQ(root()->flag, c.root);
    }
}

TEST_F(Presence, ChildlessNodeReturnsItsOwnFlag) {
    model->leaves[0]->flag = flag_unset;
    EXPECT_EQ(getconpat(model->leaves[0]), flag_unset);
    EXPECT_EQ(model->leaves[0]->flag, flag_unset);
}

TEST_F(Presence, SetChildIsNotDescendedInto) {
    set_leaves(1, 1, -1);
    group()->flag = -1;  // already set: its leaves do not take part
    root()->flag = flag_unset;
    // Descending into the group would have found the 1 of its leaves and returned 1.
    EXPECT_EQ(getconpat(root()), -1);
    EXPECT_EQ(group()->flag, -1);
}

TEST_F(Presence, NeverLowersAFlag) {
    set_leaves(-1, -1, -1);
    group()->flag = flag_unset;
    // The root starts above the -1 of all its leaves, and the larger value has to survive.
    root()->flag = 1;
    EXPECT_EQ(getconpat(root()), 1);
}

}  // namespace
}  // namespace runzelk
