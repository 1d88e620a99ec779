/*
 * Checks the constructor of ravezozo, which reads Newick text into linked nodes, and the state a
 * new model starts in. Nodes enter allnodes as they open, leaves go to leaves in text order, and a
 * group joins ancestors when it closes, with the root always first. Branch lengths are kept as
 * retain = exp(-length). Unsound text raises tree_error with a position counted from 0. The model
 * owns its nodes and releases them in its destructor, and both ends of its life are announced on
 * cerr.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/model_fixture.h"

namespace runzelk {
namespace {

using testing::quiet;
using node = ravezozo::node;

std::vector<std::string> names(const std::vector<node*>& nodes) {
    std::vector<std::string> result;
    for (const node* n : nodes) result.push_back(n->name);
    return result;
}

TEST(TreeReader, WorkedExampleBuildsNodesListsAndLengths) {
    auto model = quiet("((A:0.1,B:0.2):0.3,C:0.4);");
    const auto& all = model->allnodes;
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(model->nodecount, 5);
    EXPECT_EQ(model->ancestorcount, 2);
    EXPECT_EQ(model->leafcount, 3);
    // Internal nodes get fixed names, "root" for the outermost and "ancester" for the others, so
    // code must tell them apart by pointer or index.
    EXPECT_EQ(names(all),
              (std::vector<std::string>{"root", "ancester", "A", "B", "C"}));
    EXPECT_EQ(model->root, all[0]);
    EXPECT_EQ(model->ancestors, (std::vector<node*>{all[0], all[1]}));
    EXPECT_EQ(model->leaves, (std::vector<node*>{all[2], all[3], all[4]}));
    EXPECT_EQ(all[0]->children, (std::vector<node*>{all[1], all[4]}));
    EXPECT_EQ(all[1]->children, (std::vector<node*>{all[2], all[3]}));
    EXPECT_EQ(all[0]->parent, nullptr);
    EXPECT_EQ(all[2]->parent, all[1]);
    EXPECT_EQ(all[4]->parent, all[0]);
    // The root has no branch above it, and 0 stands in for a branch that retains nothing.
    EXPECT_EQ(all[0]->retain, 0.0);
    EXPECT_EQ(all[1]->retain, std::exp(-0.3));
    EXPECT_EQ(all[2]->retain, std::exp(-0.1));
    EXPECT_EQ(all[3]->retain, std::exp(-0.2));
    EXPECT_EQ(all[4]->retain, std::exp(-0.4));
    // Flags stay unset until a column is scored.
    for (const node* n : all) EXPECT_EQ(n->flag, flag_unset);
}

TEST(TreeReader, InnerGroupsJoinAncestorsAsTheyClose) {
    auto model = quiet("(((A:1,B:1):1,C:1):1,D:1);");
    const auto& all = model->allnodes;
    ASSERT_EQ(all.size(), 7u);
    // allnodes: root, ((A,B),C), (A,B), A, B, C, D
    EXPECT_EQ(names(all),
              (std::vector<std::string>{"root", "ancester", "ancester", "A",
                                        "B", "C", "D"}));
    // The root stands first although it closes last. After it come the groups in closing order:
    // (A,B) at index 2 closes before the group around it at index 1.
    EXPECT_EQ(model->ancestors, (std::vector<node*>{all[0], all[2], all[1]}));
    EXPECT_EQ(names(model->leaves),
              (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST(TreeReader, NameAndLengthQuirks) {
    struct test_case {
        const char* text;
        std::vector<std::string> leaves;
        std::vector<double> lengths;  // per leaf
    };
    // An empty length reads as 0 and gives retain 1. A negative one is taken as it stands, so -0.5
    // gives exp(0.5), about 1.65. Leaves may have empty or repeated names.
    const std::vector<test_case> cases = {
        {"(A:1,B:2);", {"A", "B"}, {1, 2}},
        // Text before the first "(" starts the first leaf's name.
        {"X(A:1,B:1);", {"XA", "B"}, {1, 1}},
        // A length is read by its leading number; exponents count.
        {"(A:1x,B:1);", {"A", "B"}, {1, 1}},
        {"(A:5e-1,B:1);", {"A", "B"}, {0.5, 1}},
        {"(A:,B:1);", {"A", "B"}, {0, 1}},
        {"(A:-0.5,B:1);", {"A", "B"}, {-0.5, 1}},
        // Any character but ( ) , : is a name character.
        {"('a b'[x];\"q\":1,B:1);", {"'a b'[x];\"q\"", "B"}, {1, 1}},
        {"(:1,:2);", {"", ""}, {1, 2}},
        // A root label and the semicolon change nothing.
        {"(A:1,B:1)rootlabel;", {"A", "B"}, {1, 1}},
        // One leaf under the root.
        {"(A:1);", {"A"}, {1}},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.text);
        auto model = quiet(c.text);
        EXPECT_EQ(names(model->leaves), c.leaves);
        ASSERT_EQ(model->leaves.size(), c.lengths.size());
        for (std::size_t k = 0; k < c.lengths.size(); ++k)
            EXPECT_EQ(model->leaves[k]->retain, std::exp(-c.lengths[k]));
        // Repeated for each case, because neither a label after the outer group nor stray text
        // before it may change the root.
        EXPECT_EQ(model->root->name, "root");
        EXPECT_EQ(model->root->retain, 0.0);
        EXPECT_EQ(model->ancestorcount, 1);
    }
}

TEST(TreeReader, BranchLengthOnTheRootIsIgnored) {
    auto model = quiet("(A:1,B:1):0.5;");
    EXPECT_EQ(model->root->name, "root");
    EXPECT_EQ(model->root->retain, 0.0);
    // Reading the length must not register the root a second time as an ancestor.
    EXPECT_EQ(model->ancestors, std::vector<node*>{model->root});
    EXPECT_EQ(model->ancestorcount, 1);
    EXPECT_EQ(model->leafcount, 2);
}

TEST(TreeReader, LabelOnAnInternalNodeKeepsItInternal) {
    // The first label is a number, as support values are, and the second a name; the reader must
    // treat both alike.
    for (const char* text : {"((A:1,B:1)95:0.3,C:1);", "((A:1,B:1)X:2,C:1);"}) {
        SCOPED_TRACE(text);
        auto model = quiet(text);
        EXPECT_EQ(names(model->leaves),
                  (std::vector<std::string>{"A", "B", "C"}));
        ASSERT_EQ(model->ancestors.size(), 2u);
        EXPECT_EQ(model->ancestors[1]->name, "ancester");
        // The labelled group keeps its two children and does not become a leaf called "95" or "X".
        EXPECT_EQ(model->ancestors[1]->children.size(), 2u);
    }
    // The label is dropped: it does not leak into the next leaf's name.
    auto model = quiet("((A:1,B:1)95:0.3,C:1);");
    EXPECT_EQ(model->leaves[2]->name, "C");
}

TEST(TreeReader, SingleChildGroupsAreInternalNodes) {
    auto model = quiet("(((A:1):1):1,B:1);");
    EXPECT_EQ(model->leafcount, 2);
    EXPECT_EQ(model->ancestorcount, 3);
    // Two leaves and three groups, counting the root: a group with one child is not merged into
    // it.
    EXPECT_EQ(model->nodecount, 5);
}

TEST(TreeReader, RefusesUnsoundText) {
    struct test_case {
        const char* text;
        std::size_t position;  // 0-based
        const char* says;
    };
    // For a missing length the position is where the node starts: 1 for the inner "(" of
    // "((A:1,B:1),C:1);", 5 for the B of "(A:1,B);". For groups left open it is the end of the
    // text, and the message gives their number. A second tree is refused at its opening bracket,
    // here 10.
    const std::vector<test_case> cases = {
        {"", 0, "empty"},
        {"abc;", 0, "no leaf"},
        {",", 0, "outside the tree's outermost group"},
        {")", 0, "never opened"},
        {"(A:1,B:1),C:1);", 9, "outside the tree's outermost group"},
        {"(A:1,B:1));", 9, "never opened"},
        {":1", 0, "no node before it"},
        {"A:1", 1, "outside any group"},
        {"((A:1,B:1),C:1);", 1, "no ':' and branch length"},
        {"(((A:1,B:1),C:1):1,D:1);", 2, "no ':' and branch length"},
        {"(A:1,B);", 5, "no ':' and branch length"},
        {"(A:1,);", 5, "no ':' and branch length"},
        {"();", 1, "no ':' and branch length"},
        {"(A:1,B:1", 8, "1 open group"},
        {"((A:1,B:1):1,(C:1", 17, "2 open group"},
        {"(A:1,B:1);(C:1,D:1);", 10, "after the tree is complete"},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new capture per case, so the message checked at the end belongs to this text alone.
        testing::captured_cerr cerr;
        try {
            ravezozo model(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const tree_error& e) {
            // The position is compared exactly, because callers use it to point into the input.
            EXPECT_EQ(e.position(), c.position) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << e.what();
        }
        // The opening message is ended so that the error gets its own line.
        EXPECT_EQ(cerr.text(), "Initialize RavEzozo ... \n");
    }
}

// Depth is the input's to choose: reading and freeing 100,000 nested
// groups must not use the call stack for it (the sanitizer build, with
// its larger frames, would overflow first).
TEST(TreeReader, ReadsAndFreesDeepNesting) {
    const int depth = 100000;
    // A single leaf under 100,000 nested groups. The loop closes all but the outermost group with
    // a length; the root is closed last, without one.
    std::string single(depth, '(');
    single += "A:1";
    for (int k = 1; k < depth; ++k) single += "):1";
    single += ");";
    auto chain = quiet(single);
    EXPECT_EQ(chain->leafcount, 1);
    EXPECT_EQ(chain->ancestorcount, depth);
    EXPECT_EQ(chain->nodecount, depth + 1);
    EXPECT_EQ(chain->leaves[0]->name, "A");

    // The opposite shape: every group closes around the previous one and one further leaf, so
    // 100,000 groups hold 100,001 leaves.
    std::string ladder(depth, '(');
    ladder += "L0:1,L1:1)";
    for (int k = 2; k <= depth; ++k)
        ladder += ":1,L" + std::to_string(k) + ":1)";
    ladder += ";";
    auto wide = quiet(ladder);
    EXPECT_EQ(wide->leafcount, depth + 1);
    EXPECT_EQ(wide->ancestorcount, depth);
    EXPECT_EQ(wide->leaves.back()->name, "L" + std::to_string(depth));

    std::string unclosed(depth, '(');
    unclosed += "A:1";
    try {
        testing::captured_cerr cerr;
        ravezozo refused(unclosed);
        ADD_FAILURE() << "accepted";
    } catch (const tree_error& e) {
        // Text that ends too early must be refused at its end, and the half-built tree has to be
        // released without deep recursion too.
        EXPECT_EQ(e.position(), unclosed.size());
    }
}

TEST(Model, ConstructorAndDestructorMessages) {
    // The capture must exist before the model does, or the first message would be missed.
    testing::captured_cerr cerr;
    {
        ravezozo model("(A:1,B:1);");
        // The inner block ends the model's life before the last check, so the destructor's message
        // is in the capture by then.
        EXPECT_EQ(cerr.text(), "Initialize RavEzozo ... done.\n");
    }
    EXPECT_EQ(cerr.text(),
              "Initialize RavEzozo ... done.\nRavEzozo has just been freed.\n");
}

TEST(Model, SymbolTables) {
    auto model = quiet("(A:1);");
    // A digit symbol is an index into letters, so "4" means the gap. Inner nodes have no "4" in
    // their list: a gap there comes from the absent flag.
    EXPECT_EQ(model->letters,
              (std::vector<std::string>{"A", "C", "G", "T", "-"}));
    EXPECT_EQ(model->innersymbols,
              (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(model->leafsymbols,
              (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    // The gamma tables depend on the background, which is not known at construction, so they stay
    // empty until build_gamma_tables runs.
    EXPECT_TRUE(model->gammatotal.empty());
    EXPECT_TRUE(model->gammabase.empty());
}

TEST(Model, InsertNodeRegistersOnlyInAllnodes) {
    auto model = quiet("(A:1,B:1);");
    // Index 1 is the leaf A, which has no children before the call.
    node* parent = model->allnodes[1];
    insertnode(*model, parent);
    ASSERT_EQ(model->allnodes.size(), 4u);
    EXPECT_EQ(model->nodecount, 4);
    node* made = model->allnodes.back();
    EXPECT_EQ(made->parent, parent);
    EXPECT_EQ(made->flag, flag_unset);
    EXPECT_TRUE(made->name.empty());
    // Just the upward link is set. Adding the node to its parent's children and to leaves or
    // ancestors is left to the caller.
    EXPECT_TRUE(parent->children.empty());
    EXPECT_EQ(model->leafcount, 2);
    // The unlinked node is released with the model (the sanitizer build
    // would report a leak otherwise).
}

}  // namespace
}  // namespace runzelk
