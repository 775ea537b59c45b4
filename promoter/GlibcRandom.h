#ifndef KELDRA_PROMOTER_GLIBCRANDOM_H
#define KELDRA_PROMOTER_GLIBCRANDOM_H

#include <cstdint>

// The program's C library stream: the additive feedback generator behind
// glibc's default srandom/rand, reproduced draw for draw, so every result
// equals that of srandom(seed) followed by rand() on a glibc system. It feeds
// the site sampler, the promoter generator and the target base of every
// substitution; the constraint set seeds it. Written here instead of called
// because the library's rand takes a lock on every call, and the substitution
// pass draws once per site and branch. Process-wide, not thread-safe (the
// program has one thread). Before any glibc_srandom the stream is that of
// seed 1, as the library's is.

// Restarts the stream from seed; 0 acts as 1, as in the library.
void glibc_srandom(std::uint32_t seed);

// Next value of the stream, in [0, 2147483647].
inline int glibc_rand();

// The uniform value of a draw r: r / 2147483647 in double arithmetic, in
// [0, 1] (both ends included). It grows monotonically with r.
constexpr double glibc_uniform_of(int r) { return r / 2147483647.0; }

// The uniform value of the next draw.
inline double glibc_uniform() { return glibc_uniform_of(glibc_rand()); }

namespace glibc_random_detail {

constexpr int kDegree = 31;     // words of state
constexpr int kSeparation = 3;  // lag between the two words added

// r[i] = r[i - 3] + r[i - 31] modulo 2^32 over a ring of the last 31 words:
// front is the word of r[i - 31], overwritten by r[i], and rear that of
// r[i - 3].
struct State {
  std::uint32_t words[kDegree];
  int front;
  int rear;
};

extern State g_state;

inline std::uint32_t Next(State& s) {
  const std::uint32_t v = s.words[s.front] += s.words[s.rear];
  if (++s.front == kDegree) s.front = 0;
  if (++s.rear == kDegree) s.rear = 0;
  return v >> 1;
}

}  // namespace glibc_random_detail

inline int glibc_rand() {
  return static_cast<int>(glibc_random_detail::Next(glibc_random_detail::g_state));
}

// The stream drawn through a copy of its state, for a loop that draws once
// per site: the copy stays in registers, where the shared state would be
// reloaded after every store the loop makes. The stream goes on from the
// copy's end when it is destroyed; nothing else may draw meanwhile.
class GlibcLocalStream {
 public:
  GlibcLocalStream() : m_state(glibc_random_detail::g_state) {}
  ~GlibcLocalStream() { glibc_random_detail::g_state = m_state; }
  GlibcLocalStream(const GlibcLocalStream&) = delete;
  GlibcLocalStream& operator=(const GlibcLocalStream&) = delete;

  // As glibc_rand().
  int Rand() { return static_cast<int>(glibc_random_detail::Next(m_state)); }

 private:
  glibc_random_detail::State m_state;
};

#endif
