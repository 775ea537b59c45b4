#ifndef KELDRA_TESTS_PARAM_ALLOCATIONLIMIT_H
#define KELDRA_TESTS_PARAM_ALLOCATIONLIMIT_H

// Running out of memory, on demand: the test executable replaces the global
// operator new, and while an AllocationLimit lives, every allocation through
// it of more than `maxBytes` bytes throws std::bad_alloc, as a full heap
// would. C allocations (malloc, realloc) are not limited.

#include <cstddef>

namespace paramtest {

class AllocationLimit {
 public:
  explicit AllocationLimit(std::size_t maxBytes);
  ~AllocationLimit();

  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;
};

}  // namespace paramtest

#endif
