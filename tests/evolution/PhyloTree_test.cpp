/*
 * Checks the random tree builder: a PhyloTree grows nodes level by level from GSL draws seeded
 * from the clock, which the fixture pins to one second before each test and releases after. The
 * four-value form gives every parent BranchNo children. The five-value form draws each parent's
 * child count from a Poisson distribution with mean meanBranchNo and caps it at maxBranchNo.
 * Children share one exponential time, and each child gets its own Poisson substitution count. The
 * tests cover node layout and the relation between times, counts and lengths, and the bracketed
 * text from getTree and getSubTree. They also replay the exact draw order, and check
 * ValidTreeParams and the VantryMain tool, whose refusals go to stderr prefixed "Error: ".
 */
#include "evolution/PhyloTree.h"

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <cstring>
#include <string>
#include <vector>

#include "param/Clock.h"

namespace {

// Pinning the clock makes every PhyloTree built inside a test draw from the same seed, so two
// trees built with the same values come out identical; TearDown hands the clock back so later
// suites see real time.
class PhyloTreeTest : public testing::Test {
 protected:
  void SetUp() override { FixClock(1700000000); }
  void TearDown() override { UnfixClock(); }
};

// The draw-replay tests below allocate generators of gsl_rng_default and compare their draws with
// the tree's, so they only hold while the default is mt19937.
TEST_F(PhyloTreeTest, DefaultGeneratorIsMersenneTwister) {
  ASSERT_NE(gsl_rng_default, nullptr);
  EXPECT_STREQ(gsl_rng_default->name, "mt19937");
}

// Four-value form with substitutionRate 0 and BranchNo 2: every length is 0 and three levels give
// 1 + 2 + 4 = 7 nodes, numbered breadth first.
TEST_F(PhyloTreeTest, FixedBranchingTree) {
  //        0          level 1
  //      /   \        level 2
  //     1     2
  //    / \   / \      level 3
  //   3   4 5   6
  PhyloTree tree(3, 1, 0, 2);
  ASSERT_EQ(tree.nodes.size(), 7u);
  // The root's parent entry is its own index 0.
  const int parents[] = {0, 0, 0, 1, 1, 2, 2};
  const int levels[] = {1, 2, 2, 3, 3, 3, 3};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tree.nodes[i].parent, parents[i]);
    EXPECT_EQ(tree.nodes[i].level, levels[i]);
    EXPECT_EQ(tree.nodes[i].branchLength, 0.0);
  }
  // Siblings share their parent's time.
  EXPECT_EQ(tree.nodes[1].branchTime, tree.nodes[2].branchTime);
  EXPECT_EQ(tree.nodes[3].branchTime, tree.nodes[4].branchTime);
  // With meanTime 1 the exponential time draw is positive, so level 3 sits strictly after the
  // root.
  EXPECT_GT(tree.nodes[3].branchTime, 0.0);
  // Children appear in index order as "label:length" inside brackets, and each inner node's label
  // follows its closing bracket; the root's label closes the text with no length.
  EXPECT_EQ(tree.getTree(), "((3:0,4:0)1:0,(5:0,6:0)2:0)0");
}

TEST_F(PhyloTreeTest, RootAlone) {
  struct Case {
    const char* name;
    PhyloTree tree;
  };
  // Each setting leaves only the root: no branches, a depth of 0 or 1, a mean branch count of 0 so
  // every Poisson draw is 0, or a cap of 0 on the drawn count.
  Case cases[] = {
      {"BranchNo 0", PhyloTree(5, 1, 3, 0)},
      {"MaxTreeLevel 1", PhyloTree(1, 1, 3, 4)},
      {"MaxTreeLevel 0", PhyloTree(0, 1, 3, 4)},
      {"five zeros", PhyloTree(0, 0, 0, 0, 0)},
      {"no children drawn", PhyloTree(6, 10, 3, 0, 5)},
      {"cap 0", PhyloTree(6, 10, 3, 5, 0)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.tree.nodes.size(), 1u);
    EXPECT_EQ(c.tree.getTree(), "0");
    // For the root, the subtree text is the whole tree text.
    EXPECT_EQ(c.tree.getSubTree(0), "0");
  }
}

TEST_F(PhyloTreeTest, CapOnChildren) {
  // With Poisson mean 40 and cap 2, every parent gets exactly 2 children, so four levels hold 1 +
  // 2 + 4 + 8 = 15 nodes.
  PhyloTree tree(4, 100, 50, 40, 2);
  std::vector<int> children(tree.nodes.size());
  // Children are tallied from each node's parent index; the root is skipped because its parent
  // entry points at itself.
  for (std::size_t i = 1; i < tree.nodes.size(); ++i) ++children[tree.nodes[i].parent];
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    // A Poisson(40) draw is never below 2 here.
    const int want = tree.nodes[i].level < 4 ? 2 : 0;
    EXPECT_EQ(children[i], want) << "node " << i;
  }
  EXPECT_EQ(tree.nodes.size(), 15u);
}

TEST_F(PhyloTreeTest, LengthsFollowFromTimesAndCounts) {
  // Five-value form with meanTime 7: the assertions below hold for whatever the seed draws.
  PhyloTree tree(5, 7, 30, 3, 4);
  ASSERT_GT(tree.nodes.size(), 1u);
  for (std::size_t i = 1; i < tree.nodes.size(); ++i) {
    const PhyloTree::node& n = tree.nodes[i];
    SCOPED_TRACE(i);
    // Parents always come before their children, as in a breadth-first build.
    EXPECT_LT(n.parent, static_cast<int>(i));
    EXPECT_EQ(n.level, tree.nodes[n.parent].level + 1);
    EXPECT_LE(n.level, 5);
    // A length is a count times time divided by meanTime and 10000, so dividing back must give a
    // whole number. Example: count 3 and time 2 give 3*2/7/10000 ≈ 8.571e-5, and
    // 8.571e-5*7*10000/2 = 3.
    const double count = n.branchLength * 7 * 10000 / n.branchTime;
    EXPECT_NEAR(count, std::round(count), 1e-6);
    // Siblings are stored next to each other and share the time drawn for their parent.
    if (i > 1 && tree.nodes[i - 1].parent == n.parent) {
      EXPECT_EQ(tree.nodes[i - 1].branchTime, n.branchTime);
    }
  }
}

TEST_F(PhyloTreeTest, TextNamesEveryNodeOnce) {
  PhyloTree tree(6, 3, 12, 2, 5);
  const std::string text = tree.getTree();
  ASSERT_GT(tree.nodes.size(), 2u);
  // Each non-root node writes exactly one "label:length" pair, so the colons number one fewer than
  // the nodes.
  EXPECT_EQ(std::count(text.begin(), text.end(), ':'), static_cast<long>(tree.nodes.size() - 1));
  EXPECT_EQ(std::count(text.begin(), text.end(), '('), std::count(text.begin(), text.end(), ')'));
  EXPECT_EQ(text.substr(text.size() - 2), ")0");
  // Every label but the root's stands after "(", "," or ")" and before ":".
  std::vector<std::size_t> seen;
  // Digits count as a label only when they start the text or follow "(", ")" or ",", and only when
  // a ':' ends them. The root's trailing "0" has no colon and is left out, so the sorted labels
  // must be exactly 1 to n-1.
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (at > 0 && std::string("(),").find(text[at - 1]) == std::string::npos) continue;
    std::size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end > at && end < text.size() && text[end] == ':')
      seen.push_back(std::stoul(text.substr(at, end - at)));
  }
  std::sort(seen.begin(), seen.end());
  std::vector<std::size_t> want(tree.nodes.size() - 1);
  for (std::size_t i = 0; i < want.size(); ++i) want[i] = i + 1;
  EXPECT_EQ(seen, want);
}

TEST_F(PhyloTreeTest, SameSecondSameTree) {
  // Both trees are built in the same pinned second, so they draw the same numbers; getTree can be
  // called again without changing the text.
  PhyloTree a(5, 7, 30, 3, 4), b(5, 7, 30, 3, 4);
  const std::string first = a.getTree();
  EXPECT_EQ(first, b.getTree());
  EXPECT_EQ(a.getTree(), first);  // a second call gives the same text
  // The seed is the clock cut to 32 bits (a 32-bit time_t is cut already).
  FixClock(static_cast<std::time_t>(std::int64_t{1700000000} + (std::int64_t{1} << 32)));
  PhyloTree wrapped(5, 7, 30, 3, 4);
  EXPECT_EQ(wrapped.getTree(), first);
  // One second later the seed differs, and so does the tree.
  FixClock(1700000001);
  PhyloTree c(5, 7, 30, 3, 4);
  EXPECT_NE(c.getTree(), first);
}

TEST_F(PhyloTreeTest, DrawOrderOfFiveValueForm) {
  // Replays the draws for a two-level tree: three generators seeded alike,
  // one discarded draw each (branching, time, length), then per parent the
  // child count, the time and one count per child.
  PhyloTree tree(2, 5, 20, 3, 10);
  // Same seed as the pinned clock, so these generators start where the tree's did.
  gsl_rng_default_seed = 1700000000u;
  gsl_rng* timeGen = gsl_rng_alloc(gsl_rng_default);
  gsl_rng* lengthGen = gsl_rng_alloc(gsl_rng_default);
  gsl_rng* branchGen = gsl_rng_alloc(gsl_rng_default);
  gsl_ran_poisson(branchGen, 3);
  gsl_ran_exponential(timeGen, 5);
  gsl_ran_poisson(lengthGen, 20);
  // The root's child count; the tree holds this count, capped at 10, plus the root.
  const unsigned k = gsl_ran_poisson(branchGen, 3);
  const double t = gsl_ran_exponential(timeGen, 5);
  ASSERT_EQ(tree.nodes.size(), 1u + std::min(k, 10u));
  for (std::size_t i = 1; i < tree.nodes.size(); ++i) {
    // Each child's count is drawn in child order, and its length divides count times time by
    // meanTime 5 and by 10000.
    const double s = gsl_ran_poisson(lengthGen, 20);
    EXPECT_EQ(tree.nodes[i].branchTime, t);
    EXPECT_EQ(tree.nodes[i].branchLength, s * t / 5 / 10000);
  }
  gsl_rng_free(timeGen);
  gsl_rng_free(lengthGen);
  gsl_rng_free(branchGen);
}

TEST_F(PhyloTreeTest, DrawOrderOfFourValueForm) {
  // The four-value form has no branch generator and discards no draws: the first time draw is used
  // directly, and BranchNo 3 gives exactly 4 nodes.
  PhyloTree tree(2, 5, 20, 3);
  gsl_rng_default_seed = 1700000000u;
  gsl_rng* timeGen = gsl_rng_alloc(gsl_rng_default);
  gsl_rng* lengthGen = gsl_rng_alloc(gsl_rng_default);
  const double t = gsl_ran_exponential(timeGen, 5);
  ASSERT_EQ(tree.nodes.size(), 4u);
  for (std::size_t i = 1; i < 4; ++i) {
    const double s = gsl_ran_poisson(lengthGen, 20);
    EXPECT_EQ(tree.nodes[i].branchLength, s * t / 5 / 10000);
  }
  gsl_rng_free(timeGen);
  gsl_rng_free(lengthGen);
}

// A tree with hand-set lengths:
//         0         level 1
//       /   \       level 2
//      1     2
//     / \           level 3
//    3   4
PhyloTree HandMade(double l1, double l2, double l3, double l4) {
  // Starts from a root-only tree and swaps in hand-set nodes given as parent, level, time and
  // length. maxTreeLevel is raised to 3 so that getTree descends to the third level.
  PhyloTree tree(1, 1, 0, 0);
  tree.maxTreeLevel = 3;
  tree.nodes = {{0, 1, 0, 0}, {0, 2, 1, l1}, {0, 2, 1, l2}, {1, 3, 1, l3}, {1, 3, 1, l4}};
  return tree;
}

TEST_F(PhyloTreeTest, TextFormatsLengthsAsDefaultDoubles) {
  // Lengths print with six significant digits, as a default stream does: 123456789 becomes
  // 1.23457e+08, 0.000001234567 becomes 1.23457e-06 and 0.1 + 0.2 becomes 0.3.
  EXPECT_EQ(HandMade(0.5, 0.25, 0.125, 2e-07).getTree(), "((3:0.125,4:2e-07)1:0.5,2:0.25)0");
  EXPECT_EQ(HandMade(3, 0.000001234567, 123456789, 0.1 + 0.2).getTree(),
            "((3:1.23457e+08,4:0.3)1:3,2:1.23457e-06)0");
}

TEST_F(PhyloTreeTest, SubTrees) {
  PhyloTree tree = HandMade(0.5, 0.25, 0.125, 2e-07);
  // A subtree's text leaves out the length above its own root, and it can be asked for before
  // getTree is ever called.
  EXPECT_EQ(tree.getSubTree(1), "(3:0.125,4:2e-07)1");  // builds the text first
  EXPECT_EQ(tree.getSubTree(0), "((3:0.125,4:2e-07)1:0.5,2:0.25)0");
  // A leaf has no subtree text, and an index past the last node gives an empty string too.
  EXPECT_EQ(tree.getSubTree(2), "");
  EXPECT_EQ(tree.getSubTree(99), "");
}

TEST_F(PhyloTreeTest, UnevenDepths) {
  // Node 2 is a leaf at level 2 while node 1 has children at level 3.
  PhyloTree tree(1, 1, 0, 0);
  // The depth limit of 6 lies beyond the deepest node at level 4, so every node is written however
  // uneven the branches are.
  tree.maxTreeLevel = 6;
  tree.nodes = {{0, 1, 0, 0}, {0, 2, 1, 1}, {0, 2, 1, 2}, {1, 3, 1, 3}, {3, 4, 1, 4}};
  EXPECT_EQ(tree.getTree(), "(((4:4)3:3)1:1,2:2)0");
}

TEST(PhyloTreeParams, Validation) {
  struct Case {
    const char* name;
    std::vector<double> values;
    const char* message;  // "" when accepted
  };
  // MaxTreeLevel, substitutionRate and meanBranchNo may run from 0 to 2147483647, and meanTime,
  // BranchNo and maxBranchNo from 0 to 4294967295. NaN and infinity are refused, and bad values
  // print with six significant digits. Below 1, meanTime is refused once MaxTreeLevel is 2 or
  // more. Trees whose size would outgrow memory are refused: in the five-value form maxBranchNo is
  // the count reported, so 3000 levels with a cap of 1 fail while 2000 levels with 1 branch pass.
  const Case cases[] = {
      {"four", {3, 1, 0, 2}, ""},
      {"five", {5, 10, 1.5, 2, 3}, ""},
      {"all zero", {0, 0, 0, 0, 0}, ""},
      {"one level without time", {1, 0, 0, 2}, ""},
      {"deep chain", {2000, 1, 1, 1}, ""},
      {"deep, no branching", {2147483647, 1, 1, 0}, ""},
      {"three", {3, 1, 0}, "Random tree parameters need 4 or 5 numbers, not 3."},
      {"six", {3, 1, 0, 1, 1, 1}, "Random tree parameters need 4 or 5 numbers, not 6."},
      {"negative level", {-1, 1, 0, 2},
       "Random tree parameter MaxTreeLevel is -1; it must be from 0 to 2147483647."},
      {"level too large", {2147483648.0, 1, 0, 2},
       "Random tree parameter MaxTreeLevel is 2.14748e+09; it must be from 0 to 2147483647."},
      {"negative time", {3, -0.5, 0, 2},
       "Random tree parameter meanTime is -0.5; it must be from 0 to 4294967295."},
      {"rate not a number", {3, 1, std::nan(""), 2},
       "Random tree parameter substitutionRate is nan; it must be from 0 to 2147483647."},
      {"rate infinite", {3, 1, HUGE_VAL, 2},
       "Random tree parameter substitutionRate is inf; it must be from 0 to 2147483647."},
      {"rate too large", {3, 1, 2147483648.0, 2},
       "Random tree parameter substitutionRate is 2.14748e+09; it must be from 0 to 2147483647."},
      {"mean branches too large", {3, 1, 0, 2147483648.0, 2},
       "Random tree parameter meanBranchNo is 2.14748e+09; it must be from 0 to 2147483647."},
      {"largest values", {1, 4294967295.0, 2147483647.0, 2147483647.0, 4294967295.0}, ""},
      {"branches too large", {3, 1, 0, 4294967296.0},
       "Random tree parameter BranchNo is 4.29497e+09; it must be from 0 to 4294967295."},
      {"max branches negative", {3, 1, 0, 2, -2},
       "Random tree parameter maxBranchNo is -2; it must be from 0 to 4294967295."},
      {"time 0", {2, 0.9, 0, 2},
       "Random tree parameter meanTime must be at least 1 when MaxTreeLevel is 2 or more."},
      {"too many nodes", {40, 1, 0, 2},
       "Random tree parameters would grow a tree too large for memory (MaxTreeLevel 40 with 2 "
       "children per node)."},
      {"too deep a chain", {3000, 1, 1, 5, 1},
       "Random tree parameters would grow a tree too large for memory (MaxTreeLevel 3000 with 1 "
       "children per node)."},
      {"huge fan", {2, 1, 0, 4294967295.0},
       "Random tree parameters would grow a tree too large for memory (MaxTreeLevel 2 with "
       "4294967295 children per node)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    // stderr is captured so that each case can require silence on success and exactly one "Error:
    // " line on refusal.
    const bool ok = ValidTreeParams(c.values);
    const std::string err = testing::internal::GetCapturedStderr();
    if (*c.message == '\0') {
      EXPECT_TRUE(ok);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(err, std::string("Error: ") + c.message + "\n");
    }
  }
}

// With the wrong argument count the tool prints both usage lines to stdout and still returns 0.
// Four valid values print the tree text and a newline, and a refused value writes nothing to
// stdout, sends the error to stderr and returns 1.
TEST_F(PhyloTreeTest, StandaloneTool) {
  char prog[] = "vantry", a3[] = "3", a1[] = "1", a0[] = "0", a2[] = "2", neg[] = "-1";
  char* usage[] = {prog, a3, a1};
  testing::internal::CaptureStdout();
  EXPECT_EQ(VantryMain(3, usage), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Usage: vantry MaxTreeLevel meanTime substitutionRate BranchNo\n"
            "Usage: vantry MaxTreeLevel meanTime substitutionRate meanBranchNo maxBranchNo\n");

  char* four[] = {prog, a3, a1, a0, a2};
  testing::internal::CaptureStdout();
  EXPECT_EQ(VantryMain(5, four), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "((3:0,4:0)1:0,(5:0,6:0)2:0)0\n");

  char* bad[] = {prog, neg, a1, a0, a2};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(VantryMain(5, bad), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Random tree parameter MaxTreeLevel is -1; it must be from 0 to 2147483647.\n");
}

}  // namespace
