// Alignment of the evolved sequences: nodes are filled by hand, so each case
// shows exactly which histories give which columns.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "evolution/RndGenerator.h"
#include "evolution/TreeEvol.h"
#include "promoter/FuncConstraints.h"
#include "promoter/GlibcRandom.h"
#include "promoter/Scan4Motif.h"
#include "TreeEvol_fixtures.h"

using namespace tree_test;

namespace {

// One site per character: "ACGT" present, "acgt" inserted, "-" a deleted
// root site, "=" an inserted site deleted again.
Sequence Sites(const std::string& code) {
  // Only non-deleted sites count towards m_length. 0x08 is the deletion bit, and 0x0C adds the
  // insertion bit 0x04 to it.
  Sequence s;
  for (char ch : code) {
    Nucleotide n(0, 1.0);
    if (ch == '-') {
      n.m_flags = 0x08;
    } else if (ch == '=') {
      n.m_flags = 0x0C;
    } else {
      n.FromChar(ch);
      // FromChar accepts lower-case bases, so the case only decides whether the insertion bit is
      // set.
      if (std::islower(static_cast<unsigned char>(ch))) n.m_flags |= Nucleotide::kInserted;
    }
    if (!n.IsDeleted()) ++s.m_length;
    s.m_sites.push_back(n);
  }
  return s;
}

using Rows = std::map<std::string, std::string>;

// Fills every node (the root included) and aligns.
Rows AlignNodes(Tree& t, const Rows& seqs) {
  // The synthetic root gets its own name as label, like the named nodes; no row for it appears in
  // any expected result.
  t.m_nodes[Tree::kRootName].m_label = Tree::kRootName;
  // at() throws for a name that is not a node, so every key of seqs must name one; each node gets
  // a single section.
  for (const auto& kv : seqs) t.m_nodes.at(kv.first).m_seqs = {Sites(kv.second)};
  Rows aln;
  t.Align(aln);
  return aln;
}

// A column that one node's insertion opens shows '+' in every node without a site there, and
// aligned letters are upper case. Independent insertions at one spot line up from the left: X's
// one site and Y's two give "G+" and "TT".
TEST(Align, Cases) {
  // Tree: R(P(X, Y), Z); "_R()()T" is the synthetic root above R.
  const struct {
    const char* name;
    Rows seqs;
    Rows want;
  } kCases[] = {
      {"no indels",
       {{Tree::kRootName, "ACGT"}, {"R", "ACGT"}, {"P", "ACGT"}, {"X", "ACGA"}, {"Y", "TCGT"}, {"Z", "ACGT"}},
       {{"R", "ACGT"}, {"P", "ACGT"}, {"X", "ACGA"}, {"Y", "TCGT"}, {"Z", "ACGT"}}},
      {"deletion in a leaf",
       {{Tree::kRootName, "ACGT"}, {"R", "ACGT"}, {"P", "ACGT"}, {"X", "AC-T"}, {"Y", "ACGT"}, {"Z", "ACGT"}},
       {{"R", "ACGT"}, {"P", "ACGT"}, {"X", "AC-T"}, {"Y", "ACGT"}, {"Z", "ACGT"}}},
      {"insertion of two sites in a leaf",
       {{Tree::kRootName, "ACGT"}, {"R", "ACGT"}, {"P", "ACGT"}, {"X", "ACgaGT"}, {"Y", "ACGT"}, {"Z", "ACGT"}},
       {{"R", "AC++GT"}, {"P", "AC++GT"}, {"X", "ACGAGT"}, {"Y", "AC++GT"}, {"Z", "AC++GT"}}},
      {"insertion on an inner branch, deleted in one child",
       {{Tree::kRootName, "ACGT"}, {"R", "ACGT"}, {"P", "ACtcGT"}, {"X", "AC==GT"}, {"Y", "ACtcGT"}, {"Z", "ACGT"}},
       {{"R", "AC++GT"}, {"P", "ACTCGT"}, {"X", "AC==GT"}, {"Y", "ACTCGT"}, {"Z", "AC++GT"}}},
      {"independent insertions at one position share a column",
       {{Tree::kRootName, "ACGT"}, {"R", "ACGT"}, {"P", "ACGT"}, {"X", "ACgGT"}, {"Y", "ACttGT"}, {"Z", "ACGT"}},
       {{"R", "AC++GT"}, {"P", "AC++GT"}, {"X", "ACG+GT"}, {"Y", "ACTTGT"}, {"Z", "AC++GT"}}},
      {"insertion at the very end",
       {{Tree::kRootName, "ACGT"}, {"R", "ACGT"}, {"P", "ACGT"}, {"X", "ACGT"}, {"Y", "ACGTaa"}, {"Z", "ACGT"}},
       {{"R", "ACGT++"}, {"P", "ACGT++"}, {"X", "ACGT++"}, {"Y", "ACGTAA"}, {"Z", "ACGT++"}}},
      {"insertion before a deleted site, and a row ending early",
       {{Tree::kRootName, "ACGT"}, {"R", "ACGT"}, {"P", "ACGT"}, {"X", "c-CGT"}, {"Y", "ACG"}, {"Z", "ACGTg"}},
       {{"R", "+ACGT+"}, {"P", "+ACGT+"}, {"X", "C-CGT+"}, {"Y", "+ACG++"}, {"Z", "+ACGTG"}}},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    Tree t;
    // R hangs below the synthetic root with length 0, which none of these rows depend on.
    AddTree(t, Inner("R", 0, Inner("P", 1, Leaf("X", 1), Leaf("Y", 1)), Leaf("Z", 1)));
    EXPECT_EQ(AlignNodes(t, k.seqs), k.want);
  }
}

TEST(Align, HiddenLabelsAndOtherEntries) {
  Tree t;
  // The rows written are P, X and Z only: the unlabelled top node, the synthetic root and "_h" get
  // none. "_h"'s inserted site still opens a '+' column in the others. An entry not named after a
  // node is left alone, and one named after a node is overwritten.
  AddTree(t, Inner(nullptr, 0, Inner("P", 1, Leaf("X", 1), Leaf("_h", 1)), Leaf("Z", 1)));
  t.m_nodes[Tree::kRootName].m_label = Tree::kRootName;
  for (auto& kv : t.m_nodes) kv.second.m_seqs = {Sites("AC")};
  t.m_nodes.at("_h").m_seqs = {Sites("ACt")};
  Rows aln{{"other", "kept"}, {"X", "replaced"}};
  t.Align(aln);
  EXPECT_EQ(aln, (Rows{{"other", "kept"}, {"P", "AC+"}, {"X", "AC+"}, {"Z", "AC+"}}));
}

TEST(Align, SectionsAreJoined) {
  // Adding the same tree twice gives each node two sections, and Align joins them in order; A's
  // inserted "g" in the second section opens a column that R shows as '+'.
  Tree t;
  AddTree(t, Inner("R", 0, Leaf("A", 1)));
  AddTree(t, Inner("R", 0, Leaf("A", 1)));
  t.m_nodes.at(Tree::kRootName).m_label = Tree::kRootName;
  t.m_nodes.at("R").m_seqs = {Sites("AC"), Sites("GT")};
  t.m_nodes.at("A").m_seqs = {Sites("A-"), Sites("gGT")};
  Rows aln;
  t.Align(aln);
  EXPECT_EQ(aln, (Rows{{"A", "A-GGT"}, {"R", "AC+GT"}}));
}

// After a real data set with indels: rows of one length, whose letters are
// each node's present sites in order.
TEST(Align, RowsMatchEvolvedSequences) {
  constraints c(scanmotif(), 0);
  Tree t;
  AddTree(t, Inner("R", 0, Inner("P", 0.4, Leaf("A", 0.3), Leaf("B", 0.6)),
                   Inner("Q", 0.2, Leaf("C", 0.5), Leaf("D", 0.1))));
  ASSERT_TRUE(SetupJC(t, 2, {"NB", 0.1, {1, 0.5}}, {"PL", 0.1, {1.5, 10}}));
  ASSERT_TRUE(t.SetupRoot({std::string(200, 'A')}, {}, {}));
  // Both generators are seeded, so the evolved data and the alignment repeat on every run.
  mt_srand(5);
  glibc_srandom(5);
  ASSERT_TRUE(t.Evolve(c));
  Rows aln;
  t.Align(aln);
  ASSERT_EQ(aln.size(), 7u);
  const std::size_t width = aln.at("R").size();
  // A width above the 200 root sites shows that at least one insertion took place.
  EXPECT_GT(width, 200u);
  bool sawGap = false;
  for (const auto& kv : aln) {
    SCOPED_TRACE(kv.first);
    EXPECT_EQ(kv.second.size(), width);
    std::string letters;
    // Dropping every gap sign must leave exactly the node's present bases across all sections,
    // upper-cased and in order.
    for (char ch : kv.second) {
      if (ch == '-' || ch == '+' || ch == '=')
        sawGap = true;
      else
        letters.push_back(ch);
    }
    std::string dna;
    for (const Sequence& s : t.m_nodes.at(kv.first).m_seqs) dna += s.toDNA();
    for (char& ch : dna) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(letters, dna);
  }
  EXPECT_TRUE(sawGap);
  Rows again;
  // Aligning again gives the same rows, so Align leaves the node sequences as they were.
  t.Align(again);
  EXPECT_EQ(again, aln);
}

}  // namespace
