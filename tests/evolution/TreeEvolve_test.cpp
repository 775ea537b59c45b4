// Evolution along branches: exact cases with fixed seeds, the constrained
// walk over the tree, and statistics of the processes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "evolution/RndGenerator.h"
#include "evolution/TreeEvol.h"
#include "promoter/FuncConstraints.h"
#include "promoter/GlibcRandom.h"
#include "promoter/Scan4Motif.h"
#include "TreeEvol_fixtures.h"

using namespace tree_test;

namespace {

// Seeds both generators; the constraint set reseeds glibc_rand from the clock
// it is built, so tests seed after building it.
void SeedBoth(std::uint32_t s) {
  mt_srand(s);
  glibc_srandom(s);
}

// True when neither generator has moved since SeedBoth(s).
::testing::AssertionResult NothingDrawnSince(std::uint32_t s) {
  const std::uint32_t mt = mt_rand();
  const int r = glibc_rand();
  SeedBoth(s);
  if (mt_rand() != mt) return ::testing::AssertionFailure() << "the twister was drawn";
  if (glibc_rand() != r) return ::testing::AssertionFailure() << "glibc_rand was drawn";
  return ::testing::AssertionSuccess();
}

// The uniform integer draw of the event process, written out from its rule.
std::uint32_t DrawIndex(std::uint32_t m) {
  std::uint32_t mask = m;
  for (int s : {1, 2, 4, 8, 16}) mask |= mask >> s;
  std::uint32_t r;
  do {
    r = mt_rand() & mask;
  } while (r > m);
  return r;
}

// The first event of a branch whose length model draws one uniform value
// ("US"): its time and the position drawn for it from [0, bound].
struct FirstEvent {
  double time;
  std::uint32_t index;
};
FirstEvent PredictFirst(std::uint32_t seed, double rate, std::uint32_t bound) {
  mt_srand(seed);
  const double f = -std::log(mt_uniform()) * (1.0 / rate);
  mt_uniform();  // kind
  mt_uniform();  // length
  return {f, DrawIndex(bound)};
}

// A seed whose first event draws `index` from [0, bound].
std::uint32_t SeedFor(double rate, std::uint32_t bound, std::uint32_t index) {
  for (std::uint32_t s = 1; s < 100000; ++s)
    if (PredictFirst(s, rate, bound).index == index) return s;
  ADD_FAILURE() << "no seed found";
  return 0;
}

// A node whose sites all have rate 0, so a branch draws only indel events.
Tree::Node Frozen(std::vector<Sequence> seqs) {
  Tree::Node n;
  for (Sequence& s : seqs)
    for (Nucleotide& x : s.m_sites) x.m_rate = 0.0;
  n.m_seqs = std::move(seqs);
  return n;
}

std::vector<std::string> Texts(const Tree::Node& n) {
  std::vector<std::string> out;
  for (const Sequence& s : n.m_seqs) out.push_back(Text(s));
  return out;
}

Sequence WithDeleted(const std::string& bases, std::size_t deleted) {
  Sequence s = Seq(bases);
  s.m_sites[deleted].Delete();
  --s.m_length;
  return s;
}

// Runs exactly the first event of a branch: the time is set to that event's.
void RunFirstEvent(Tree& t, Tree::Node& n, std::uint32_t seed) {
  const double rate = static_cast<double>(n.SeqLength() / t.m_width) * t.m_totalRate + t.m_rateConst;
  const double time = PredictFirst(seed, rate, 0).time;
  mt_srand(seed);
  t.Evolve(n, time);
}

const IndelModel::Params kOff{"US", 0, {}};
IndelModel::Params Fixed(double lambda, int length) {
  std::vector<double> p(length, 0.0);
  p.back() = 1.0;
  return {"US", lambda, p};
}

// ------------------------------------------------ One branch, exact cases

TEST(EvolveBranch, TinyTimeDrawsNothing) {
  Tree t;
  ASSERT_TRUE(SetupJC(t, 1, Fixed(0.5, 1), Fixed(0.5, 1)));
  Tree::Node n;
  n.m_seqs = {Seq("ACGTACGT")};
  SeedBoth(11);
  t.Evolve(n, 1e-17);
  t.Evolve(n, -1e-17);
  EXPECT_TRUE(NothingDrawnSince(11));
  EXPECT_EQ(Texts(n), std::vector<std::string>{"ACGTACGT"});
}

TEST(EvolveBranch, NegativeTimeEvolvesLikePositive) {
  Tree t;
  ASSERT_TRUE(SetupJC(t, 1, Fixed(0.05, 2), Fixed(0.05, 1)));
  Tree::Node a, b;
  a.m_seqs = b.m_seqs = {Seq(std::string(200, 'A'))};
  SeedBoth(5);
  t.Evolve(a, 0.5);
  SeedBoth(5);
  t.Evolve(b, -0.5);
  EXPECT_EQ(Texts(a), Texts(b));
  EXPECT_NE(Texts(a), std::vector<std::string>{std::string(200, 'A')});
}

// Without indels only glibc_rand is drawn, once per present site whose amount
// reaches epsilon; deleted sites have no pattern position.
TEST(EvolveBranch, SubstitutionDrawsPerSite) {
  Tree t;
  double freqs[4] = {0.25, 0.25, 0.25, 0.25};
  const double rates[6] = {1, 1, 1, 1, 1, 1};
  ASSERT_TRUE(t.SetupEvolution(freqs, rates, kOff, kOff, 2, {0, 0}, {0, 0}, {1e-20, 1}, 1));
  // deleted, rate 0 (pos 0), pos 1, pos 0, pos 1: two draws. Counting the
  // deleted site, or not counting the rate-0 site, would give one.
  Tree::Node n;
  n.m_seqs = {WithDeleted("GACGT", 0)};
  n.m_seqs[0].m_sites[1].m_rate = 0.0;
  SeedBoth(3);
  t.Evolve(n, 2.0);
  const std::uint32_t mt = mt_rand();
  const int r = glibc_rand();
  SeedBoth(3);
  EXPECT_EQ(mt_rand(), mt);
  glibc_rand();
  glibc_rand();
  EXPECT_EQ(glibc_rand(), r);
  EXPECT_EQ(n.m_seqs[0].m_sites[1].m_flags, 0) << "a rate-0 site is never substituted";
}

TEST(EvolveBranch, RateZeroSiteNeverChanges) {
  Tree t;
  ASSERT_TRUE(SetupJC(t));
  Tree::Node n;
  n.m_seqs = {Seq(std::string(100, 'C'))};
  for (std::size_t i = 0; i < 100; i += 2) n.m_seqs[0].m_sites[i].m_rate = 0.0;
  SeedBoth(4);
  t.Evolve(n, 5.0);
  int changed = 0;
  for (std::size_t i = 0; i < 100; ++i) {
    const bool same = n.m_seqs[0].m_sites[i].m_flags == 1;
    if (i % 2 == 0) {
      EXPECT_TRUE(same) << i;
    }
    if (!same) ++changed;
  }
  EXPECT_GT(changed, 20);
}

TEST(EvolveBranch, InsertedSitesStayInsertedWhenSubstituted) {
  Tree t;
  ASSERT_TRUE(SetupJC(t));
  Tree::Node n;
  n.m_seqs.resize(1);
  for (int i = 0; i < 50; ++i) n.m_seqs[0].m_sites.emplace_back(0x04 | 2, 1.0);
  n.m_seqs[0].m_length = 50;
  SeedBoth(8);
  t.Evolve(n, 3.0);
  int changed = 0;
  for (const Nucleotide& x : n.m_seqs[0].m_sites) {
    EXPECT_EQ(x.Type(), 1u);
    if (x.Base() != 2) ++changed;
  }
  EXPECT_GT(changed, 10);
}

// The transition rows built for one substitution process are not reused after
// a second set-up: the branch evolves as under the new process alone.
TEST(EvolveBranch, SecondSetupBuildsNewRows) {
  double freqs[4] = {0.7, 0.1, 0.1, 0.1};
  const double rates[6] = {1, 5, 1, 1, 5, 1};
  Tree t, fresh;
  ASSERT_TRUE(SetupJC(t));
  Tree::Node first;
  first.m_seqs = {Seq(std::string(200, 'C'))};
  SeedBoth(12);
  t.Evolve(first, 0.5);
  ASSERT_TRUE(t.SetupEvolution(freqs, rates, kOff, kOff, 1, {0}, {0}, {1}, 1));
  ASSERT_TRUE(fresh.SetupEvolution(freqs, rates, kOff, kOff, 1, {0}, {0}, {1}, 1));
  Tree::Node a, b;
  a.m_seqs = b.m_seqs = {Seq(std::string(200, 'C'))};
  SeedBoth(12);
  t.Evolve(a, 0.5);
  SeedBoth(12);
  fresh.Evolve(b, 0.5);
  EXPECT_EQ(Texts(a), Texts(b));
  EXPECT_NE(Texts(a), Texts(first));
}

// Width 3, an insertion of two patterns: six new sites, rates drawn for the
// pattern positions 0, 1, 2, 0, 1, 2 (iota 1 at position 1 gives rate 0),
// placed before a present site whose number is a multiple of 3.
TEST(EvolveBranch, InsertionOfWholePatterns) {
  Tree t;
  double freqs[4] = {0.25, 0.25, 0.25, 0.25};
  const double rates[6] = {1, 1, 1, 1, 1, 1};
  ASSERT_TRUE(t.SetupEvolution(freqs, rates, Fixed(0.1, 2), kOff, 3, {0, 0, 0}, {0, 1, 0},
                               {1, 1, 1}, 1));
  for (std::uint32_t pos = 0; pos <= 2; ++pos) {
    SCOPED_TRACE(pos);
    Tree::Node n = Frozen({Seq("AAACCC")});
    RunFirstEvent(t, n, SeedFor(t.m_totalRate * 2 + t.m_rateConst, 2, pos));
    const Sequence& s = n.m_seqs[0];
    ASSERT_EQ(s.m_sites.size(), 12u);
    EXPECT_EQ(s.m_length, 12u);
    const std::string text = Text(s);
    EXPECT_EQ(text, std::string("AAACCC").insert(pos * 3, "++++++"));
    for (std::size_t i = 0; i < 6; ++i)
      EXPECT_EQ(s.m_sites[pos * 3 + i].m_rate, i % 3 == 1 ? 0.0 : 1.0) << i;
  }
}

// An insertion at the end of section 0's present sites goes to the start of
// section 1 (after its leading deleted entries); at the node's end it is
// appended to the last section.
TEST(EvolveBranch, InsertionAcrossSections) {
  Tree t;
  ASSERT_TRUE(SetupJC(t, 1, Fixed(0.1, 1), kOff));
  const struct {
    std::uint32_t pos;
    std::vector<std::string> want;
  } kCases[] = {
      {0, {"+AA", "-CC"}}, {1, {"A+A", "-CC"}}, {2, {"AA", "-+CC"}},
      {3, {"AA", "-C+C"}}, {4, {"AA", "-CC+"}},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.pos);
    Tree::Node n = Frozen({Seq("AA"), WithDeleted("GCC", 0)});
    RunFirstEvent(t, n, SeedFor(t.m_totalRate * 4 + t.m_rateConst, 4, k.pos));
    EXPECT_EQ(Texts(n), k.want);
    EXPECT_EQ(n.SeqLength(), 5u);
  }
}

TEST(EvolveBranch, InsertionIntoNodeWithoutPresentSites) {
  Tree t;
  ASSERT_TRUE(SetupJC(t, 1, Fixed(0.1, 2), kOff));
  Tree::Node n = Frozen({WithDeleted("A", 0), WithDeleted("C", 0)});
  const std::uint32_t seed = 21;
  RunFirstEvent(t, n, seed);
  EXPECT_EQ(Texts(n), (std::vector<std::string>{"-", "-++"}));
  // Draws: waiting time, kind, length, one position output, two bases, next time.
  const std::uint32_t after = mt_rand();
  mt_srand(seed);
  for (int i = 0; i < 7; ++i) mt_rand();
  EXPECT_EQ(mt_rand(), after);
}

// L = 5 and deletions of 3 patterns: w = 0 deletes pattern 0 only, w = 7
// deletes nothing, the rest cut the window [w - 2, w] to the patterns present.
TEST(EvolveBranch, DeletionWindowIsCutAtBothEnds) {
  Tree t;
  ASSERT_TRUE(SetupJC(t, 1, kOff, Fixed(0.1, 3)));
  const char* kWant[] = {"-CGTA", "--GTA", "---TA", "A---A", "AC---", "ACG--", "ACGT-", "ACGTA"};
  for (std::uint32_t w = 0; w <= 7; ++w) {
    SCOPED_TRACE(w);
    Tree::Node n = Frozen({Seq("ACGTA")});
    RunFirstEvent(t, n, SeedFor(t.m_totalRate * 5 + t.m_rateConst, 7, w));
    EXPECT_EQ(Texts(n), std::vector<std::string>{kWant[w]});
    const auto gone = std::count(kWant[w], kWant[w] + 5, '-');
    EXPECT_EQ(n.SeqLength(), 5u - static_cast<std::uint64_t>(gone));
  }
}

TEST(EvolveBranch, DeletionRunsIntoNextSection) {
  Tree t;
  ASSERT_TRUE(SetupJC(t, 1, kOff, Fixed(0.1, 2)));
  // Patterns: A(0) A(1) [deleted G] | C(2) C(3). w = 2 deletes patterns 1 and 2.
  Tree::Node n = Frozen({WithDeleted("AAG", 2), Seq("CC")});
  RunFirstEvent(t, n, SeedFor(t.m_totalRate * 4 + t.m_rateConst, 5, 2));
  EXPECT_EQ(Texts(n), (std::vector<std::string>{"A--", "-C"}));
  EXPECT_EQ(n.m_seqs[0].m_length, 1u);
  EXPECT_EQ(n.m_seqs[1].m_length, 1u);
}

// Each rate below epsilon, their sum above: no process has a length model,
// so an event that comes due changes nothing.
TEST(EvolveBranch, RatesBelowEpsilonHaveNoEvents) {
  Tree t;
  ASSERT_TRUE(SetupJC(t, 1, Fixed(1.5e-16, 1), Fixed(1.5e-16, 1)));
  ASSERT_EQ(t.m_insModel, nullptr);
  ASSERT_EQ(t.m_delModel, nullptr);
  Tree::Node n = Frozen({Seq(std::string(1000, 'A'))});
  mt_srand(1);
  t.Evolve(n, 1e20);
  EXPECT_EQ(Texts(n), std::vector<std::string>{std::string(1000, 'A')});
}

// ------------------------------------------------------ Rates and bases

TEST(RandomRate, InvariantAndConstantCases) {
  Tree t;
  double freqs[4] = {0.25, 0.25, 0.25, 0.25};
  const double rates[6] = {1, 1, 1, 1, 1, 1};
  ASSERT_TRUE(t.SetupEvolution(freqs, rates, kOff, kOff, 3, {0, 0, 1}, {1, 0, 0}, {1, 1, 1}, 1));
  SeedBoth(9);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(t.RandomRate(3 * i), 0.0);  // iota 1
  SeedBoth(9);
  EXPECT_EQ(t.RandomRate(4), 1.0);  // iota 0, gamma 0: nothing drawn
  EXPECT_TRUE(NothingDrawnSince(9));
  SeedBoth(9);
  const double x = t.RandomRate(5);  // gamma 1: -ln U
  mt_srand(9);
  EXPECT_EQ(x, -std::log(mt_uniform()));
}

TEST(RandomBase, CumulativeFrequencies) {
  Tree t;
  double freqs[4] = {0.1, 0.2, 0.3, 0.4};
  const double rates[6] = {1, 1, 1, 1, 1, 1};
  ASSERT_TRUE(t.SetupEvolution(freqs, rates, kOff, kOff, 1, {0}, {0}, {1}, 1));
  mt_srand(77);
  int counts[4] = {0, 0, 0, 0};
  const int n = 100000;
  for (int i = 0; i < n; ++i) ++counts[t.RandomBase()];
  for (int b = 0; b < 4; ++b) EXPECT_NEAR(counts[b] / double(n), freqs[b], 0.006) << b;
}

TEST(RandomRate, GammaMeanOneVarianceG) {
  for (double g : {0.25, 0.5, 1.0, 2.0, 4.0}) {
    SCOPED_TRACE(g);
    Tree t;
    ASSERT_TRUE(SetupJC(t, 1, kOff, kOff, g));
    mt_srand(2024);
    const int n = 200000;
    double sum = 0, sq = 0;
    for (int i = 0; i < n; ++i) {
      const double x = t.RandomRate(0);
      ASSERT_GE(x, 0.0);
      sum += x;
      sq += x * x;
    }
    const double mean = sum / n;
    const double var = sq / n - mean * mean;
    EXPECT_NEAR(mean, 1.0, 0.02);
    EXPECT_NEAR(var / g, 1.0, 0.08);
  }
}

TEST(RandomRate, InvariantFractionIsIota) {
  Tree t;
  ASSERT_TRUE(SetupJC(t, 1, kOff, kOff, 0.5, 0.3));
  mt_srand(31);
  const int n = 100000;
  int zeros = 0;
  for (int i = 0; i < n; ++i) zeros += t.RandomRate(0) == 0.0;
  EXPECT_NEAR(zeros / double(n), 0.3, 0.006);
}

// ------------------------------------------------------------ Statistics

TEST(EvolveStatistics, JukesCantorDifferingFraction) {
  Tree t;
  ASSERT_TRUE(SetupJC(t));
  std::string root;
  mt_srand(1);
  for (int i = 0; i < 40000; ++i) root.push_back("ACGT"[mt_rand() % 4]);
  for (double time : {0.1, 0.3, 1.0}) {
    SCOPED_TRACE(time);
    Tree::Node n;
    n.m_seqs = {Seq(root)};
    glibc_srandom(12);
    t.Evolve(n, time);
    const std::string leaf = Text(n.m_seqs[0]);
    int diff = 0;
    for (std::size_t i = 0; i < root.size(); ++i) diff += leaf[i] != root[i];
    EXPECT_NEAR(diff / double(root.size()), 0.75 * (1 - std::exp(-4 * time / 3)), 0.008);
  }
}

// Event counts per branch: insertions at lambda (L + 1), deletions at
// lambda (L + mean - 1) per unit of time.
TEST(EvolveStatistics, IndelCountsMatchEventRates) {
  const std::uint64_t kPatterns = 1000;
  const int kBranches = 400;
  {
    Tree t;
    ASSERT_TRUE(SetupJC(t, 2, Fixed(0.01, 1), kOff));
    mt_srand(100);
    double inserted = 0;
    for (int i = 0; i < kBranches; ++i) {
      Tree::Node n = Frozen({Seq(std::string(kPatterns * 2, 'A'))});
      t.Evolve(n, 1.0);
      inserted += (n.SeqLength() - kPatterns * 2) / 2.0;
    }
    EXPECT_NEAR(inserted / kBranches, 0.01 * (kPatterns + 1), 0.6);
  }
  {
    Tree t;
    ASSERT_TRUE(SetupJC(t, 2, kOff, Fixed(0.01, 1)));
    mt_srand(101);
    double deleted = 0;
    for (int i = 0; i < kBranches; ++i) {
      Tree::Node n = Frozen({Seq(std::string(kPatterns * 2, 'A'))});
      t.Evolve(n, 1.0);
      deleted += (kPatterns * 2 - n.SeqLength()) / 2.0;
    }
    // One window in L + 1 falls beyond the last pattern and deletes nothing.
    EXPECT_NEAR(deleted / kBranches, 0.01 * kPatterns * kPatterns / (kPatterns + 1.0), 0.6);
  }
}

// ----------------------------------------------- Constrained evolution

class ConstrainedTest : public ::testing::Test {
 protected:
  ConstrainedTest() : c(scanmotif(), 0) {}
  void GcRange(double lo, double hi) {
    overall_cstr o;
    o.gc_min = lo;
    o.gc_max = hi;
    c.add_overall_cstr(o);
  }
  // Evolves a data set from `seed`, then the root sections by hand over the
  // branch pieces `times` from the same seed: leaf "A" must come out alike.
  void ExpectLeafAsByHand(Tree& t, std::uint32_t seed, const std::vector<double>& times) {
    SeedBoth(seed);
    ASSERT_TRUE(t.Evolve(c));
    Tree::Node manual;
    manual.m_seqs = t.m_rootSeqs;
    SeedBoth(seed);
    for (double time : times) t.Evolve(manual, time);
    EXPECT_EQ(Texts(t.m_nodes.at("A")), Texts(manual));
  }
  constraints c;
};

TEST_F(ConstrainedTest, ZeroAndNegativeBranchesCopyTheAncestor) {
  Tree t;
  AddTree(t, Inner("R", 0, Leaf("A", 0), Leaf("B", -1)));
  ASSERT_TRUE(SetupJC(t, 1, Fixed(0.5, 1), Fixed(0.5, 1)));
  ASSERT_TRUE(t.SetupRoot({"ACGTTG"}, {}, {{1, 1, 1, 1, 1, 1}}));
  GcRange(2, 3);  // would reject anything checked
  SeedBoth(6);
  ASSERT_TRUE(t.Evolve(c));
  EXPECT_TRUE(NothingDrawnSince(6));
  for (const char* name : {"R", "A", "B"}) EXPECT_EQ(Texts(t.m_nodes.at(name)), std::vector<std::string>{"ACGTTG"}) << name;
}

// A branch of 2.5 with StepTime 1 is evolved in steps of 1, 1 and 0.5; a
// branch of exactly 1 in one draw.
TEST_F(ConstrainedTest, StepwiseEvolution) {
  const struct {
    double len;
    std::vector<double> steps;
  } kCases[] = {{2.5, {1.0, 1.0, 0.5}}, {1.0, {1.0}}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.len);
    Tree t;
    AddTree(t, Inner("R", 0, Leaf("A", k.len)));
    ASSERT_TRUE(SetupJC(t, 1, Fixed(0.2, 2), Fixed(0.2, 1)));
    ASSERT_TRUE(t.SetupRoot({std::string(60, 'A')}, {}, {std::vector<double>(60, 1.0)}));
    c.step_enabled = true;
    c.step_time = 1.0;
    ExpectLeafAsByHand(t, 17, k.steps);
  }
}

// Two trees of one topology: both sections of a node come from the one copy
// of the ancestor evolved for the first of them.
TEST_F(ConstrainedTest, SectionsSharingAnAncestorComeFromOneCopy) {
  Tree t;
  AddTree(t, Inner("R", 0, Leaf("A", 0.7)));
  AddTree(t, Inner("R", 0, Leaf("A", 0.7)));
  ASSERT_TRUE(SetupJC(t, 1, Fixed(0.2, 1), Fixed(0.2, 1)));
  ASSERT_TRUE(t.SetupRoot({std::string(40, 'A'), std::string(40, 'C')}, {},
                          {std::vector<double>(40, 1.0), std::vector<double>(40, 1.0)}));
  ExpectLeafAsByHand(t, 23, {0.7});
}

// Two trees of one topology: every section a node takes from the shared copy
// keeps the rules, not only the first.
//   R ─┬─ P ─┬─ A
//      │     └─ B
//      └─ C
TEST_F(ConstrainedTest, EverySharedSectionKeepsTheRules) {
  Tree t;
  for (int k = 0; k < 2; ++k)
    AddTree(t, Inner("R", 0, Inner("P", 1, Leaf("A", 1), Leaf("B", 1)), Leaf("C", 1)));
  ASSERT_TRUE(SetupJC(t));
  ASSERT_TRUE(t.SetupRoot({"ACGTACGTAC", "ACGTACGTAC"}, {}, {}));
  GcRange(0.5, 0.5);
  SeedBoth(1);
  for (int set = 0; set < 20; ++set) {
    ASSERT_TRUE(t.Evolve(c));
    for (const auto& [name, node] : t.m_nodes) {
      ASSERT_EQ(node.m_seqs.size(), 2u) << name;
      for (std::size_t i = 0; i < 2; ++i) {
        std::string dna = node.m_seqs[i].toDNA();
        EXPECT_TRUE(c.check_ok(dna)) << "data set " << set << ", " << name << ", section " << i;
      }
    }
  }
}

// The second section can never keep the rules from an all-A root, so the
// shared copy is refused until the bound, which names that section's tree.
TEST_F(ConstrainedTest, SharedSectionThatBreaksTheRulesReachesTheBound) {
  Tree t;
  AddTree(t, Inner("R", 0, Leaf("A", 0.05)));
  AddTree(t, Inner("R", 0, Leaf("A", 0.05)));
  ASSERT_TRUE(SetupJC(t));
  ASSERT_TRUE(t.SetupRoot({std::string(40, 'G'), std::string(40, 'A')}, {}, {}));
  GcRange(0.5, 1.0);
  t.m_maxDraws = 50;
  SeedBoth(2);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(t.Evolve(c));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: The constraints rejected 50 draws of the branch to \"A\" in tree 2; giving up.\n");
}

// The check sees the lower-case text: a G-rich section keeps a GC floor.
TEST_F(ConstrainedTest, RedrawnUntilAccepted) {
  Tree t;
  AddTree(t, Inner("R", 0, Leaf("A", 0.3), Leaf("B", 0.3)));
  ASSERT_TRUE(SetupJC(t));
  ASSERT_TRUE(t.SetupRoot({std::string(30, 'G')}, {}, {}));
  GcRange(0.9, 1.0);
  t.m_maxDraws = 100000;
  SeedBoth(14);
  ASSERT_TRUE(t.Evolve(c));
  for (const char* name : {"A", "B"}) {
    std::string dna = t.m_nodes.at(name).m_seqs[0].toDNA();
    EXPECT_TRUE(c.check_ok(dna)) << name;
  }
}

// The bound's message names the branch, and the step when a step of a
// stepwise branch was refused. With seed 4 the ten G keep a GC floor of 0.8
// through steps 1 and 2 (a branch of 2 is accepted) but not through step 3.
TEST_F(ConstrainedTest, RedrawBoundEndsTheDataSet) {
  const struct {
    const char* name;
    bool stepwise;
    double len, gcMin;
    std::uint64_t maxDraws;
    std::uint32_t seed;
    const char* err;  // empty: accepted
  } kCases[] = {
      {"whole branch", false, 2.5, 2, 5, 1,
       "Error: The constraints rejected 5 draws of the branch to \"A\" in tree 1; giving up.\n"},
      {"first step", true, 2.5, 2, 5, 1,
       "Error: The constraints rejected 5 draws of step 1 of the branch to \"A\" in tree 1; "
       "giving up.\n"},
      {"two steps", true, 2.0, 0.8, 3, 4, ""},
      {"third step", true, 3.5, 0.8, 3, 4,
       "Error: The constraints rejected 3 draws of step 3 of the branch to \"A\" in tree 1; "
       "giving up.\n"},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    constraints cs(scanmotif(), 0);
    overall_cstr o;
    o.gc_min = k.gcMin;
    o.gc_max = 3;
    cs.add_overall_cstr(o);
    cs.step_enabled = k.stepwise;
    cs.step_time = 1.0;
    Tree t;
    AddTree(t, Inner("R", 0, Leaf("A", k.len)));
    ASSERT_TRUE(SetupJC(t));
    ASSERT_TRUE(t.SetupRoot({"GGGGGGGGGG"}, {}, {}));
    t.m_maxDraws = k.maxDraws;
    SeedBoth(k.seed);
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.Evolve(cs), *k.err == '\0');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), k.err);
  }
}

TEST_F(ConstrainedTest, GivenRootRatesStayUnsetOnesAreRedrawn) {
  Tree t;
  AddTree(t, Inner("R", 0, Leaf("A", 0.1)));
  ASSERT_TRUE(SetupJC(t, 1, kOff, kOff, 1.0));
  ASSERT_TRUE(t.SetupRoot({"ACGT"}, {}, {{1, 1, 2, 4}}));
  SeedBoth(1);
  ASSERT_TRUE(t.Evolve(c));
  const Sequence& root = t.m_nodes.at(Tree::kRootName).m_seqs[0];
  EXPECT_EQ(root.m_sites[3].m_rate, 0.5);

  Tree u;
  AddTree(u, Inner("R", 0, Leaf("A", 0.1)));
  ASSERT_TRUE(SetupJC(u, 1, kOff, kOff, 1.0));
  ASSERT_TRUE(u.SetupRoot({"ACGT"}, {}, {}));
  SeedBoth(1);
  ASSERT_TRUE(u.Evolve(c));
  const Sites first = u.m_nodes.at(Tree::kRootName).m_seqs[0].m_sites;
  ASSERT_TRUE(u.Evolve(c));
  const Sites& second = u.m_nodes.at(Tree::kRootName).m_seqs[0].m_sites;
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_GT(first[i].m_rate, 0.0);
    EXPECT_NE(first[i].m_rate, second[i].m_rate) << i;
    EXPECT_EQ(u.m_rootSeqs[0].m_sites[i].m_rate, -1.0);
  }
}

TEST_F(ConstrainedTest, RootFromLengthsIsDrawnEachDataSet) {
  Tree t;
  AddTree(t, Inner("R", 0, Leaf("A", 0.1)));
  ASSERT_TRUE(SetupJC(t, 2));
  ASSERT_TRUE(t.SetupRoot({}, {50}, {}));
  SeedBoth(3);
  ASSERT_TRUE(t.Evolve(c));
  const std::string first = Text(t.m_nodes.at(Tree::kRootName).m_seqs[0]);
  EXPECT_EQ(first.size(), 100u);
  EXPECT_EQ(first.find_first_not_of("ACGT"), std::string::npos);
  EXPECT_TRUE(t.m_nodes.at(Tree::kRootName).m_seqs[0].m_lengthExact);  // all drawn now
  ASSERT_TRUE(t.Evolve(c));
  EXPECT_NE(Text(t.m_nodes.at(Tree::kRootName).m_seqs[0]), first);
  EXPECT_EQ(t.m_rootSeqs[0].m_sites[0].m_flags, 0x0F);
}

// Same seed and stream state, same data set; every node is evolved once and
// holds one section per tree.
TEST_F(ConstrainedTest, WholeTreeIsReproducible) {
  auto run = [&](std::map<std::string, std::string>& aln) {
    Tree t;
    AddTree(t, Inner(nullptr, 0, Inner("P", 0.2, Leaf("A", 0.3), Leaf("B", 0.1)),
                     Inner("Q", 0.4, Leaf("C", 0.2), Leaf("D", 0.5))));
    AddTree(t, Inner(nullptr, 0, Inner("P", 0.3, Leaf("A", 0.1), Leaf("C", 0.2)),
                     Inner("Q", 0.1, Leaf("B", 0.2), Leaf("D", 0.2))));
    ASSERT_TRUE(SetupJC(t, 1, Fixed(0.1, 2), Fixed(0.1, 3), 0.5, 0.1));
    ASSERT_TRUE(t.SetupRoot({std::string(100, 'A'), std::string(100, 'C')}, {}, {}));
    SeedBoth(99);
    ASSERT_TRUE(t.Evolve(c));
    for (const auto& kv : t.m_nodes) EXPECT_EQ(kv.second.m_seqs.size(), 2u) << kv.first;
    t.Align(aln);
  };
  std::map<std::string, std::string> a, b;
  run(a);
  run(b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.size(), 6u);
}


// A tree nested 50000 deep is set up and evolved without running out of call
// stack: nodes are taken from explicit stacks, not by recursion.
TEST_F(ConstrainedTest, DeepTreeNeedsNoDeepStack) {
  const int kDepth = 50000;
  std::unique_ptr<NewickNode> tree = Leaf("L", 0.01);
  for (int i = 0; i < kDepth; ++i)
    tree = Inner(("N" + std::to_string(i)).c_str(), 0.01, std::move(tree));
  Tree t;
  AddTree(t, std::move(tree));
  ASSERT_TRUE(SetupJC(t));
  ASSERT_TRUE(t.SetupRoot({"ACGT"}, {}, {}));
  SeedBoth(5);
  ASSERT_TRUE(t.Evolve(c));
  EXPECT_EQ(t.m_nodes.size(), static_cast<std::size_t>(kDepth) + 2);
  EXPECT_EQ(t.m_nodes.at("L").SeqLength(), 4u);
}

}  // namespace
