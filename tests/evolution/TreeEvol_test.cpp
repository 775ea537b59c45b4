/*
 * Checks the sequence model and the tree set-up of the evolution simulator. A Nucleotide keeps its
 * base in the low two bits of m_flags, with 0x04 marking an insertion and 0x08 a deletion, and
 * m_rate -1 for a rate not yet drawn. A Sequence edits these sites while m_length counts its
 * present ones, and a Tree::Node holds one Sequence section per tree. Tree::ProcessTree merges
 * each parsed tree into one map of nodes keyed by name, adding a section each time. SetupEvolution
 * then builds the rate matrix, its eigen-decomposition and the indel models, and SetupRoot builds
 * the root sequences in whole patterns of the configured width. Every refusal returns false and
 * writes one "Error: " line to stderr.
 */
#include "evolution/TreeEvol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "evolution/RndGenerator.h"
#include "promoter/FuncConstraints.h"
#include "promoter/Scan4Motif.h"
#include "TreeEvol_fixtures.h"

using namespace tree_test;

namespace {

// ------------------------------------------------------------ Nucleotide

TEST(Nucleotide, DefaultIsStillToBeDrawn) {
  // All four flag bits set: deleted and inserted with base bits 3, and rate -1, marks a site whose
  // base and rate are still to be drawn.
  Nucleotide n;
  EXPECT_EQ(n.m_flags, 0x0F);
  EXPECT_EQ(n.m_rate, -1.0);
  EXPECT_TRUE(n.IsDeleted());
}

TEST(Nucleotide, FromCharAndToChar) {
  const struct {
    char in;
    bool ok;
    int flags;
  } kCases[] = {{'A', true, 0}, {'c', true, 1}, {'G', true, 2}, {'t', true, 3},
                {'N', false, 0x0F}, {'-', false, 0x0F}, {'u', false, 0x0F}};
  // FromChar takes A, C, G or T in either case and sets the flags to 0 to 3; any other character
  // returns false and leaves the flags and the rate untouched.
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.in);
    Nucleotide n;
    EXPECT_EQ(n.FromChar(k.in), k.ok);
    EXPECT_EQ(n.m_flags, k.flags);
    EXPECT_EQ(n.m_rate, -1.0);
  }
  // A present root site shows its base letter, an inserted present site shows '+', a deleted root
  // site '-' and an inserted site deleted again '='.
  EXPECT_EQ(Nucleotide(0x02, 1).ToChar(), 'G');
  EXPECT_EQ(Nucleotide(0x06, 1).ToChar(), '+');
  EXPECT_EQ(Nucleotide(0x0B, 1).ToChar(), '-');
  EXPECT_EQ(Nucleotide(0x0D, 1).ToChar(), '=');
}

TEST(Nucleotide, DeleteKeepsBaseAndInsertion) {
  Nucleotide a(0x02, 1), b(0x05, 1);
  // Delete sets only the 0x08 bit: 0x02 becomes 0x0A and 0x05 becomes 0x0D.
  a.Delete();
  b.Delete();
  EXPECT_EQ(a.m_flags, 0x0A);
  EXPECT_EQ(b.m_flags, 0x0D);
}

// -------------------------------------------------------------- Sequence

TEST(Sequence, LengthConstructorCountsDefaultSites) {
  // Default sites are marked deleted, yet m_length counts all 5 because they are still to be
  // drawn.
  Sequence s(5);
  EXPECT_EQ(s.m_sites.size(), 5u);
  EXPECT_EQ(s.m_length, 5u);
}

TEST(Sequence, SeqPosSkipsDeleted) {
  Sequence s = Seq("ACGTA");
  s.m_sites[0].Delete();
  s.m_sites[2].Delete();
  s.m_length = 3;
  // With entries 0 and 2 deleted, the present sites lie at 1, 3 and 4.
  EXPECT_EQ(s.SeqPos(0), 1u);
  EXPECT_EQ(s.SeqPos(1), 3u);
  EXPECT_EQ(s.SeqPos(2), 4u);
}

// The n-th present entry found by a plain scan; the size when there is none.
std::size_t NthPresent(const Sequence& s, std::uint64_t n) {
  for (std::size_t i = 0; i < s.m_sites.size(); ++i)
    if (!s.m_sites[i].IsDeleted() && n-- == 0) return i;
  return s.m_sites.size();
}

// Insertion counts every entry it is given, deleted ones too, and the length
// constructor counts sites still to be drawn (marked deleted): m_length then
// exceeds the present entries, and SeqPos must still find the right one, or
// the end when there is none.
TEST(Sequence, SeqPosWhenLengthCountsDeletedEntries) {
  const Nucleotide insA(0x04, 1.0), insDeletedC(0x0D, 1.0);
  const struct {
    const char* name;
    std::function<Sequence()> make;
  } kCases[] = {
      {"one deleted among two inserted",
       [&] {
         Sequence s = Seq("ACGT");
         const Nucleotide ins[] = {insA, insDeletedC};
         // Two entries are inserted, so m_length rises by 2 though one of them is deleted;
         // m_lengthExact turns false.
         s.Insertion(2, ins, ins + 2);
         return s;
       }},
      {"five deleted inserted into 30",
       [&] {
         Sequence s = Seq(std::string(30, 'G'));
         const std::vector<Nucleotide> ins(5, insDeletedC);
         s.Insertion(10, ins.data(), ins.data() + ins.size());
         return s;
       }},
      {"then appended", [&] {
         Sequence s = Seq(std::string(20, 'T'));
         Sequence t = Seq("AC");
         const Nucleotide ins[] = {insDeletedC, insDeletedC, insDeletedC};
         t.Insertion(1, ins, ins + 3);
         // Appending a sequence whose count is inexact carries the inexact flag into the result.
         s.Append(t);
         return s;
       }},
      {"sites still to be drawn", [] { return Sequence(12); }},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    const Sequence s = k.make();
    EXPECT_FALSE(s.m_lengthExact);
    // Positions run up to m_length + 1, so SeqPos must also give the entry count for positions
    // with no present site.
    for (std::uint64_t n = 0; n < s.m_length + 2; ++n) EXPECT_EQ(s.SeqPos(n), NthPresent(s, n)) << n;
  }
  // Present entries inserted keep the count exact.
  Sequence s = Seq("ACGT");
  const Nucleotide ins[] = {insA, insA};
  s.Insertion(1, ins, ins + 2);
  EXPECT_TRUE(s.m_lengthExact);
}

TEST(Sequence, DeletionPassesOverDeletedAndStopsAtEnd) {
  Sequence s = Seq("ACGTA");
  s.m_sites[1].Delete();
  s.m_length = 4;
  // Deletion returns how many present sites it marked, passes over entries already deleted, lowers
  // m_length by that count and stops at the end. A start at the end or a count of 0 marks nothing.
  EXPECT_EQ(s.Deletion(1, 3), 3u);  // starts at a deleted entry
  EXPECT_EQ(Text(s), "A----");
  EXPECT_EQ(s.m_length, 1u);

  Sequence t = Seq("ACGTA");
  EXPECT_EQ(t.Deletion(3, 3), 2u);  // only two left before the end
  EXPECT_EQ(Text(t), "ACG--");
  EXPECT_EQ(t.m_length, 3u);
  EXPECT_EQ(t.Deletion(5, 2), 0u);
  EXPECT_EQ(t.Deletion(0, 0), 0u);
}

TEST(Sequence, DeletionOfInsertedSiteGivesType3) {
  Sequence s;
  s.m_sites = {Nucleotide(0x04 | 1, 1)};
  s.m_length = 1;
  // Deleting an inserted C gives 0x0D, shown as '='.
  EXPECT_EQ(s.Deletion(0, 1), 1u);
  EXPECT_EQ(s.m_sites[0].m_flags, 0x0D);
  EXPECT_EQ(Text(s), "=");
}

TEST(Sequence, InsertionAtEndAppendsAndOutsideDoesNothing) {
  Sequence s = Seq("AC");
  const Nucleotide ins[] = {Nucleotide(0x07, 1), Nucleotide(0x06, 1)};
  // Insertion returns the number of entries added. A position equal to the entry count appends,
  // position 0 prepends, and a position past the end adds nothing.
  EXPECT_EQ(s.Insertion(2, ins, ins + 2), 2u);
  EXPECT_EQ(Text(s), "AC++");
  EXPECT_EQ(s.m_length, 4u);
  EXPECT_EQ(s.Insertion(5, ins, ins + 2), 0u);
  EXPECT_EQ(s.m_sites.size(), 4u);
  EXPECT_EQ(s.Insertion(0, ins, ins + 1), 1u);
  EXPECT_EQ(Text(s), "+AC++");
}

TEST(Sequence, AppendToStringToDna) {
  Sequence s;
  s.m_sites = {Nucleotide(0x00, 1), Nucleotide(0x05, 1), Nucleotide(0x0A, 1), Nucleotide(0x0F, 1)};
  s.m_length = 2;
  // toDNA writes only present sites, inserted ones included, in lower case; ToString shows every
  // entry.
  EXPECT_EQ(s.toDNA(), "ac");
  EXPECT_EQ(Text(s), "A+-=");
  Sequence t = Seq("GG");
  // Append returns the appended sequence's m_length, 2 here, and adds it to the receiver's count:
  // 2 + 2 = 4.
  EXPECT_EQ(t.Append(s), 2u);
  EXPECT_EQ(t.m_length, 4u);
  EXPECT_EQ(Text(t), "GGA+-=");
}

TEST(TreeNode, SeqPosAcrossSections) {
  Tree::Node n;
  n.m_seqs = {Seq("AC"), Seq("GT"), Seq("")};
  n.m_seqs[0].m_sites[1].Delete();
  n.m_seqs[0].m_length = 1;
  n.m_seqs.push_back(Seq("A"));
  // SeqLength sums the sections' m_length values: 1 + 2 + 0 + 1 = 4.
  EXPECT_EQ(n.SeqLength(), 4u);
  const struct {
    std::uint64_t n;
    std::size_t sec, idx;
  } kCases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 3, 0}, {4, 4, 0}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.n);
    const Tree::Node::Pos p = n.SeqPos(k.n);
    EXPECT_EQ(p.section, k.sec);
    if (k.sec < 4) {
      EXPECT_EQ(p.index, k.idx);
    }
  }
  Sequence flat;
  // Flatten joins the sections with their deleted entries kept and adds up their lengths.
  n.Flatten(flat);
  EXPECT_EQ(Text(flat), "A-GTA");
  EXPECT_EQ(flat.m_length, 4u);
}

// ------------------------------------------------------------ ProcessTree

TEST(ProcessTree, LaterTreeWithSameAncestorReplacesLengths) {
  // Tree 1: R(A:1, B:2)   Tree 2: R(B:3, A:4)
  Tree t;
  auto t1 = Inner("R", 0, Leaf("A", 1), Leaf("B", 2));
  auto t2 = Inner("R", 0, Leaf("B", 3), Leaf("A", 4));
  t.ProcessTree(t1.get());
  t.ProcessTree(t2.get());
  // Each processed tree adds one section, and the node map holds R, A, B and the synthetic root.
  EXPECT_EQ(t.m_sections, 2);
  ASSERT_EQ(t.m_nodes.size(), 4u);
  Tree::Node* root = &t.m_nodes.at(Tree::kRootName);
  Tree::Node* r = &t.m_nodes.at("R");
  // m_ancestors holds one ancestor pointer per tree, in tree order.
  EXPECT_EQ(r->m_ancestors, (std::vector<Tree::Node*>{root, root}));
  EXPECT_EQ(t.m_nodes.at("A").m_ancestors, (std::vector<Tree::Node*>{r, r}));
  // Lengths are keyed by the ancestor node, so the second tree's 4 replaces the first tree's 1.
  EXPECT_EQ(t.m_nodes.at("A").m_lengths.at(r), 4.0);
  EXPECT_EQ(t.m_nodes.at("B").m_lengths.at(r), 3.0);
  EXPECT_EQ(t.m_leaves, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(t.m_nodes.at("A").m_label, "A");
}

TEST(ProcessTree, UnlabelledNodesTakeMadeUpNames) {
  // ((A, B), C) with no labels on the two inner nodes
  Tree t;
  // The two unlabelled inner nodes are named after their children's text, giving 3 leaves, 2 inner
  // nodes and the synthetic root: 6 entries. The top node's length of 0 is stored against the
  // synthetic root.
  auto t1 = Inner(nullptr, 0, Inner(nullptr, 0.5, Leaf("A", 1), Leaf("B", 1)), Leaf("C", 2));
  t.ProcessTree(t1.get());
  EXPECT_EQ(t.m_leaves, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(t.m_nodes.size(), 6u);
  ASSERT_TRUE(t.m_nodes.count("((A,B),C)"));
  ASSERT_TRUE(t.m_nodes.count("(A,B)"));
  Tree::Node& top = t.m_nodes.at("((A,B),C)");
  EXPECT_EQ(top.m_lengths.at(&t.m_nodes.at(Tree::kRootName)), 0.0);
}

TEST(ProcessTree, LeafOfFirstTreeStaysLeaf) {
  // Tree 1: (A, (B)X)R    Tree 2: ((A)B, X)R   B is a leaf first; X never is.
  Tree t;
  auto t1 = Inner("R", 0, Leaf("A", 1), Inner("X", 1, Leaf("B", 1)));
  auto t2 = Inner("R", 0, Inner("B", 1, Leaf("A", 1)), Leaf("X", 1));
  t.ProcessTree(t1.get());
  t.ProcessTree(t2.get());
  // Leaves are taken from the first tree: B stays a leaf though it has a child later, and X never
  // becomes one.
  EXPECT_EQ(t.m_leaves, (std::vector<std::string>{"A", "B"}));
}

// -------------------------------------------------------------- SetupRoot

TEST(SetupRoot, WholePatternsOnly) {
  const struct {
    const char* seq;
    std::uint64_t width;
    bool ok;
    const char* text;
    const char* err;
  } kCases[] = {
      {"acgtN", 5, false, "", "Error: Unknown character, \"N\", in Sequence\n"},
      {"acgtN", 2, true, "ACGT", ""},
      {"ACGTACG", 3, true, "ACGTAC", ""},
      {"AC", 3, true, "", ""},
  };
  // Only whole patterns of the width are kept: "ACGTACG" with width 3 keeps 6 sites and "AC" none.
  // The N fails only inside a kept pattern: width 5 keeps it, while width 2 keeps 4 sites and
  // drops it.
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.seq);
    Tree t;
    AddTree(t, Inner("R", 0, Leaf("A", 1)));
    ASSERT_TRUE(SetupJC(t, k.width));
    testing::internal::CaptureStderr();
    const bool ok = t.SetupRoot({k.seq}, {}, {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), k.err);
    EXPECT_EQ(ok, k.ok);
    if (k.ok) {
      ASSERT_EQ(t.m_rootSeqs.size(), 1u);
      EXPECT_EQ(Text(t.m_rootSeqs[0]), k.text);
      EXPECT_EQ(t.m_rootSeqs[0].m_length, std::string(k.text).size());
      for (const Nucleotide& n : t.m_rootSeqs[0].m_sites) EXPECT_EQ(n.m_rate, -1.0);
    }
  }
}

TEST(SetupRoot, LengthsGiveSitesStillToBeDrawn) {
  Tree t;
  AddTree(t, Inner("R", 0, Leaf("A", 1)));
  ASSERT_TRUE(SetupJC(t, 3));
  // A length counts patterns: 2 patterns of width 3 give 6 sites, all still to be drawn.
  ASSERT_TRUE(t.SetupRoot({}, {2}, {}));
  ASSERT_EQ(t.m_rootSeqs.size(), 1u);
  EXPECT_EQ(t.m_rootSeqs[0].m_sites.size(), 6u);
  EXPECT_EQ(t.m_rootSeqs[0].m_length, 6u);
  EXPECT_EQ(t.m_rootSeqs[0].m_sites[0].m_flags, 0x0F);
}

TEST(SetupRoot, RatesAreNormalisedBySum) {
  Tree t;
  AddTree(t, Inner("R", 0, Leaf("A", 1)));
  ASSERT_TRUE(SetupJC(t));
  // Rates are divided by the sum over the sequence's sites only, so the extra 99 is ignored: 1 /
  // (1 + 3) = 0.25 and 3 / 4 = 0.75.
  ASSERT_TRUE(t.SetupRoot({"AC"}, {}, {{1, 3, 99}}));
  EXPECT_EQ(t.m_rootSeqs[0].m_sites[0].m_rate, 0.25);
  EXPECT_EQ(t.m_rootSeqs[0].m_sites[1].m_rate, 0.75);
}

// Each case breaks one thing in an otherwise valid set-up.
TEST(SetupRoot, Refusals) {
  using Trees = std::vector<std::unique_ptr<NewickNode>>;
  const auto good = [] {
    Trees v;
    v.push_back(Inner("R", 0, Leaf("A", 1), Leaf("B", 1)));
    return v;
  };
  const struct {
    const char* name;
    std::function<Trees()> trees;
    std::vector<std::string> seqs;
    std::vector<std::vector<double>> rates;
    const char* err;
  } kCases[] = {
      {"node missing from the second tree",
       [] {
         Trees v;
         v.push_back(Inner("R", 0, Leaf("A", 1), Leaf("B", 1)));
         v.push_back(Inner("R", 0, Leaf("A", 1)));
         return v;
       },
       {"AC", "AC"}, {},
       "Error: Node \"B\" is missing from tree 2; every tree must name the same nodes.\n"},
      {"node missing from the first tree",
       [] {
         Trees v;
         v.push_back(Inner("R", 0, Leaf("A", 1)));
         v.push_back(Inner("R", 0, Leaf("A", 1), Leaf("B", 1)));
         return v;
       },
       {"AC", "AC"}, {},
       "Error: Node \"B\" is missing from tree 1; every tree must name the same nodes.\n"},
      {"node named twice",
       [] {
         Trees v;
         v.push_back(Inner("R", 0, Leaf("A", 1), Inner("X", 1, Leaf("A", 1))));
         return v;
       },
       {"AC"}, {}, "Error: Node \"A\" is named more than once in tree 1.\n"},
      {"ancestors loop across trees",
       [] {
         Trees v;
         v.push_back(Inner("R", 0, Inner("A", 1, Leaf("B", 1))));
         v.push_back(Inner("R", 0, Inner("B", 1, Leaf("A", 1))));
         return v;
       },
       {"AC", "AC"}, {}, "Error: Node \"A\" descends from itself through the trees.\n"},
      {"branch length not finite",
       [] {
         Trees v;
         v.push_back(Inner("R", 0, Leaf("A", std::numeric_limits<double>::quiet_NaN())));
         return v;
       },
       {"AC"}, {}, "Error: The branch length of node \"A\" is not a finite number.\n"},
      {"fewer roots than trees",
       [] {
         Trees v;
         v.push_back(Inner("R", 0, Leaf("A", 1)));
         v.push_back(Inner("R", 0, Leaf("A", 1)));
         return v;
       },
       {"AC"}, {}, "Error: 1 root sequences are given for 2 trees.\n"},
      {"rate row missing", good, {"AC", "GT"}, {{1, 1}},
       "Error: Rates are missing for root sequence 2.\n"},
      {"rate row short", good, {"ACGT"}, {{1, 1, 1}},
       "Error: Rates for root sequence 1 hold 3 values for its 4 sites.\n"},
      {"rates summing to zero", good, {"AC"}, {{1, -1}},
       "Error: Rates for root sequence 1 must have a finite sum other than zero.\n"},
      {"rate not a number", good, {"AC"}, {{1, std::numeric_limits<double>::infinity()}},
       "Error: Rates for root sequence 1 must be numbers.\n"},
  };
  // Trees are merged without complaint; the missing, repeated and looping nodes, the bad lengths
  // and the rate errors are all refused by SetupRoot.
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    Tree t;
    Trees trees = k.trees();
    for (auto& tr : trees) t.ProcessTree(tr.get());
    ASSERT_TRUE(SetupJC(t));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(t.SetupRoot(k.seqs, {}, k.rates));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), k.err);
  }
}

// --------------------------------------------------------- SetupEvolution

TEST(SetupEvolution, JukesCantorRateMatrix) {
  Tree t;
  ASSERT_TRUE(SetupJC(t));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(t.m_Q[i][j], i == j ? -1.0 : 1.0 / 3, 1e-12);
  int zeros = 0;
  for (int i = 0; i < 4; ++i) {
    if (t.m_eigenValues[i] == 0.0)
      ++zeros;
    else
      EXPECT_NEAR(t.m_eigenValues[i], -4.0 / 3, 1e-12);
  }
  EXPECT_EQ(zeros, 1);
  // Default indel parameters create no insertion or deletion model.
  EXPECT_EQ(t.m_insModel, nullptr);
  EXPECT_EQ(t.m_delModel, nullptr);
}

// Q = U diag(lambda) Uinv and U Uinv = I, and each row of Q sums to 0, for
// an unequal model with rate heterogeneity in the pattern.
TEST(SetupEvolution, DecompositionReproducesQ) {
  Tree t;
  double freqs[4] = {0.1, 0.2, 0.3, 0.0};
  const double rates[6] = {1, 4, 0.5, 0.7, 3, 1};
  ASSERT_TRUE(t.SetupEvolution(freqs, rates, {}, {}, 3, {0, 0.5, 0}, {0.1, 0, 0.2}, {1, 2, 0.5}, 1));
  // The fourth frequency is computed as 1 minus the other three and written back: 1 - 0.6 = 0.4.
  EXPECT_NEAR(freqs[3], 0.4, 1e-15);
  Matrix44 d(t.m_eigenValues), ud, q, id;
  MatrixMult(ud, t.m_U, d);
  MatrixMult(q, ud, t.m_Uinv);
  MatrixMult(id, t.m_U, t.m_Uinv);
  for (int i = 0; i < 4; ++i) {
    double row = 0;
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(q[i][j], t.m_Q[i][j], 1e-12);
      EXPECT_NEAR(id[i][j], i == j ? 1.0 : 0.0, 1e-12);
      row += t.m_Q[i][j];
    }
    EXPECT_NEAR(row, 0.0, 1e-12);
  }
  // Mean rate of a pattern position: Width / sum((1 - iota) scale).
  double mu = 0;
  for (int i = 0; i < 4; ++i) mu -= freqs[i] * t.m_Q[i][i];
  // With iota 0.1, 0, 0.2 and scales 1, 2, 0.5 the sum is 0.9 + 2 + 0.4 = 3.3, so the mean rate is
  // 3 / 3.3 ≈ 0.909.
  EXPECT_NEAR(mu, 3.0 / (0.9 * 1 + 1 * 2 + 0.8 * 0.5), 1e-12);
}

TEST(SetupEvolution, FourthFrequencyWrittenBack) {
  Tree t;
  double freqs[4] = {0.3, 0.3, 0.3, 5.0};
  const double rates[6] = {1, 1, 1, 1, 1, 1};
  ASSERT_TRUE(t.SetupEvolution(freqs, rates, {}, {}, 1, {0}, {0}, {1}, 1));
  // The given 5.0 is replaced by 1 - 0.9 = 0.1, and the last cumulative frequency is exactly 1.
  EXPECT_NEAR(freqs[3], 0.1, 1e-15);
  EXPECT_NEAR(t.m_cumFreqs[2], 0.9, 1e-15);
  EXPECT_EQ(t.m_cumFreqs[3], 1.0);

  // Only the sign of the given fourth is looked at; one that is not a number
  // is replaced like any other.
  Tree u;
  double given[4] = {0.3, 0.3, 0.3, std::numeric_limits<double>::quiet_NaN()};
  ASSERT_TRUE(u.SetupEvolution(given, rates, {}, {}, 1, {0}, {0}, {1}, 1));
  EXPECT_NEAR(given[3], 0.1, 1e-15);
}

// A zero frequency divides by zero in the symmetrised matrix; on A the values
// that are not numbers lie only where the decomposition does not look, yet
// every base is refused alike. So is a frequency that is not a number.
TEST(SetupEvolution, ZeroOrNaNFrequencyIsRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    double freqs[4];
  } kCases[] = {
      {"A 0", {0.0, 0.3, 0.3, 0.4}},       {"C 0", {0.25, 0.0, 0.25, 0.5}},
      {"G 0", {0.25, 0.25, 0.0, 0.5}},     {"T 0", {0.25, 0.25, 0.5, 0.0}},
      {"A NaN", {nan, 0.25, 0.25, 0.5}},   {"C NaN", {0.25, nan, 0.25, 0.5}},
      {"G NaN", {0.25, 0.25, nan, 0.5}},
  };
  const double f81[6] = {1, 1, 1, 1, 1, 1};
  const double gtr[6] = {1, 4, 0.5, 0.7, 3, 1};
  for (const auto& k : kCases) {
    for (const double* rates : {f81, gtr}) {
      SCOPED_TRACE(k.name);
      Tree t;
      double freqs[4];
      std::copy(k.freqs, k.freqs + 4, freqs);
      testing::internal::CaptureStderr();
      EXPECT_FALSE(t.SetupEvolution(freqs, rates, {}, {}, 1, {0}, {0}, {1}, 1));
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Eigensystem failed to converge.\n");
    }
  }
}

TEST(SetupEvolution, EventRateConstants) {
  Tree t;
  const IndelModel::Params ins{"US", 0.1, {1.0}};
  const IndelModel::Params del{"NB", 0.2, {2, 0.5}};  // mean length 3
  double freqs[4] = {0.25, 0.25, 0.25, 0.25};
  const double rates[6] = {1, 1, 1, 1, 1, 1};
  ASSERT_TRUE(t.SetupEvolution(freqs, rates, ins, del, 1, {0}, {0}, {1}, 1));
  EXPECT_NE(t.m_insModel, nullptr);
  EXPECT_NE(t.m_delModel, nullptr);
  // The total event rate is the sum of the two lambdas: 0.1 + 0.2 = 0.3.
  EXPECT_DOUBLE_EQ(t.m_totalRate, 0.3);
  EXPECT_DOUBLE_EQ(t.m_rateConst, 0.5);
  EXPECT_EQ(t.m_insRate[0], 0.1);
  EXPECT_EQ(t.m_insRate[1], 0.1);
}

TEST(SetupEvolution, ZeroLambdaNeverLooksAtTheName) {
  Tree t;
  double freqs[4] = {0.25, 0.25, 0.25, 0.25};
  const double rates[6] = {1, 1, 1, 1, 1, 1};
  // With both lambdas 0 the unknown name "XY" is never checked, no model is made and the rate
  // constant stays 0.
  ASSERT_TRUE(t.SetupEvolution(freqs, rates, {"XY", 0, {}}, {"XY", 0, {}}, 1, {0}, {0}, {1}, 1));
  EXPECT_EQ(t.m_insModel, nullptr);
  EXPECT_EQ(t.m_rateConst, 0.0);
}

TEST(SetupEvolution, Rejections) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double freqs[4];
    double rates[6];
    IndelModel::Params ins, del;
    std::uint64_t width;
    std::vector<double> gamma, iota, scale;
    double treeScale;
    const char* err;  // the last line written
  };
  // Lambda 0 switches an indel process off, so these parameters pass whatever the width.
  const IndelModel::Params off{"NB", 0, {1}};
  // An infinite lambda gets the same "must not be negative" message as a negative one. Gamma may
  // be 0 but not negative, infinite or NaN. A pattern whose every iota is 1 leaves no rate, so the
  // eigensystem fails; model names are matched case-sensitively.
  const Case kCases[] = {
      {"negative given fourth frequency", {0.25, 0.25, 0.25, -0.1}, {1, 1, 1, 1, 1, 1}, off, off,
       1, {0}, {0}, {1}, 1, "Error: Nucleotide frequences need to be positive.\n"},
      {"frequencies above 1", {0.5, 0.4, 0.2, 0}, {1, 1, 1, 1, 1, 1}, off, off, 1, {0}, {0}, {1},
       1, "Error: Nucleotide frequencies need to sum to 1.0.\n"},
      {"negative rate", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, -1, 1, 1}, off, off, 1, {0}, {0},
       {1}, 1, "Error: Substitution rates need to be positive.\n"},
      {"rate not a number", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, nan}, off, off, 1, {0},
       {0}, {1}, 1, "Error: Substitution rates need to be positive.\n"},
      {"negative insertion lambda", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1},
       {"NB", -1, {1, 0}}, off, 1, {0}, {0}, {1}, 1,
       "Error: Lambda (Ins) must not be negative.\n"},
      {"infinite deletion lambda", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off,
       {"NB", inf, {1, 0}}, 1, {0}, {0}, {1}, 1, "Error: Lambda (Del) must not be negative.\n"},
      {"width 0", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off, off, 0, {}, {}, {}, 1,
       "Error: Width must be positive.\n"},
      {"gamma size", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off, off, 3, {-5, 0}, {0, 0, 0},
       {1, 1, 1}, 1, "Error: Gamma must have the same size as the value of Width.\n"},
      {"iota size", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off, off, 2, {0, 0}, {0},
       {1, 1}, 1, "Error: Iota must have the same size as the value of Width.\n"},
      {"scale size", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off, off, 1, {0}, {0}, {},
       1, "Error: Scale must have the same size as the value of Width.\n"},
      {"negative gamma", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off, off, 1, {-1}, {0},
       {1}, 1, "Error: Invalid Gamma, \"-1.000000\".  Gamma must be positive.\n"},
      {"infinite gamma (Alpha 0)", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off, off, 1,
       {inf}, {0}, {1}, 1, "Error: Invalid Gamma, \"inf\".  Gamma must be positive.\n"},
      {"gamma not a number", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off, off, 1, {nan},
       {0}, {1}, 1, "Error: Invalid Gamma, \"nan\".  Gamma must be positive.\n"},
      {"iota above 1", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off, off, 1, {0}, {1.5},
       {1}, 1, "Error: Invalid Iota, \"1.500000\".  Iota must be a probability.\n"},
      {"iota not a number", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off, off, 1, {0},
       {nan}, {1}, 1, "Error: Invalid Iota, \"nan\".  Iota must be a probability.\n"},
      {"scale 0", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off, off, 1, {0}, {0}, {0}, 1,
       "Error: Invalid Scale, \"0.000000\". Scale must be positive.\n"},
      {"scale not a number", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off, off, 1, {0},
       {0}, {nan}, 1, "Error: Invalid Scale, \"nan\". Scale must be positive.\n"},
      {"tree scale 0", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off, off, 1, {0}, {0}, {1},
       0, "Error: Invalid TreeScale, \"0.000000\". TreeScale must be positive.\n"},
      {"tree scale not a number", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off, off, 1,
       {0}, {0}, {1}, nan, "Error: Invalid TreeScale, \"nan\". TreeScale must be positive.\n"},
      {"all rates 0", {0.25, 0.25, 0.25, 0.25}, {0, 0, 0, 0, 0, 0}, off, off, 1, {0}, {0}, {1},
       1, "Error: Eigensystem failed to converge.\n"},
      {"every iota 1", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off, off, 1, {0}, {1}, {1},
       1, "Error: Eigensystem failed to converge.\n"},
      {"unknown insertion model", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1},
       {"XY", 0.1, {1}}, off, 1, {0}, {0}, {1}, 1,
       "Error: Unknown insertion model: \"XY\".\n"},
      {"lower-case model name", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off,
       {"nb", 0.1, {1, 0}}, 1, {0}, {0}, {1}, 1, "Error: Unknown deletion model: \"nb\".\n"},
      {"bad insertion parameters", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1},
       {"NB", 0.1, {1}}, off, 1, {0}, {0}, {1}, 1,
       "Error: Insertion model parameters not specified correctly.\n"},
      {"bad deletion parameters", {0.25, 0.25, 0.25, 0.25}, {1, 1, 1, 1, 1, 1}, off,
       {"US", 0.1, {1.2}}, 1, {0}, {0}, {1}, 1,
       "Error: Deletion model parameters not specified correctly.\n"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    Tree t;
    double freqs[4];
    std::copy(k.freqs, k.freqs + 4, freqs);
    testing::internal::CaptureStderr();
    const bool ok = t.SetupEvolution(freqs, k.rates, k.ins, k.del, k.width, k.gamma, k.iota,
                                     k.scale, k.treeScale);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    const std::string want = k.err;
    // Only the last line is compared exactly, because a model's own complaint comes before the
    // parameter error.
    ASSERT_GE(err.size(), want.size()) << err;
    EXPECT_EQ(err.substr(err.size() - want.size()), want);
    // The models' own message comes first; every other failure is one line.
    if (want.find("model parameters") == std::string::npos)
      EXPECT_EQ(err, want);
    else
      EXPECT_GT(err.size(), want.size());
  }
}

TEST(SetupEvolution, ReportsGammaValueOfZeroAndIotaOfOneAsValid) {
  Tree t;
  double freqs[4] = {0.25, 0.25, 0.25, 0.25};
  const double rates[6] = {1, 1, 1, 1, 1, 1};
  // Gamma 0 is accepted, and iota 1 at one position is accepted while another position keeps a
  // nonzero rate.
  EXPECT_TRUE(t.SetupEvolution(freqs, rates, {}, {}, 2, {0, 0}, {1, 0}, {1, 1}, 1));
}

}  // namespace
