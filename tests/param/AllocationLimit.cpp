/*
 * Routes the global operator new and delete through malloc and free, checking each request against
 * one process-wide byte limit that an AllocationLimit sets and its destructor puts back to
 * SIZE_MAX.
 */
#include "AllocationLimit.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_maxBytes{SIZE_MAX};

void* Allocate(std::size_t size) {
  if (size > g_maxBytes.load()) throw std::bad_alloc();
  // A zero-byte request still asks for one byte so each new returns a distinct non-null pointer.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

paramtest::AllocationLimit::AllocationLimit(std::size_t maxBytes) { g_maxBytes = maxBytes; }
paramtest::AllocationLimit::~AllocationLimit() { g_maxBytes = SIZE_MAX; }

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
