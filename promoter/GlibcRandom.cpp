#include "promoter/GlibcRandom.h"

namespace glibc_random_detail {

namespace {

// The library's seeding: r[0] = seed (0 taken as 1); r[1..30] by the minimal
// standard generator, r[i] = 16807 r[i - 1] mod (2^31 - 1), with the
// multiplication split by Schrage's method as the library splits it, on r[0]
// read as a signed 32-bit word (so a seed at or above 2^31 starts from
// seed - 2^32); then 310 outputs are discarded.
constexpr State Seeded(std::uint32_t seed) {
  if (seed == 0) seed = 1;
  State s{};
  s.words[0] = seed;
  std::int64_t word = seed >= 0x80000000u ? std::int64_t{seed} - 0x100000000 : std::int64_t{seed};
  for (int i = 1; i < kDegree; ++i) {
    const std::int64_t hi = word / 127773;
    const std::int64_t lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    if (word < 0) word += 2147483647;
    s.words[i] = static_cast<std::uint32_t>(word);
  }
  s.front = kSeparation;
  s.rear = 0;
  for (int k = 0; k < 10 * kDegree; ++k) {
    s.words[s.front] += s.words[s.rear];
    if (++s.front == kDegree) s.front = 0;
    if (++s.rear == kDegree) s.rear = 0;
  }
  return s;
}

}  // namespace

// Computed at compile time, so a draw made by any initialiser that runs
// before main already finds the stream of seed 1.
State g_state = Seeded(1);

}  // namespace glibc_random_detail

void glibc_srandom(std::uint32_t seed) {
  glibc_random_detail::g_state = glibc_random_detail::Seeded(seed);
}
