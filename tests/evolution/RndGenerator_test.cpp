#include "evolution/RndGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Taken during static initialisation, before any test can reseed: the
// start-up seeding must already be in place.
const std::uint32_t g_firstOutputAtStartup = mt_rand();

std::vector<std::uint32_t> Draw(int n) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(mt_rand());
  return out;
}

TEST(RndGenerator, StartupSeedIs5489) { EXPECT_EQ(g_firstOutputAtStartup, 3499211612u); }

TEST(RndGenerator, IntegerSeedingMatchesReference) {
  // The standard library's mt19937 is the reference generator seeded from an
  // integer; 2000 outputs cross several reloads.
  for (std::uint32_t seed : {5489u, 0u, 1u, 4294967295u, 19650218u}) {
    SCOPED_TRACE(seed);
    std::mt19937 reference(seed);
    mt_srand(seed);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(mt_rand(), reference()) << "output " << i;
  }
  // The standard fixes the 10000th output after the default seeding.
  mt_srand(5489u);
  std::uint32_t last = 0;
  for (int i = 0; i < 10000; ++i) last = mt_rand();
  EXPECT_EQ(last, 4123659995u);
}

TEST(RndGenerator, KeySeedingMatchesReference) {
  const std::uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
  mt_srand(key, 4);
  EXPECT_EQ(Draw(5), (std::vector<std::uint32_t>{1067595299u, 955945823u, 477289528u,
                                                 4107218783u, 4228976476u}));
}

TEST(RndGenerator, SameKeyGivesSameSequence) {
  const std::uint32_t key[] = {7, 8, 9};
  mt_srand(key, 3);
  const auto first = Draw(1500);
  mt_rand();
  mt_srand(key, 3);
  EXPECT_EQ(Draw(1500), first);
}

TEST(RndGenerator, KeyLongerThanStateUsesEveryWord) {
  std::vector<std::uint32_t> key(700);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint32_t>(i * 2654435761u);
  mt_srand(key.data(), key.size());
  const auto base = Draw(20);
  for (std::size_t changed : {std::size_t{0}, std::size_t{623}, std::size_t{624}, std::size_t{699}}) {
    SCOPED_TRACE(changed);
    auto other = key;
    other[changed] ^= 1u;
    mt_srand(other.data(), other.size());
    EXPECT_NE(Draw(20), base);
  }
  // The words beyond a key's length do not count.
  mt_srand(key.data(), 699);
  EXPECT_NE(Draw(20), base);
  auto longer = key;
  longer.push_back(12345);
  mt_srand(longer.data(), 700);
  EXPECT_EQ(Draw(20), base);
}

TEST(RndGenerator, ShortKeyIsReusedCyclically) {
  // One word of key: every one of the 624 mixing steps reads key[0].
  const std::uint32_t one[] = {0x123};
  const std::uint32_t two[] = {0x123, 0x999};
  mt_srand(one, 1);
  const auto a = Draw(10);
  mt_srand(two, 2);
  EXPECT_NE(Draw(10), a);
  mt_srand(two, 1);
  EXPECT_EQ(Draw(10), a);
}

TEST(RndGenerator, UniformValueFromOutputBits) {
  struct Case {
    std::uint32_t r;
    double u;
  };
  const Case cases[] = {
      {0u, 1.0},
      {4294967295u, 2.3283064365386963e-10},
      {2147483648u, 0.5},
      {1u, 1.0 - 2.3283064365386963e-10},
      {3221225472u, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    EXPECT_EQ(mt_uniform_of(c.r), c.u);
    EXPECT_EQ(mt_uniform_of(c.r), (4294967296.0 - c.r) / 4294967296.0);
  }
}

TEST(RndGenerator, UniformUsesOneOutputEach) {
  mt_srand(2024u);
  const auto outputs = Draw(1000);
  mt_srand(2024u);
  for (std::uint32_t r : outputs) {
    const double u = mt_uniform();
    ASSERT_EQ(u, mt_uniform_of(r));
    ASSERT_GT(u, 0.0);
    ASSERT_LE(u, 1.0);
  }
}

}  // namespace
