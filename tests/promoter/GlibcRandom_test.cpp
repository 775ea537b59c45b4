#include "promoter/GlibcRandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Drawn before main runs and before anything seeds either generator.
const int g_firstAtStartup = glibc_rand();
const int g_libraryFirstAtStartup = std::rand();

// The first of n draws at which the stream differs from the C library's
// rand after srandom with the same seed, or -1 when all n agree.
long FirstMismatch(std::uint32_t seed, long n) {
  glibc_srandom(seed);
  srandom(seed);
  for (long i = 0; i < n; ++i)
    if (glibc_rand() != std::rand()) return i;
  return -1;
}

TEST(GlibcRandom, MatchesTheCLibraryOverManySeeds) {
  // 0 (taken as 1), small seeds, the clock values the tests fix, the largest
  // seed that stays positive as a signed word, and seeds at and above 2^31,
  // which the seeding reads as negative words.
  const std::uint32_t seeds[] = {0u,          1u,          2u,          3u,
                                 7u,          99u,         1000u,       12345u,
                                 20240101u,   1577836800u, 1700000000u, 1700000001u,
                                 2147483646u, 2147483647u, 2147483648u, 2147483649u,
                                 3000000000u, 4294967294u, 4294967295u};
  for (const std::uint32_t seed : seeds) {
    SCOPED_TRACE(seed);
    EXPECT_EQ(FirstMismatch(seed, 20000), -1);
  }
}

TEST(GlibcRandom, MatchesTheCLibraryOverLongRuns) {
  for (const std::uint32_t seed : {1u, 1577836800u, 4294967295u}) {
    SCOPED_TRACE(seed);
    EXPECT_EQ(FirstMismatch(seed, 1000000), -1);
  }
}

TEST(GlibcRandom, UnseededStreamIsThatOfSeedOne) {
  EXPECT_EQ(g_firstAtStartup, g_libraryFirstAtStartup);
  glibc_srandom(1);
  EXPECT_EQ(glibc_rand(), g_firstAtStartup);
}

}  // namespace
