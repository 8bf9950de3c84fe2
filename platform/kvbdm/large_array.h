// Memory for the store's large arrays (the slot table, a directory's hash), cache-line
// aligned, and in huge pages where the system gives them once an array is large: a lookup
// among 100,000 names or a million handles reads lines on pages that no address cache
// holds, and each miss there costs a page walk on top of the memory read.
#pragma once
#include <cstddef>

namespace bdm {

void *AllocateLargeArray(std::size_t bytes);  // throws std::bad_alloc
void ReleaseLargeArray(void *p, std::size_t bytes);

template <class T>
struct LargeArrayAllocator {
  using value_type = T;
  LargeArrayAllocator() = default;
  template <class U>
  LargeArrayAllocator(const LargeArrayAllocator<U> &) {}
  T *allocate(std::size_t n) { return static_cast<T *>(AllocateLargeArray(n * sizeof(T))); }
  void deallocate(T *p, std::size_t n) { ReleaseLargeArray(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeArrayAllocator<U> &) const { return true; }
};

}  // namespace bdm
