/*
 * Keeps one process-wide 624-word twister state, with a countdown `left` and a read pointer
 * `next`. Each seeding rewrites the whole state and sets `left` to 1, so the next mt_rand first
 * calls Reload. Reload regenerates all 624 words and resets the pointer. mt_rand then tempers and
 * returns the words one by one until they are used up.
 */
#include "evolution/RndGenerator.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kN = 624;
constexpr int kM = 397;

using State = std::array<std::uint32_t, kN>;

// The reference seeding from one integer.
constexpr State Seeded(std::uint32_t s) {
  State st{};
  st[0] = s;
  for (std::uint32_t i = 1; i < kN; ++i) st[i] = 1812433253u * (st[i - 1] ^ (st[i - 1] >> 30)) + i;
  return st;
}

// The start-up state, seeded with 5489, is computed at compile time, so a
// draw made by any initialiser that runs before main already finds it.
constexpr State kStartupState = Seeded(5489u);
State state = kStartupState;
// Starts at 1 so that the first mt_rand reloads before it reads; Reload sets it to 624.
int left = 1;
std::uint32_t* next = state.data();

std::uint32_t Twist(std::uint32_t u, std::uint32_t v) {
  return (((u & 0x80000000u) | (v & 0x7fffffffu)) >> 1) ^ ((v & 1u) ? 0x9908b0dfu : 0u);
}

void Reload() {
  left = kN;
  next = state.data();
  int k = 0;
  for (; k < kN - kM; ++k) state[k] = state[k + kM] ^ Twist(state[k], state[k + 1]);
  // The index k + kM - kN wraps to the front, reading words the first loop has already renewed.
  for (; k < kN - 1; ++k) state[k] = state[k + kM - kN] ^ Twist(state[k], state[k + 1]);
  state[kN - 1] = state[kM - 1] ^ Twist(state[kN - 1], state[0]);
}

}  // namespace

void mt_srand(std::uint32_t s) {
  state = Seeded(s);
  left = 1;
}

void mt_srand(const std::uint32_t* key, std::size_t n) {
  mt_srand(19650218u);
  std::size_t i = 1, j = 0;
  // Runs at least 624 passes, so every state word and every key word is mixed in at least once.
  for (std::size_t k = std::max<std::size_t>(kN, n); k > 0; --k) {
    state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 30)) * 1664525u)) + key[j] +
               static_cast<std::uint32_t>(j);
    if (++i >= kN) {
      state[0] = state[kN - 1];
      i = 1;
    }
    if (++j >= n) j = 0;
  }
  for (std::size_t k = kN - 1; k > 0; --k) {
    state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 30)) * 1566083941u)) -
               static_cast<std::uint32_t>(i);
    if (++i >= kN) {
      state[0] = state[kN - 1];
      i = 1;
    }
  }
  state[0] = 0x80000000u;
  left = 1;
}

std::uint32_t mt_rand() {
  if (--left == 0) Reload();
  std::uint32_t y = *next++;
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}
