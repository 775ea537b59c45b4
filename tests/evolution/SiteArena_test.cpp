#include "evolution/SiteArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "evolution/TreeEvol.h"

namespace {

// Large buffers come from huge-page regions (not in a sanitizer build, which
// checks every buffer through operator new); small ones never do.
TEST(SiteArena, BuffersAreReusedAndRegionsReleased) {
  const std::size_t large = 100000;  // sites: 900,000 bytes
  {
    Sites small(100);
    EXPECT_EQ(SiteArenaRegions(), 0u);
  }
  Sites a(large, Nucleotide(2, 0.5));
  if (SiteArenaRegions() == 0) GTEST_SKIP() << "large site buffers come from operator new here";
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % 65536, 0u);
  Sites b(large);
  EXPECT_EQ(SiteArenaRegions(), 1u);
  // Buffers do not overlap and keep their contents.
  EXPECT_TRUE(b.data() >= a.data() + large || a.data() >= b.data() + large);
  EXPECT_EQ(a[large - 1].m_flags, 2);
  EXPECT_EQ(a[large - 1].m_rate, 0.5);

  // A returned buffer serves the next request of its size.
  const Nucleotide* first = a.data();
  a = Sites();
  Sites c(large);
  EXPECT_EQ(c.data(), first);

  // A request larger than a region gets a region of its own.
  Sites huge(std::size_t{5} << 20);  // 45 MiB
  EXPECT_EQ(SiteArenaRegions(), 2u);
  huge.back() = Nucleotide(1, 2.0);
  EXPECT_EQ(huge.back().m_rate, 2.0);

  b = Sites();
  c = Sites();
  huge = Sites();
  EXPECT_EQ(SiteArenaRegions(), 0u);
}

}  // namespace
