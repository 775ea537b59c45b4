// The value store: typed reads, the reading templates and the table.

#include "param/VarReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "param/PrintErr.h"

namespace {

// Boxed values, the form list elements and store entries take.
std::unique_ptr<VarRead> Num(double d) { return std::make_unique<VarRead>(d); }
std::unique_ptr<VarRead> Str(const char* s) { return std::make_unique<VarRead>(std::string(s)); }
std::unique_ptr<VarRead> Flag(bool b) { return std::make_unique<VarRead>(b); }

// The fold calls push_back once per argument, left to right, so the elements keep argument order.
template <class... V>
std::unique_ptr<VarRead> ListOf(V... values) {
  VarRead::List list;
  (list.push_back(std::move(values)), ...);
  return std::make_unique<VarRead>(std::move(list));
}

class VarReaderTest : public testing::Test {
 protected:
  // The table is static, so it is cleared on both sides of each fixture test; no entry crosses
  // between tests.
  void SetUp() override { VarRead::ClearMap(); }
  void TearDown() override { VarRead::ClearMap(); }
};

// Each call formats like printf, writes "Error: " before the text and a newline after it, and
// returns false.
TEST(PrintErr, WritesErrorLineAndReturnsFalse) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(PrintErr("Bad root parameters"));
  EXPECT_FALSE(PrintErr("Unable to open \"%s\" for output.", "out.fa"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Bad root parameters\nError: Unable to open \"out.fa\" for output.\n");
}

// In range, the fraction is dropped: 2147483647.9 gives INT_MAX and -2147483648.9 gives INT_MIN,
// both still in range; everything else, NaN included, gives INT_MIN.
TEST(VarRead, IntReadsTruncateTowardZero) {
  const struct {
    double value;
    int expected;
  } kCases[] = {
      {3.9, 3},
      {-2.9, -2},
      {0.0, 0},
      {2147483647.0, 2147483647},
      {2147483647.9, 2147483647},
      {-2147483648.9, -2147483647 - 1},
      // Out of range: the x86-64 conversion's value.
      {2147483648.0, -2147483647 - 1},
      {-2147483649.0, -2147483647 - 1},
      {1e300, -2147483647 - 1},
      {std::numeric_limits<double>::infinity(), -2147483647 - 1},
      {-std::numeric_limits<double>::infinity(), -2147483647 - 1},
      {std::nan(""), -2147483647 - 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    // Preset to 7 so that a read which left the target untouched would show.
    int out = 7;
    EXPECT_TRUE(VarRead(c.value).Get(out));
    EXPECT_EQ(out, c.expected);
  }
}

// Negatives wrap modulo 2^64 after truncation: -2.7 truncates to -2 and becomes 2^64 - 2; out of
// range, values above give 0 and values below -2^63 give 2^63.
TEST(VarRead, Uint64ReadsTruncateAndWrapNegatives) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    std::uint64_t expected;
  } kCases[] = {
      {3.9, 3},
      {-1.0, 18446744073709551615u},
      {-2.7, 18446744073709551614u},
      {4294967296.5, 4294967296u},
      {9223372036854775808.0, 9223372036854775808u},     // 2^63
      {18446744073709549568.0, 18446744073709549568u},   // largest double below 2^64
      {-9223372036854775808.0, 9223372036854775808u},    // -2^63 wraps to 2^63
      // Out of range: the x86-64 conversion's values.
      {18446744073709551616.0, 0},
      {1e300, 0},
      {inf, 0},
      {-9223372036854777856.0, 9223372036854775808u},    // just below -2^63
      {-inf, 9223372036854775808u},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    std::uint64_t out = 7;
    EXPECT_TRUE(VarRead(c.value).Get(out));
    EXPECT_EQ(out, c.expected);
  }
}

// A Get succeeds only for the value's own type; a failed Get leaves its target as it was, which d
// and s check.
TEST(VarRead, ReadsAcceptOnlyTheirOwnTag) {
  double d = 1.5;
  int i = 2;
  std::uint64_t u = 3;
  bool b = true;
  std::string s = "keep";
  const VarRead::List* l = nullptr;
  NewickNode* t = nullptr;

  const VarRead flag(false);
  EXPECT_FALSE(flag.Get(d));
  EXPECT_FALSE(flag.Get(i));
  EXPECT_FALSE(flag.Get(u));
  EXPECT_FALSE(flag.Get(s));
  EXPECT_FALSE(flag.Get(l));
  EXPECT_FALSE(flag.Get(t));
  EXPECT_TRUE(flag.Get(b));
  EXPECT_FALSE(b);

  const VarRead number(4.0);
  EXPECT_FALSE(number.Get(b));
  EXPECT_FALSE(number.Get(s));
  EXPECT_EQ(s, "keep");

  const VarRead text(std::string("abc"));
  EXPECT_FALSE(text.Get(d));
  EXPECT_TRUE(text.Get(s));
  EXPECT_EQ(s, "abc");

  // A one-element list is no scalar.
  const auto one = ListOf(Num(5));
  EXPECT_FALSE(one->Get(d));
  EXPECT_EQ(d, 1.5);
  EXPECT_TRUE(one->Get(l));
  EXPECT_EQ(l->size(), 1u);

  const VarRead tree(std::make_unique<NewickNode>(nullptr, "a", 0.5));
  EXPECT_TRUE(tree.Get(t));
  EXPECT_EQ(t->name, "a");
  EXPECT_FALSE(tree.Get(d));

  // A default VarRead has type VR_NONE and every read fails.
  const VarRead none;
  EXPECT_EQ(none.Type(), VarRead::VR_NONE);
  EXPECT_FALSE(none.Get(d));
  EXPECT_FALSE(none.Get(b));
}

// Size counts top-level elements: none is 0, a scalar or string 1, and a nested list counts once,
// so {1 {2 3} 4} gives 3.
TEST(VarRead, Size) {
  EXPECT_EQ(VarRead().Size(), 0u);
  EXPECT_EQ(VarRead(1.0).Size(), 1u);
  EXPECT_EQ(VarRead(std::string("ab")).Size(), 1u);
  EXPECT_EQ(ListOf(Num(1), ListOf(Num(2), Num(3)), Num(4))->Size(), 3u);
}

// Integer Sets read back as doubles: the largest uint64, 2^64 - 1, rounds to exactly 2^64.
TEST(VarRead, SetReplacesThePayload) {
  VarRead v;
  v.Set(std::string("text"));
  EXPECT_EQ(v.Type(), VarRead::VR_STRING);
  v.Set(3);
  double d = 0;
  EXPECT_TRUE(v.Get(d));
  EXPECT_EQ(d, 3.0);
  v.Set(std::uint64_t{18446744073709551615u});
  EXPECT_TRUE(v.Get(d));
  EXPECT_EQ(d, 18446744073709551616.0);
  v.Set(true);
  EXPECT_EQ(v.Type(), VarRead::VR_BOOL);
  VarRead::List list;
  list.push_back(Num(1));
  v.Set(std::move(list));
  EXPECT_EQ(v.Size(), 1u);
  v.Set(std::make_unique<NewickNode>(nullptr, "x", 0.0));
  EXPECT_EQ(v.Type(), VarRead::VR_TREE);
  v.Set(2.5);
  EXPECT_TRUE(v.Get(d));
  EXPECT_EQ(d, 2.5);
  // Unset returns to VR_NONE with size 0.
  v.Unset();
  EXPECT_EQ(v.Type(), VarRead::VR_NONE);
  EXPECT_EQ(v.Size(), 0u);
}

// A second SetVar on a name replaces the first value, so the number read fails, d keeps 9 and the
// table holds one entry.
TEST_F(VarReaderTest, LaterStatementReplacesEarlier) {
  VarRead::SetVar("x", Num(1));
  VarRead::SetVar("x", Str("one"));
  double d = 9;
  EXPECT_FALSE(VarRead::Get("x", d));
  EXPECT_EQ(d, 9);
  std::string s;
  EXPECT_TRUE(VarRead::Get("x", s));
  EXPECT_EQ(s, "one");
  EXPECT_EQ(VarRead::GetMap().size(), 1u);
}

// Iteration follows byte order, where 'B' comes before 'a' and 'b'; a lookup of "A" finds nothing
// because case is not folded.
TEST_F(VarReaderTest, NamesAreCaseSensitiveAndOrderedByBytes) {
  VarRead::SetVar("b", Num(1));
  VarRead::SetVar("B", Num(2));
  VarRead::SetVar("a", Num(3));
  std::string order;
  for (const auto& entry : VarRead::GetMap()) order += entry.first;
  EXPECT_EQ(order, "Bab");
  EXPECT_EQ(VarRead::GetVar("A"), nullptr);
}

TEST_F(VarReaderTest, GetByNameOnAbsentNameFails) {
  int i = 4;
  EXPECT_FALSE(VarRead::Get("missing", i));
  EXPECT_EQ(i, 4);
}

// A scalar becomes a one-element vector that replaces the old contents; a nested list stops the
// read with only the numbers before it stored; a missing name leaves the vector unchanged; a type
// mismatch fails with the vector emptied.
TEST_F(VarReaderTest, GetVector) {
  VarRead::SetVar("scalar", Num(5));
  VarRead::SetVar("mixed", ListOf(Num(1), ListOf(Num(2)), Num(3)));
  VarRead::SetVar("names", ListOf(Str("a"), Str("b")));

  std::vector<double> out{7, 8};
  EXPECT_TRUE(VarRead::GetVector("scalar", out));
  EXPECT_EQ(out, std::vector<double>{5});

  EXPECT_FALSE(VarRead::GetVector("mixed", out));
  EXPECT_EQ(out, std::vector<double>{1});  // the leading run

  out = {7, 8};
  EXPECT_FALSE(VarRead::GetVector("missing", out));
  EXPECT_EQ(out, (std::vector<double>{7, 8}));

  std::vector<std::string> names;
  EXPECT_TRUE(VarRead::GetVector("names", names));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));

  VarRead::SetVar("flags", ListOf(Flag(true), Flag(false)));
  std::vector<bool> flags;
  EXPECT_TRUE(VarRead::GetVector("flags", flags));
  EXPECT_EQ(flags, (std::vector<bool>{true, false}));

  std::vector<int> ints{1};
  EXPECT_FALSE(VarRead::GetVector("names", ints));
  EXPECT_TRUE(ints.empty());
}

// GetArray returns how many slots it wrote. With fill set, a scalar fills all n slots and a short
// list repeats its first element, so pair with n = 4 gives 1 2 1 1. Without fill, only the given
// elements are written. A non-number stops the copy, at most n elements are read, and a missing
// name writes nothing.
TEST_F(VarReaderTest, GetArray) {
  VarRead::SetVar("half", Num(0.5));
  VarRead::SetVar("pair", ListOf(Num(1), Num(2)));
  VarRead::SetVar("broken", ListOf(Num(1), Str("s"), Num(3)));
  VarRead::SetVar("five", ListOf(Num(1), Num(2), Num(3), Num(4), Num(5)));

  const struct {
    const char* name;
    unsigned n;
    bool fill;
    unsigned result;
    std::vector<double> array;  // a[0..3] afterwards, from {-1,-1,-1,-1}
  } kCases[] = {
      {"half", 3, true, 3, {0.5, 0.5, 0.5, -1}},
      {"half", 3, false, 1, {0.5, -1, -1, -1}},
      {"pair", 4, true, 4, {1, 2, 1, 1}},  // the first element fills
      {"pair", 4, false, 2, {1, 2, -1, -1}},
      {"broken", 3, true, 1, {1, -1, -1, -1}},
      {"five", 3, true, 3, {1, 2, 3, -1}},
      {"five", 0, true, 0, {-1, -1, -1, -1}},
      {"missing", 3, true, 0, {-1, -1, -1, -1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " n=" + std::to_string(c.n) + (c.fill ? " fill" : ""));
    // Slots preset to -1 show which ones GetArray wrote.
    double a[4] = {-1, -1, -1, -1};
    EXPECT_EQ(VarRead::GetArray(c.name, a, c.n, c.fill), c.result);
    EXPECT_EQ(std::vector<double>(a, a + 4), c.array);
  }

  // Filling uses the same conversion as Get, so -1 wraps to 2^64 - 1 in each of the three slots.
  std::uint64_t wide[3] = {0, 0, 0};
  VarRead::SetVar("neg", Num(-1));
  EXPECT_EQ(VarRead::GetArray("neg", wide, 3, true), 3u);
  EXPECT_EQ(wide[2], 18446744073709551615u);
}

TEST_F(VarReaderTest, ClearMapEmptiesTheTable) {
  VarRead::ClearMap();  // empty: nothing happens
  VarRead::SetVar("x", Num(1));
  // A tree value is freed by ClearMap like any other entry.
  VarRead::SetVar("t", std::make_unique<VarRead>(std::make_unique<NewickNode>(nullptr, "a", 0.0)));
  VarRead::ClearMap();
  EXPECT_TRUE(VarRead::GetMap().empty());
  EXPECT_EQ(VarRead::GetVar("x"), nullptr);
  EXPECT_EQ(VarRead::GetVar("t"), nullptr);
}

// Half a million nesting levels: freeing them must not take stack space for each level.
TEST_F(VarReaderTest, DeepNestedListsAreFreedWithoutRecursion) {
  auto value = Num(1);
  for (int i = 0; i < 500000; ++i) value = ListOf(std::move(value));
  VarRead::SetVar("deep", std::move(value));
  VarRead::ClearMap();
  EXPECT_EQ(VarRead::GetVar("deep"), nullptr);
}

}  // namespace
