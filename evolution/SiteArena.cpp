#include "evolution/SiteArena.h"

#include <sys/mman.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUseRegions = false;
#else
constexpr bool kUseRegions = true;
#endif

constexpr std::size_t kLarge = std::size_t{64} << 10;   // smallest buffer taken from a region
constexpr std::size_t kGrain = std::size_t{64} << 10;   // large sizes are rounded up to this
constexpr std::size_t kHuge = std::size_t{2} << 20;     // a transparent huge page
constexpr std::size_t kRegion = std::size_t{32} << 20;  // least size of a region

struct Region {
  void* base;
  std::size_t size;
};

struct Arena {
  std::vector<Region> regions;
  char* next = nullptr;  // the unused rest of the newest region
  char* end = nullptr;
  std::map<std::size_t, std::vector<void*>> spare;  // returned large buffers by size
  std::size_t live = 0;                              // large buffers in use
};

Arena g_arena;

std::size_t RoundUp(std::size_t n, std::size_t grain) {
  if (n > static_cast<std::size_t>(-1) - (grain - 1)) throw std::bad_alloc();
  return (n + grain - 1) / grain * grain;
}

// A new region of at least `size` bytes, starting on a huge-page boundary so
// that the kernel can back it with huge pages.
void NewRegion(std::size_t size) {
  g_arena.regions.reserve(g_arena.regions.size() + 1);
  const std::size_t len = RoundUp(size > kRegion ? size : kRegion, kHuge);
  const std::size_t mapped = RoundUp(len + kHuge, kHuge);
  void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  const auto at = reinterpret_cast<std::uintptr_t>(m);
  const std::uintptr_t start = (at + kHuge - 1) / kHuge * kHuge;
  if (start > at) munmap(m, start - at);
  if (start + len < at + mapped) munmap(reinterpret_cast<void*>(start + len), at + mapped - start - len);
  char* base = reinterpret_cast<char*>(start);
  // Only advice: without huge pages the region works as ordinary memory.
  madvise(base, len, MADV_HUGEPAGE);
  g_arena.regions.push_back({base, len});
  g_arena.next = base;
  g_arena.end = base + len;
}

void ReleaseRegions() {
  for (const Region& r : g_arena.regions) munmap(r.base, r.size);
  g_arena.regions.clear();
  g_arena.spare.clear();
  g_arena.next = g_arena.end = nullptr;
}

}  // namespace

void* SiteArenaAllocate(std::size_t bytes) {
  if (!kUseRegions || bytes < kLarge) return ::operator new(bytes);
  const std::size_t size = RoundUp(bytes, kGrain);
  const auto it = g_arena.spare.find(size);
  if (it != g_arena.spare.end() && !it->second.empty()) {
    void* p = it->second.back();
    it->second.pop_back();
    ++g_arena.live;
    return p;
  }
  if (size > static_cast<std::size_t>(g_arena.end - g_arena.next)) NewRegion(size);
  void* p = g_arena.next;
  g_arena.next += size;
  ++g_arena.live;
  return p;
}

void SiteArenaFree(void* p, std::size_t bytes) noexcept {
  if (!kUseRegions || bytes < kLarge) {
    ::operator delete(p);
    return;
  }
  if (--g_arena.live == 0) {
    ReleaseRegions();
    return;
  }
  try {
    g_arena.spare[RoundUp(bytes, kGrain)].push_back(p);
  } catch (...) {
    // Not kept for reuse; its region goes back with the others.
  }
}

std::size_t SiteArenaRegions() { return g_arena.regions.size(); }
