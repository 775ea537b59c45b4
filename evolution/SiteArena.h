#ifndef KELDRA_EVOLUTION_SITEARENA_H
#define KELDRA_EVOLUTION_SITEARENA_H

#include <cstddef>
#include <new>

// Storage for the sites of sequences. One data set writes every node's
// sections afresh, megabytes of memory touched once; large buffers come from
// regions that the kernel is asked to back with transparent huge pages, so
// that first touches fault once per 2 MiB instead of once per 4 KiB. Small
// buffers (and every buffer in a sanitizer build, so that it checks them) come
// from operator new. Process-wide, not thread-safe (the program has one
// thread).

// A buffer of `bytes` bytes, aligned for any site type; throws std::bad_alloc
// when no memory is left.
void* SiteArenaAllocate(std::size_t bytes);
// Returns a buffer of SiteArenaAllocate with the same byte count. A large
// buffer is kept for reuse by one of the same rounded size; the regions go
// back to the system once no large buffer is in use.
void SiteArenaFree(void* p, std::size_t bytes) noexcept;
// Regions held now (none while no large buffer is in use).
std::size_t SiteArenaRegions();

// Allocator of site buffers through the arena; all instances are equal.
template <class T>
struct SiteAllocator {
  using value_type = T;
  SiteAllocator() = default;
  template <class U>
  SiteAllocator(const SiteAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(SiteArenaAllocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { SiteArenaFree(p, n * sizeof(T)); }
};

template <class T, class U>
bool operator==(const SiteAllocator<T>&, const SiteAllocator<U>&) {
  return true;
}
template <class T, class U>
bool operator!=(const SiteAllocator<T>&, const SiteAllocator<U>&) {
  return false;
}

#endif
