#ifndef KELDRA_EVOLUTION_RNDGENERATOR_H
#define KELDRA_EVOLUTION_RNDGENERATOR_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// The program's one MT19937 Mersenne twister on 32-bit words. It is seeded
// with 5489 before main runs; each mt_srand replaces the whole state. Outputs
// equal those of the published reference generator for the same seeding, on
// every target. Process-wide, not thread-safe (the program has one thread).

// Seeds from one integer (the reference seeding from an integer).
void mt_srand(std::uint32_t s);

// Seeds from the n words key[0..n-1] (the reference seeding from an array).
// n must be at least 1; a longer key than 624 words uses every word once.
void mt_srand(const std::uint32_t* key, std::size_t n);

// Next output, in [0, 4294967295].
std::uint32_t mt_rand();

// The uniform value of one output r: U = 1 - r/2^32, in (0, 1]; 1.0 exactly
// for r = 0 and 2^-32 for r = 4294967295, never 0, so its logarithm is always
// finite. Built from r's bits (the double 1 + r/2^32, in [1, 2), subtracted
// from 2), exact, with no division.
inline double mt_uniform_of(std::uint32_t r) {
  static constexpr double two = 2.0;
  const std::uint64_t bits = (std::uint64_t{0x3ff00000} << 32) | (std::uint64_t{r} << 20);
  double oneplus;
  std::memcpy(&oneplus, &bits, sizeof oneplus);
  return two - oneplus;
}

// One uniform value in (0, 1] from the next output.
inline double mt_uniform() { return mt_uniform_of(mt_rand()); }

#endif
