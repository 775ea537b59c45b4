/*
 * Tests a promoter-constraint set built over a small three-factor matrix library. Element, pair
 * and GC records are built and added to the set. check_ok scans a text and judges element windows,
 * copy counts, OR/XOR lists, GC share and pair rules. rand_promoter places sites with addElem2Map
 * and fills the remaining bases from base frequencies or a transition table. Lib() constructs the
 * library once and every test shares it; Renamed copies its matrices under new names. The fixture
 * pins the clock before each test, because constructing a constraints reseeds its generator from
 * the clock, which makes generated sequences repeat.
 */
#include "promoter/FuncConstraints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "param/Clock.h"
#include "promoter/GlibcRandom.h"

namespace {

// The directory that holds the test matrices, built from the data path given at compile time.
const std::string kDir = std::string(KELDRA_TEST_DATA) + "/promoter";

// Three factors whose sites are their exact consensus (threshold 0.9 of six
// single-base columns): TFA gattac (reverse gtaatc), TFB ccgaag, TFC tttggg.
const scanmotif& Lib() {
  // A function-local static, so the matrices are read on the first call only and every later call
  // returns the same object.
  static const scanmotif lib(kDir, "", {"TFA", "TFB", "TFC"});
  return lib;
}

element_cstr E(const std::string& name, int min_dist, int max_dist, int strand, int min_copy,
               int max_copy) {
  // The five numbers go in the order min_dist, max_dist, strand code, min_copy, max_copy. As the
  // record tests show, strand code 1 becomes '+', -1 becomes '-' and 0 becomes '.'.
  return element_cstr(name, {min_dist, max_dist, strand, min_copy, max_copy});
}

// A text of len filler characters with the given sites written in.
std::string Text(int len, std::vector<std::pair<int, std::string>> sites, char filler = 'a') {
  // Sites are written over the filler in order, so a later site overwrites an earlier one where
  // they overlap. For example, Text(10, {{2, "gat"}}) gives "aagataaaaa".
  std::string s(static_cast<std::size_t>(len), filler);
  for (const auto& [pos, site] : sites) s.replace(static_cast<std::size_t>(pos), site.size(), site);
  return s;
}

int CountHits(const std::string& seq, const std::string& factor) {
  // scan takes a modifiable string and upper-cases the sites it finds (see
  // CheckOkMarksSitesAndCountsCopies). The copy leaves the caller's text unchanged.
  std::string copy = seq;
  std::vector<motif> hits;
  Lib().scan(copy, hits);
  int n = 0;
  for (const motif& h : hits) n += h.name == factor;
  return n;
}

// Takes the text by value for the same reason: scanning marks it.
std::vector<motif> Hits(std::string seq) {
  std::vector<motif> hits;
  Lib().scan(seq, hits);
  return hits;
}

// The test library's matrices under other names, in the given order: the
// pairs are (name in the test library, new name).
scanmotif Renamed(const std::vector<std::pair<std::string, std::string>>& names) {
  // Copies the pwm, threshold, length and matrix entries of each pair. at() throws if a source
  // name is missing from the test library, and the order of the pairs decides the order of the
  // matrices.
  scanmotif lib;
  for (const auto& [from, to] : names) {
    lib.pwm[to] = Lib().pwm.at(from);
    lib.threshold[to] = Lib().threshold.at(from);
    lib.motif_len[to] = Lib().motif_len.at(from);
    for (const motif_matrix& m : Lib().matrices)
      if (m.name == from) {
        lib.matrices.push_back(m);
        lib.matrices.back().name = to;
      }
  }
  return lib;
}

class ConstraintsTest : public testing::Test {
 protected:
  // Pins the clock to one value so the reseeding in every constraints constructor starts the same
  // stream. TearDown releases it so that other suites see the real clock.
  void SetUp() override { FixClock(20240101); }
  void TearDown() override { UnfixClock(); }
};

// ---- Records ----

TEST(ConstraintRecords, ElementFields) {
  const element_cstr e = E("TFA", 1, 2, -1, 3, 4);
  EXPECT_EQ(e.name, "TFA");
  EXPECT_EQ(e.min_dist, 1);
  EXPECT_EQ(e.max_dist, 2);
  EXPECT_EQ(e.strand, '-');
  EXPECT_EQ(e.min_copy, 3);
  EXPECT_EQ(e.max_copy, 4);
  EXPECT_EQ(E("x", 0, 0, 1, 0, 0).strand, '+');
  // Any strand code other than 1 and -1 gives '.', the mark for either strand.
  EXPECT_EQ(E("x", 0, 0, 0, 0, 0).strand, '.');
}

TEST(ConstraintRecords, UnknownStrandCodeIsEitherStrand) {
  testing::internal::CaptureStderr();
  const element_cstr e = E("TFA", 1, 2, 7, 3, 4);
  // An unknown strand code does not stop construction: it prints a message, becomes '.', and the
  // other fields are still set.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Input DNA strand parameter error: 7\n");
  EXPECT_EQ(e.strand, '.');
  EXPECT_EQ(e.max_copy, 4);
}

TEST(ConstraintRecordsDeathTest, WrongCounts) {
  // An element record needs exactly five numbers and a pair record three. Any other count prints
  // the record's name and exits with code 1.
  EXPECT_EXIT(element_cstr("TFA", {1, 2, 3}), testing::ExitedWithCode(1),
              "^input error for element: TFA\n$");
  EXPECT_EXIT(pair_cstr("TFA", "TFB", {1, 2}), testing::ExitedWithCode(1),
              "^input error for pair: TFA TFB\n$");
}

TEST(ConstraintRecords, PairOrientationLow16Bits) {
  const struct {
    int code;
    int orientation;
  } cases[] = {{1, 1}, {-1, -1}, {0, 0}, {65537, 1}, {65535, -1}, {32768, -32768}, {-65536, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const pair_cstr p("A", "B", {3, 9, c.code});
    EXPECT_EQ(p.orientation, c.orientation);
    EXPECT_EQ(p.min_dist, 3);
    EXPECT_EQ(p.max_dist, 9);
  }
}

TEST_F(ConstraintsTest, ConstructionReseedsRandFromTheClock) {
  constraints a(Lib(), 7);
  // Each construction reseeds glibc_rand from the pinned clock. So b's construction restarts the
  // stream, and seeding by hand with the same value gives the same first draw.
  const int first = glibc_rand();
  EXPECT_EQ(a.tss, 7);
  EXPECT_FALSE(a.debug || a.has_overall || a.step_enabled);
  constraints b(Lib(), 7);
  EXPECT_EQ(glibc_rand(), first);
  glibc_srandom(20240101u);
  EXPECT_EQ(glibc_rand(), first);
  EXPECT_EQ(b.motif_lib.matrices.size(), 3u);
}

TEST_F(ConstraintsTest, AddOperations) {
  constraints c(Lib(), 0);
  element_cstr e1 = E("TFA", 0, 10, 0, 1, 1), e2 = E("TFA", 5, 10, 0, 1, 1);
  // A second element rule for the same factor replaces the first: the stored min_dist becomes 5,
  // and the call returns 1 both times.
  EXPECT_EQ(c.add_single_cstr(e1), 1);
  EXPECT_EQ(c.add_single_cstr(e2), 1);
  EXPECT_EQ(c.single_cstrs.at("TFA").min_dist, 5);
  // Pair rules are found by their two names: AB, C and A, BC are two rules.
  pair_cstr p1("AB", "C", {1, 2, 0}), p2("A", "BC", {3, 4, 0}), p3("AB", "C", {5, 6, 0});
  c.add_pairwise_cstr(p1);
  c.add_pairwise_cstr(p2);
  c.add_pairwise_cstr(p3);
  // p3 replaces p1 because both have the names AB and C. p2 has the same joined text "ABC" yet
  // stays a separate rule, so two rules remain.
  ASSERT_EQ(c.pairwise_cstrs.size(), 2u);
  std::vector<std::string> rules;
  for (const auto& kv : c.pairwise_cstrs)
    rules.push_back(kv.second.name1 + "," + kv.second.name2 + ":" +
                    std::to_string(kv.second.min_dist));
  EXPECT_EQ(rules, (std::vector<std::string>{"A,BC:3", "AB,C:5"}));
  // pair_tfs collects every name that appears on either side of any pair rule.
  EXPECT_EQ(c.pair_tfs, (std::set<std::string>{"A", "AB", "BC", "C"}));
  overall_cstr o{"", 0.2, 0.6};
  EXPECT_EQ(c.add_overall_cstr(o), 1);
  // Adding an overall rule turns on has_overall and stores its GC bounds.
  EXPECT_TRUE(c.has_overall);
  EXPECT_EQ(c.gc_max, 0.6);
}

TEST_F(ConstraintsTest, PairRulesInTheOrderOfTheirJoinedNames) {
  // The pair pass places sites in this order, so it decides the draws.
  constraints c(Lib(), 0);
  const char* const added[][2] = {{"A", "Z"}, {"B", "A"}, {"AB", "C"}, {"TFB", "TFA"},
                                  {"A", "B"}, {"TF", "C"}, {"TFA", "TFB"}, {"\xe9", "A"}};
  for (const auto& names : added) {
    pair_cstr p(names[0], names[1], {1, 2, 0});
    c.add_pairwise_cstr(p);
  }
  std::vector<std::string> order;
  for (const auto& kv : c.pairwise_cstrs) order.push_back(kv.second.name1 + kv.second.name2);
  // Iteration follows the joined text byte by byte, so "TF" + "C" falls after "TFBTFA". The byte
  // above the ASCII range sorts last because std::string compares characters as unsigned char.
  EXPECT_EQ(order, (std::vector<std::string>{"AB", "ABC", "AZ", "BA", "TFATFB", "TFBTFA",
                                             "TFC", "\xe9" "A"}));
}

// ---- check_ok ----

TEST_F(ConstraintsTest, OrXorAloneScanNothing) {
  constraints c(Lib(), 5);
  c.or_tfs = {"TFB"};
  c.xor_tfs = {"TFA", "TFC"};
  std::string seq = "GATTACxxx";
  // With no element rule the check scans nothing, so the lists cannot fail it. The text stays
  // unmarked and tss keeps 5 instead of becoming the text length.
  EXPECT_TRUE(c.check_ok(seq));
  EXPECT_EQ(seq, "GATTACxxx");
  EXPECT_EQ(c.tss, 5);
}

struct CheckCase {
  const char* label;
  std::function<void(constraints&)> setup;
  std::string seq;
  // The expected debug line is empty exactly when the check should pass; CheckOkCases uses that to
  // derive the expected result.
  const char* debug_line;  // "" when the check passes
};

void Single(constraints& c, element_cstr e) { c.add_single_cstr(e); }
void Pair(constraints& c, const char* a, const char* b, int lo, int hi, int o) {
  pair_cstr p(a, b, {lo, hi, o});
  c.add_pairwise_cstr(p);
}
void Gc(constraints& c, double lo, double hi) {
  overall_cstr o{"", lo, hi};
  c.add_overall_cstr(o);
}

// Distances count back from the end of the text, since tss becomes its length (100 here). A site
// at 50 lies 50 away and one at 40 lies 60 away, and both bounds are inclusive, so 39 (61) and 51
// (49) fail. In the GC cases, 10 lower-case g's over 100 bases give 0.1 and pass, while 11 give
// 0.11 and fail. The upper-cased site bases count in the length only.
const CheckCase kCheckCases[] = {
    {"element rule kept", [](constraints& c) { Single(c, E("TFA", 0, 100, 0, 1, 1)); },
     Text(100, {{50, "gattac"}}), ""},
    {"distance exactly min_dist", [](constraints& c) { Single(c, E("TFA", 50, 60, 0, 1, 1)); },
     Text(100, {{50, "gattac"}}), ""},
    {"distance exactly max_dist", [](constraints& c) { Single(c, E("TFA", 50, 60, 0, 1, 1)); },
     Text(100, {{40, "gattac"}}), ""},
    {"distance one beyond max_dist", [](constraints& c) { Single(c, E("TFA", 50, 60, 0, 1, 1)); },
     Text(100, {{39, "gattac"}}), "single constraint failed: TFA\n"},
    {"distance one below min_dist", [](constraints& c) { Single(c, E("TFA", 50, 60, 0, 1, 1)); },
     Text(100, {{51, "gattac"}}), "single constraint failed: TFA\n"},
    {"site at 0 lies at the full length", [](constraints& c) { Single(c, E("TFA", 100, 100, 0, 1, 1)); },
     Text(100, {{0, "gattac"}}), ""},
    {"wrong strand", [](constraints& c) { Single(c, E("TFA", 0, 100, 1, 1, 1)); },
     Text(100, {{10, "gtaatc"}}), "single constraint failed: TFA\n"},
    {"reverse strand wanted", [](constraints& c) { Single(c, E("TFA", 0, 100, -1, 1, 1)); },
     Text(100, {{10, "gtaatc"}}), ""},
    {"copies at max_copy", [](constraints& c) { Single(c, E("TFA", 0, 100, 0, 1, 2)); },
     Text(100, {{10, "gattac"}, {30, "gattac"}}), ""},
    {"one copy beyond max_copy",
     [](constraints& c) {
       Single(c, E("TFA", 0, 100, 0, 1, 2));
       // TFB's copy count stays within its own rule, so the only failure reported is TFA's element
       // rule.
       Single(c, E("TFB", 0, 100, 0, 0, 5));
     },
     Text(100, {{10, "gattac"}, {30, "gattac"}, {50, "gattac"}, {70, "ccgaag"}}),
     "single constraint failed: TFA\n"},
    {"copies below min_copy", [](constraints& c) { Single(c, E("TFA", 0, 100, 0, 2, 2)); },
     Text(100, {{10, "gattac"}}), "copy number constraint failed\n"},
    {"missing factor with min_copy 0",
     [](constraints& c) {
       Single(c, E("TFA", 0, 100, 0, 1, 1));
       Single(c, E("TFB", 0, 100, 0, 0, 1));
     },
     Text(100, {{10, "gattac"}}), ""},
    {"missing factor with min_copy 1 sorting first",
     [](constraints& c) {
       Single(c, E("TFC", 0, 100, 0, 1, 1));
       Single(c, E("TFA", 0, 100, 0, 1, 1));
     },
     Text(100, {{10, "gattac"}}), "copy number constraint failed\n"},
    {"factor without rule is not counted", [](constraints& c) { Single(c, E("TFA", 0, 100, 0, 0, 0)); },
     Text(100, {{10, "ccgaag"}}), ""},
    {"OR factor present",
     [](constraints& c) {
       Single(c, E("TFA", 0, 100, 0, 0, 5));
       // The OR list is met by TFC's site even though TFB has none.
       c.or_tfs = {"TFB", "TFC"};
     },
     Text(100, {{10, "gattac"}, {40, "tttggg"}}), ""},
    {"no OR factor",
     [](constraints& c) {
       Single(c, E("TFA", 0, 100, 0, 0, 5));
       c.or_tfs = {"TFB", "TFC"};
     },
     Text(100, {{10, "gattac"}}), "OR constraint failed\n"},
    {"XOR: two sites of one factor",
     [](constraints& c) {
       Single(c, E("TFC", 0, 100, 0, 0, 5));
       // XOR accepts sites of just one listed factor, however many there are. Sites of both
       // factors, or of neither, fail, and are reported with the OR message.
       c.xor_tfs = {"TFA", "TFB"};
     },
     Text(100, {{10, "gattac"}, {40, "gattac"}}), ""},
    {"XOR: two factors",
     [](constraints& c) {
       Single(c, E("TFC", 0, 100, 0, 0, 5));
       c.xor_tfs = {"TFA", "TFB"};
     },
     Text(100, {{10, "gattac"}, {40, "ccgaag"}}), "OR constraint failed\n"},
    {"XOR: none",
     [](constraints& c) {
       Single(c, E("TFC", 0, 100, 0, 0, 5));
       c.xor_tfs = {"TFA", "TFB"};
     },
     Text(100, {}), "OR constraint failed\n"},
    {"GC at the upper bound, site bases not counted", [](constraints& c) { Gc(c, 0.0, 0.1); },
     Text(100, {{10, "ccgaag"}, {90, "gggggggggg"}}), ""},
    {"GC one above the upper bound", [](constraints& c) { Gc(c, 0.0, 0.1); },
     Text(100, {{10, "ccgaag"}, {89, "ggggggggggg"}}), "overall constraint failed\n"},
    {"GC below the lower bound", [](constraints& c) { Gc(c, 0.5, 1.0); }, Text(100, {}),
     "overall constraint failed\n"},
    {"empty text has GC 0", [](constraints& c) { Gc(c, 0.0, 0.0); }, "", ""},
    {"empty text against a positive range", [](constraints& c) { Gc(c, 0.1, 1.0); }, "",
     "overall constraint failed\n"},
    {"pair kept", [](constraints& c) { Pair(c, "TFA", "TFB", 10, 20, 1); },
     Text(100, {{10, "gattac"}, {25, "ccgaag"}}), ""},
    {"pair partner on the wrong side", [](constraints& c) { Pair(c, "TFA", "TFB", 10, 20, 1); },
     Text(100, {{25, "gattac"}, {10, "ccgaag"}}), "Pair constraint failed\n"},
    {"pair with orientation 0 measures distance only",
     [](constraints& c) { Pair(c, "TFA", "TFB", 10, 20, 0); },
     Text(100, {{25, "gattac"}, {10, "ccgaag"}}), ""},
    {"negative orientation", [](constraints& c) { Pair(c, "TFA", "TFB", 10, 20, -1); },
     Text(100, {{25, "gattac"}, {10, "ccgaag"}}), ""},
    {"pair without second factor holds", [](constraints& c) { Pair(c, "TFA", "TFB", 10, 20, 1); },
     Text(100, {{10, "gattac"}}), ""},
    {"only the first site of name1 needs a partner",
     [](constraints& c) { Pair(c, "TFA", "TFB", 10, 20, 1); },
     Text(100, {{10, "gattac"}, {25, "ccgaag"}, {60, "gattac"}}), ""},
    {"a later site's partner does not help",
     [](constraints& c) { Pair(c, "TFA", "TFB", 10, 20, 1); },
     Text(100, {{10, "gattac"}, {60, "gattac"}, {75, "ccgaag"}}), "Pair constraint failed\n"},
    {"a partner among several",
     [](constraints& c) { Pair(c, "TFA", "TFB", 10, 20, 1); },
     Text(100, {{10, "gattac"}, {50, "ccgaag"}, {22, "ccgaag"}}), ""},
    {"self pair: a partner of itself at 0", [](constraints& c) { Pair(c, "TFA", "TFA", 0, 5, 1); },
     Text(100, {{10, "gattac"}, {60, "gattac"}}), ""},
    {"self pair: second site downstream", [](constraints& c) { Pair(c, "TFA", "TFA", 10, 60, 1); },
     Text(100, {{10, "gattac"}, {40, "gattac"}}), ""},
    {"self pair: nothing at or before the first site",
     [](constraints& c) { Pair(c, "TFA", "TFA", 10, 60, -1); },
     Text(100, {{10, "gattac"}, {40, "gattac"}}), "Pair constraint failed\n"},
    {"self pair: either side", [](constraints& c) { Pair(c, "TFA", "TFA", 10, 60, 0); },
     Text(100, {{10, "gattac"}, {40, "gattac"}}), ""},
    {"self pair: second site too far", [](constraints& c) { Pair(c, "TFA", "TFA", 10, 20, 1); },
     Text(100, {{10, "gattac"}, {40, "gattac"}}), "Pair constraint failed\n"},
    {"rules under both keys measure with each other's window",
     [](constraints& c) {
       Pair(c, "TFA", "TFB", 10, 20, 0);
       // The rule stored under the reverse key (TFB, TFA) takes precedence. Its window [30, 40]
       // measures the distance of 15, so the pair fails even though the (TFA, TFB) window would
       // accept it.
       Pair(c, "TFB", "TFA", 30, 40, 0);
     },
     Text(100, {{10, "gattac"}, {25, "ccgaag"}}), "Pair constraint failed\n"},
};

TEST_F(ConstraintsTest, CheckOkCases) {
  for (const CheckCase& k : kCheckCases) {
    SCOPED_TRACE(k.label);
    // Each case runs with and without debug. The result must not change; only the stderr line
    // depends on the flag.
    for (bool debug : {false, true}) {
      constraints c(Lib(), 1000);
      k.setup(c);
      c.debug = debug;
      std::string seq = k.seq;
      testing::internal::CaptureStderr();
      const bool ok = c.check_ok(seq);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(ok, *k.debug_line == '\0');
      EXPECT_EQ(err, debug ? k.debug_line : "");
      // check_ok sets tss to the length of the text it judged, overwriting the 1000 given at
      // construction.
      EXPECT_EQ(c.tss, static_cast<int>(k.seq.size()));
    }
  }
}

// Factor names that join into one another's text: rules stay apart.
TEST_F(ConstraintsTest, PairRulesFoundByTheirTwoNames) {
  using Names = std::vector<std::pair<std::string, std::string>>;
  // TFA's sites (gattac) as A, TFB's (ccgaag) as AA or AB, TFC's (tttggg) as C.
  const Names kAandAA = {{"TFA", "A"}, {"TFB", "AA"}};
  const Names kAandABandC = {{"TFA", "A"}, {"TFB", "AB"}, {"TFC", "C"}};
  // With orientation 1 the A site must lie downstream of the AA site, 10 to 60 bases after it.
  const auto AAthenA = [](constraints& c) { Pair(c, "AA", "A", 10, 60, 1); };
  const auto ABthenC_AthenBC = [](constraints& c) {
    Pair(c, "AB", "C", 10, 20, 1);
    // In the last case C lies 35 after AB. That distance is inside the A, BC window but not the
    // AB, C window, so the A, BC rule is not applied to AB and C.
    Pair(c, "A", "BC", 30, 40, 1);
  };
  const struct {
    const char* label;
    Names names;
    std::function<void(constraints&)> setup;
    std::string seq;
    const char* debug_line;
  } kCases[] = {
      {"A after AA", kAandAA, AAthenA, Text(100, {{10, "ccgaag"}, {40, "gattac"}}), ""},
      {"A before AA", kAandAA, AAthenA, Text(100, {{10, "gattac"}, {40, "ccgaag"}}),
       "Pair constraint failed\n"},
      {"AB then C within the AB, C window", kAandABandC, ABthenC_AthenBC,
       Text(100, {{10, "ccgaag"}, {25, "tttggg"}}), ""},
      {"AB then C within the A, BC window only", kAandABandC, ABthenC_AthenBC,
       Text(100, {{10, "ccgaag"}, {45, "tttggg"}}), "Pair constraint failed\n"},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.label);
    constraints c(Renamed(k.names), 0);
    k.setup(c);
    c.debug = true;
    std::string seq = k.seq;
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.check_ok(seq), *k.debug_line == '\0');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), k.debug_line);
  }
}

TEST_F(ConstraintsTest, CheckOkMarksSitesAndCountsCopies) {
  constraints c(Lib(), 0);
  Single(c, E("TFA", 0, 100, 0, 0, 5));
  Single(c, E("TFC", 0, 100, 0, 0, 5));
  // The filler is upper case here, while the expected text below has lower-case filler. So the
  // check lower-cases the text and upper-cases every site it finds, including TFB's, which has no
  // rule.
  std::string seq = Text(40, {{3, "GATTAC"}, {20, "gattac"}, {30, "ccgaag"}}, 'A');
  EXPECT_TRUE(c.check_ok(seq));
  EXPECT_EQ(seq, Text(40, {{3, "GATTAC"}, {20, "GATTAC"}, {30, "CCGAAG"}}));
  // Only factors with an element rule are counted: TFB's site is not counted, and TFC, which has a
  // rule but no site, has no entry.
  EXPECT_EQ(c.copy_count, (std::map<std::string, int>{{"TFA", 2}}));
  EXPECT_EQ(c.tss, 40);
}

TEST_F(ConstraintsTest, PairCheckDirect) {
  constraints c(Lib(), 0);
  Pair(c, "TFA", "TFB", 10, 20, 1);
  // Only the positions matter here: d is b.pos - a.pos, 15 at first, inside [10, 20] downstream.
  motif a{"TFA", 10, 1, 6, '+', "gattac"}, b{"TFB", 25, 1, 6, '+', "ccgaag"};
  EXPECT_TRUE(c.chk_pairwise_cstr(a, b));
  b.pos = 30;  // d = 20, the bound
  EXPECT_TRUE(c.chk_pairwise_cstr(a, b));
  b.pos = 31;
  EXPECT_FALSE(c.chk_pairwise_cstr(a, b));
  b.pos = 10;  // same start passes the orientation test, not the window
  EXPECT_FALSE(c.chk_pairwise_cstr(a, b));
  motif other{"TFC", 0, 1, 6, '+', "tttggg"};
  // A pair with no rule under either key holds.
  EXPECT_TRUE(c.chk_pairwise_cstr(a, other));
  // The reverse key takes precedence, with the distance negated.
  Pair(c, "TFB", "TFA", 30, 40, -1);
  b.pos = 45;  // d = 35, negated -35: upstream by 35
  EXPECT_TRUE(c.chk_pairwise_cstr(a, b));
  b.pos = 25;
  // At 25, d is 15 and its negation -15, which is not upstream by 30 to 40.
  EXPECT_FALSE(c.chk_pairwise_cstr(a, b));
}

TEST_F(ConstraintsTest, GcHelpers) {
  constraints c(Lib(), 0);
  c.gc_min = 0.25;
  c.gc_max = 0.5;
  // Only lower-case c and g count, over the full length: 2 of 6. The empty text gives 0.0 without
  // dividing.
  EXPECT_EQ(c.cal_gc_content("acgtGC"), 2.0 / 6);
  EXPECT_EQ(c.cal_gc_content(""), 0.0);
  // "agct" has GC share 0.5, equal to gc_max, and the bound is inclusive. "at" has 0, below
  // gc_min.
  EXPECT_TRUE(c.chk_overall_cstr("agct"));
  EXPECT_FALSE(c.chk_overall_cstr("at"));
}

// ---- The promoter generator ----

double kUniform[4] = {0.25, 0.25, 0.25, 0.25};
// A fill of a and t only: every site of the library needs c or g, so the
// fill never adds a site by chance.
double kAT[4] = {0.5, 0.0, 0.0, 0.5};

bool EndsWith(const std::string& text, const std::string& tail) {
  // Checks the size first so that the compare offset cannot underflow.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Calls the generator up to 99 times, as the driver does.
bool Generate(constraints& c, int len, std::string& seq, double* freqs = kUniform) {
  // Each failed attempt returns false. A constraint set that can never be met, as in the upstream
  // self-pair case, fails all 99 attempts.
  for (int i = 0; i < 99; ++i)
    if (c.rand_promoter(len, freqs, seq)) return true;
  return false;
}

TEST_F(ConstraintsTest, NoRulesGivesLowerCaseDrawsThatRepeat) {
  constraints c(Lib(), 0);
  std::string a = "XYZ";
  // The old content "XYZ" is replaced, and the result is all lower case with tss set to the
  // length.
  ASSERT_TRUE(c.rand_promoter(60, kUniform, a));
  EXPECT_EQ(a.size(), 60u);
  EXPECT_EQ(a.find_first_not_of("acgt"), std::string::npos) << a;
  EXPECT_EQ(c.tss, 60);
  constraints d(Lib(), 0);
  std::string b;
  ASSERT_TRUE(d.rand_promoter(60, kUniform, b));
  // A second set built under the same pinned clock draws the same 60 bases.
  EXPECT_EQ(a, b);
}

TEST_F(ConstraintsTest, BaseFrequenciesOfTheFill) {
  constraints c(Lib(), 0);
  double freqs[4] = {0.1, 0.2, 0.3, 0.4};
  std::string seq;
  // With 100000 bases, each base's share (in the order a, c, g, t) lands within 0.01 of its
  // frequency.
  ASSERT_TRUE(c.rand_promoter(100000, freqs, seq));
  const std::string bases = "acgt";
  for (int b = 0; b < 4; ++b) {
    SCOPED_TRACE(bases[b]);
    const double share =
        static_cast<double>(std::count(seq.begin(), seq.end(), bases[b])) / 100000.0;
    EXPECT_NEAR(share, freqs[b], 0.01);
  }
}

TEST_F(ConstraintsTest, TssEqualToLengthIsAccepted) {
  constraints c(Lib(), 50);
  std::string seq;
  // tss equal to the length is allowed; only a larger tss ends the program, as the next test
  // shows.
  EXPECT_TRUE(c.rand_promoter(50, kUniform, seq));
}

TEST_F(ConstraintsTest, TssBeyondLengthEndsTheProgram) {
  constraints c(Lib(), 51);
  std::string seq;
  EXPECT_EXIT((void)c.rand_promoter(50, kUniform, seq), testing::ExitedWithCode(1),
              "^Sequence length must be longer the location of transcription start site "
              "\\(TSS\\)\n$");
}

TEST_F(ConstraintsTest, NegativeLengthEndsTheProgram) {
  constraints c(Lib(), -10);
  // A negative length ends the program even though tss is also negative.
  std::string seq;
  EXPECT_EXIT((void)c.rand_promoter(-5, kUniform, seq), testing::ExitedWithCode(1),
              "^Error: the length of a generated sequence must not be negative \\(-5\\)\n$");
}

TEST_F(ConstraintsTest, ElementSitesInTheirWindow) {
  constraints c(Lib(), 0);
  Single(c, E("TFA", 20, 30, 0, 2, 2));
  std::set<int> distances;
  for (int run = 0; run < 30; ++run) {
    std::string seq;
    // The kAT fill of only a and t cannot form any library site, so every TFA hit comes from
    // placement.
    ASSERT_TRUE(Generate(c, 100, seq, kAT));
    std::string copy = seq;
    EXPECT_TRUE(c.check_ok(copy));
    EXPECT_EQ(copy, seq);  // the generator hands back the accepting scan's marks
    for (const motif& h : Hits(seq))
      if (h.name == "TFA") {
        // With length 100, a start at h.pos lies 100 - h.pos from tss. Placed starts cover 20 to
        // 29 only.
        distances.insert(100 - h.pos);
        EXPECT_GE(100 - h.pos, 20);
        EXPECT_LE(100 - h.pos, 29);  // max_dist itself is never drawn
      }
    EXPECT_EQ(CountHits(seq, "TFA"), 2);
  }
  // More than five distinct distances in 30 runs shows the start is drawn across the window rather
  // than fixed.
  EXPECT_GT(distances.size(), 5u);
}

// The set draws from the program's own stream only: its construction and a
// generated promoter (site draws, placements, fill) leave the C library
// generator where it was.
TEST_F(ConstraintsTest, LeavesTheCLibraryGeneratorAlone) {
  // srandom seeds the C library stream that std::rand reads. The first draw is recorded, and the
  // stream is then reset to that same point.
  srandom(5);
  const int first = std::rand();
  srandom(5);
  constraints c(Lib(), 0);
  Single(c, E("TFA", 20, 30, 0, 2, 2));
  std::string seq;
  ASSERT_TRUE(Generate(c, 100, seq, kAT));
  // After construction and generation the C library stream still gives its first draw, so neither
  // consumed it.
  EXPECT_EQ(std::rand(), first);
}

TEST_F(ConstraintsTest, ReverseStrandSiteIsReverseComplement) {
  constraints c(Lib(), 0);
  Single(c, E("TFA", 20, 30, -1, 1, 1));
  std::string seq;
  ASSERT_TRUE(Generate(c, 80, seq));
  const auto hits = Hits(seq);
  ASSERT_EQ(CountHits(seq, "TFA"), 1);
  for (const motif& h : hits)
    if (h.name == "TFA") {
      EXPECT_EQ(h.strand, '-');
      // A '-' site is written as the reverse complement of the consensus, in upper case.
      EXPECT_EQ(seq.substr(static_cast<std::size_t>(h.pos), 6), "GTAATC");
    }
}

TEST_F(ConstraintsTest, WindowOfOneCannotHoldTwoCopies) {
  constraints c(Lib(), 0);
  // Starts can fall only at distance 20, since max_dist itself is never drawn. Two 6-base copies
  // cannot share it, so all 1000 placement tries fail.
  Single(c, E("TFA", 20, 21, 0, 2, 2));
  c.debug = true;
  std::string seq;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(c.rand_promoter(100, kUniform, seq));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to construct a sequence with the required constraints in 1000 tries\n");
  // A failed placement still leaves the text resized to the length, filled with 'a'.
  EXPECT_EQ(seq, std::string(100, 'a'));  // the resized text of a failed placement
}

TEST_F(ConstraintsTest, PlacementRecordsStartsAndUpperCaseBases) {
  constraints c(Lib(), 100);
  element_cstr e = E("TFB", 10, 20, 0, 2, 2);
  std::map<int, char> fixed = {{0, 'A'}};
  std::vector<int> starts = {-7};
  // addElem2Map appends to the starts vector, keeping the -7 already there, and writes upper-case
  // site bases into the fixed map.
  ASSERT_TRUE(c.addElem2Map(e, fixed, starts));
  ASSERT_EQ(starts.size(), 3u);
  for (std::size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(100 - starts[i], 10);
    EXPECT_LE(100 - starts[i], 19);
    std::string site;
    for (int k = 0; k < 6; ++k) site += fixed.at(starts[i] + k);
    EXPECT_EQ(site, "CCGAAG");
  }
  // 1 existing entry plus 2 sites of 6 bases gives 13 entries.
  EXPECT_EQ(fixed.size(), 13u);
  // A site of length 0 (threshold not above 0) occupies nothing.
  c.motif_lib.threshold["TFB"] = 0.0;
  std::map<int, char> none;
  std::vector<int> at;
  ASSERT_TRUE(c.addElem2Map(e, none, at));
  // With threshold 0 two starts are still appended, but the fixed map stays empty.
  EXPECT_EQ(at.size(), 2u);
  EXPECT_TRUE(none.empty());
}

TEST_F(ConstraintsTest, MinCopyZeroGetsNoSite) {
  constraints c(Lib(), 0);
  Single(c, E("TFA", 20, 60, 0, 0, 0));
  std::string seq;
  ASSERT_TRUE(Generate(c, 100, seq));
  // min_copy 0 places no site, and the kUniform fill happened not to form one either.
  EXPECT_EQ(CountHits(seq, "TFA"), 0);
}

TEST_F(ConstraintsTest, OrAndFirstXorFactorGetOneSite) {
  {
    constraints c(Lib(), 0);
    Single(c, E("TFA", 20, 60, 0, 0, 3));
    c.or_tfs = {"TFA"};
    std::string seq;
    ASSERT_TRUE(Generate(c, 100, seq, kAT));
    // An OR factor gets exactly one placed site, even with min_copy 0.
    EXPECT_EQ(CountHits(seq, "TFA"), 1);
  }
  {
    // min_copy 3 still gets one site; the check then wants three.
    constraints c(Lib(), 0);
    Single(c, E("TFA", 20, 60, 0, 3, 3));
    c.or_tfs = {"TFA"};
    c.debug = true;
    std::string seq;
    testing::internal::CaptureStderr();
    // Only one site is placed despite min_copy 3, so every check fails on copies and the call
    // gives up with the final error line.
    EXPECT_FALSE(c.rand_promoter(100, kAT, seq));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("copy number constraint failed\n"), std::string::npos);
    EXPECT_TRUE(EndsWith(err, "Error: unable to simulate the requested sequence\n"));
    EXPECT_EQ(CountHits(seq, "TFA"), 1);
  }
  {
    constraints c(Lib(), 0);
    Single(c, E("TFA", 20, 60, 0, 0, 3));
    Single(c, E("TFB", 20, 60, 0, 0, 3));
    c.xor_tfs = {"TFA", "TFB"};
    c.xor_first = "TFB";
    std::string seq;
    ASSERT_TRUE(Generate(c, 100, seq, kAT));
    EXPECT_EQ(CountHits(seq, "TFB"), 1);
    // xor_first chooses which XOR factor gets its one site; TFA, the other, gets none.
    EXPECT_EQ(CountHits(seq, "TFA"), 0);
  }
}

// Partner starts for a first site at 300 of 500 with pair window [10, 50].
std::set<int> PartnerStarts(int orientation, bool swap) {
  // Length 500 with window [200, 201] leaves distance 200 only, so TFA always starts at 300.
  constraints c(Lib(), 0);
  Single(c, E("TFA", 200, 201, 0, 1, 1));  // always starts at 300
  if (swap) {
    // TFB has no element rule, so the rule written from TFB's side is placed from TFA's side with
    // the orientation negated. The expected starts match the unswapped rule.
    Pair(c, "TFB", "TFA", 10, 50, -orientation);  // TFB has no rule: the pair is swapped
  } else {
    Pair(c, "TFA", "TFB", 10, 50, orientation);
  }
  std::set<int> starts;
  for (int run = 0; run < 60; ++run) {
    std::string seq;
    EXPECT_TRUE(Generate(c, 500, seq, kAT));
    for (const motif& h : Hits(seq)) {
      if (h.name == "TFA") {
        EXPECT_EQ(h.pos, 300);
      }
      if (h.name == "TFB") starts.insert(h.pos);
    }
  }
  return starts;
}

TEST_F(ConstraintsTest, PairPartnerDownstream) {
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap);
    const std::set<int> starts = PartnerStarts(1, swap);
    ASSERT_FALSE(starts.empty());
    // Downstream partner starts observed lie in 311 to 350, 11 to 50 bases after 300.
    EXPECT_GE(*starts.begin(), 311);
    EXPECT_LE(*starts.rbegin(), 350);
    EXPECT_GT(starts.size(), 20u);
  }
}

TEST_F(ConstraintsTest, PairPartnerUpstream) {
  const std::set<int> starts = PartnerStarts(-1, false);
  ASSERT_FALSE(starts.empty());
  // Upstream partner starts lie in 251 to 290, 10 to 49 bases before 300.
  EXPECT_GE(*starts.begin(), 251);
  EXPECT_LE(*starts.rbegin(), 290);
}

TEST_F(ConstraintsTest, AnyPositiveOrientationIsDownstream) {
  const std::set<int> starts = PartnerStarts(2, false);
  ASSERT_FALSE(starts.empty());
  // Orientation 2 gives the same downstream range as 1: only the sign is used.
  EXPECT_GE(*starts.begin(), 311);
  EXPECT_LE(*starts.rbegin(), 350);
}

TEST_F(ConstraintsTest, PairWindowsThatDoNotMeet) {
  constraints c(Lib(), 0);
  Single(c, E("TFA", 200, 201, 0, 1, 1));
  // TFB's element rule allows starts 400 to 500 only, disjoint from the pair's 310 to 350, so the
  // pair pass gives up.
  Single(c, E("TFB", 0, 100, 0, 0, 1));  // partner window [150, 190] misses it
  Pair(c, "TFA", "TFB", 10, 50, 1);
  c.debug = true;
  std::string seq;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(c.rand_promoter(500, kUniform, seq));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to generate pair constraints of TFA and TFB\n");
}

TEST_F(ConstraintsTest, EveryGeneratedPromoterPassesTheCheck) {
  constraints c(Lib(), 0);
  Single(c, E("TFA", 10, 80, 0, 1, 2));
  Single(c, E("TFB", 0, 100, -1, 1, 1));
  Single(c, E("TFC", 0, 120, 0, 0, 1));
  Pair(c, "TFA", "TFB", 5, 40, 0);
  Gc(c, 0.2, 0.8);
  c.or_tfs = {"TFA", "TFC"};
  int made = 0;
  for (int run = 0; run < 20; ++run) {
    std::string seq;
    if (!Generate(c, 120, seq)) continue;
    ++made;
    // Each sequence the generator returns must pass check_ok; at least 16 of the 20 runs must
    // produce one.
    EXPECT_TRUE(c.check_ok(seq)) << seq;
  }
  EXPECT_GT(made, 15);
}

// Every condition that ends the program says why, whatever the debug flag.
TEST_F(ConstraintsTest, GeneratorExitsWithTheirMessage) {
  const struct {
    const char* label;
    std::function<void(constraints&)> setup;
    int length;
    const char* message;
  } kCases[] = {
      {"factor not in the library", [](constraints& c) { Single(c, E("TFX", 0, 10, 0, 1, 1)); },
       50, "^Error in generating motif sequence of TFX\n$"},
      {"threshold above every score",
       [](constraints& c) {
         Single(c, E("TFB", 0, 50, 0, 1, 1));
         // A threshold of 85 lies above any score the matrix can give, so no site sequence can be
         // drawn.
         c.motif_lib.threshold["TFB"] = 85;
         for (motif_matrix& m : c.motif_lib.matrices)
           if (m.name == "TFB") m.threshold = 85;
       },
       50, "^Error in generating motif sequence of TFB\n$"},
      {"site would start before the sequence",
       [](constraints& c) { Single(c, E("TFA", 200, 210, 0, 1, 1)); }, 100,
       "^the location of TSS must be larger than the distance to TSS\n$"},
  };
  for (const auto& k : kCases) {
    for (bool debug : {false, true}) {
      // Each condition exits with code 1 and its message whether debug is on or off.
      SCOPED_TRACE(std::string(k.label) + (debug ? ", debug" : ""));
      constraints c(Lib(), 0);
      k.setup(c);
      c.debug = debug;
      std::string seq;
      EXPECT_EXIT((void)c.rand_promoter(k.length, kUniform, seq), testing::ExitedWithCode(1),
                  k.message);
    }
  }
}

// Pair rules of a factor with itself, or of names that join into one
// another's text, are placed and then accepted on the side they name.
TEST_F(ConstraintsTest, GeneratedRootsKeepSelfAndJoinedNamePairRules) {
  using Names = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* label;
    Names names;  // empty: the test library as it is
    std::function<void(constraints&)> setup;
    std::string first, second;
    bool made;
  } kCases[] = {
      {"self pair downstream", {},
       [](constraints& c) {
         Single(c, E("TFA", 20, 90, 0, 1, 2));
         Pair(c, "TFA", "TFA", 10, 60, 1);
       },
       "TFA", "TFA", true},
      {"self pair either side", {},
       [](constraints& c) {
         Single(c, E("TFA", 20, 90, 0, 1, 2));
         Pair(c, "TFA", "TFA", 10, 60, 0);
       },
       "TFA", "TFA", true},
      // The first site would need a partner at or before itself.
      {"self pair upstream cannot be met", {},
       [](constraints& c) {
         // The first TFA site would need its partner at or before itself, which the placement
         // never provides, so all 99 attempts fail.
         Single(c, E("TFA", 20, 90, 0, 1, 2));
         Pair(c, "TFA", "TFA", 10, 60, -1);
       },
       "TFA", "TFA", false},
      {"AA then A", {{"TFA", "A"}, {"TFB", "AA"}},
       [](constraints& c) {
         Single(c, E("AA", 20, 90, 0, 1, 1));
         Single(c, E("A", 6, 100, 0, 0, 1));
         Pair(c, "AA", "A", 10, 60, 1);
       },
       "AA", "A", true},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.label);
    // A library renamed for the case is scanned with the same names the rules use.
    const scanmotif lib = k.names.empty() ? Lib() : Renamed(k.names);
    constraints c(lib, 0);
    k.setup(c);
    for (int run = 0; run < 10; ++run) {
      std::string seq;
      ASSERT_EQ(Generate(c, 100, seq, kAT), k.made);
      if (!k.made) break;
      std::vector<motif> hits;
      lib.scan(seq, hits);
      std::vector<int> firsts, seconds;
      for (const motif& h : hits) {
        if (h.name == k.first) firsts.push_back(h.pos);
        if (h.name == k.second) seconds.push_back(h.pos);
      }
      ASSERT_FALSE(firsts.empty()) << seq;
      // The rule is judged from the first site of the first factor only, matching check_ok's rule.
      const int a = firsts.front();
      EXPECT_TRUE(std::any_of(seconds.begin(), seconds.end(),
                              [a](int b) { return b - a >= 10 && b - a <= 60; }))
          << seq;
    }
  }
}

TEST_F(ConstraintsTest, FillGcRange) {
  constraints c(Lib(), 0);
  Gc(c, 0.0, 0.0);
  c.debug = true;
  double cg[4] = {0.0, 0.5, 0.5, 0.0};
  std::string seq;
  testing::internal::CaptureStderr();
  // A fill of only c and g over 30 bases cannot meet a GC range of [0, 0], so every attempt fails
  // on the overall rule.
  EXPECT_FALSE(c.rand_promoter(30, cg, seq));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(EndsWith(err, "overall constraint failed\nError: unable to simulate the requested sequence\n"));
  // A range met by the fill's own count.
  constraints d(Lib(), 0);
  Gc(d, 0.3, 0.7);
  ASSERT_TRUE(Generate(d, 200, seq));
  // The uniform fill's GC near 0.5 meets [0.3, 0.7] on its own; 0.2 is the allowed spread.
  EXPECT_NEAR(d.cal_gc_content(seq), 0.5, 0.2);
}

// ---- Markov fill ----

std::map<std::string, double> Table(int order, const std::function<char(const std::string&)>& next) {
  // Starting from the empty context, each pass appends every base, giving all 4^order contexts.
  // Order 1 gives a, c, g, t.
  std::map<std::string, double> t;
  std::vector<std::string> keys = {""};
  for (int i = 0; i < order; ++i) {
    std::vector<std::string> longer;
    for (const std::string& k : keys)
      for (char b : std::string("acgt")) longer.push_back(k + b);
    keys = longer;
  }
  for (const std::string& c : keys)
    for (char b : std::string("acgt")) t[c + b] = next(c) == b ? 1.0 : 0.0;
  return t;
}

char Cycle(const std::string& c) {
  const std::string bases = "acgt";
  // Returns the base after the context's last base in the cycle a c g t: a gives c, and t gives a.
  return bases[(bases.find(c.back()) + 1) % 4];
}

TEST_F(ConstraintsTest, MarkovFillFollowsItsTableAcrossFixedSites) {
  // The first k bases come from the base frequencies (all t here); then each
  // base follows the last one of its context in the cycle a c g t, the fixed
  // bases read in lower case.
  double tOnly[4] = {0.0, 0.0, 0.0, 1.0};
  const struct {
    int order;
    const char* seq;
  } kCases[] = {{1, "tacgtGTacgta"}, {2, "ttacgGTacgta"}, {3, "tttacGTacgta"}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.order);
    constraints c(Lib(), 0);
    std::map<int, char> fixed = {{5, 'G'}, {6, 'T'}, {40, 'A'}};
    std::string seq(12, 'a');
    // For order 1: the first base is t from the frequencies, then come a, c, g, t, the fixed G and
    // T, and after the T (read as t) come a, c, g, t, a. The fixed base at 40 lies beyond the 12
    // bases and is not written.
    ASSERT_TRUE(c.add_rand_seq(fixed, tOnly, Table(k.order, Cycle), seq));
    EXPECT_EQ(seq, k.seq);
  }
  // The same through the generator, as the driver calls it for order 1.
  constraints c(Lib(), 0);
  std::string seq;
  ASSERT_TRUE(c.rand_promoter(12, tOnly, Table(1, Cycle), seq));
  // Without fixed sites the cycle simply runs from the first drawn t.
  EXPECT_EQ(seq, "tacgtacgtacg");
}

TEST_F(ConstraintsTest, MarkovTableOfWrongSize) {
  constraints c(Lib(), 0);
  std::map<std::string, double> t = Table(1, Cycle);
  // 16 entries for order 1 plus 4 extra make 20. That is not a full table, so the program ends
  // with the size message.
  for (int i = 0; i < 4; ++i) t["zz" + std::to_string(i)] = 0;  // 20 entries
  std::string seq;
  EXPECT_EXIT((void)c.rand_promoter(20, kUniform, t, seq), testing::ExitedWithCode(1),
              "^Error: the size of transition probability matrix$");
}

}  // namespace
