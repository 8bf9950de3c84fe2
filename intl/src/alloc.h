// The one way this library takes memory: every block, std:: container and pool of the
// library goes through Allocate, so that a test can make the n-th allocation fail and check
// that each export then gives its failure result and leaks nothing.
#pragma once
#include <cstddef>
#include <new>

namespace kvintnat {

// Memory for `bytes` bytes, or null (when the system refuses or a test asked for a failure).
void *Allocate(size_t bytes) noexcept;
void Release(void *block) noexcept;

// Counts one allocation-like event (a pool created or a pool block) against the test
// countdown; false when this one must fail.
bool AllocationAllowed() noexcept;

namespace testing {
// Makes the n-th allocation from now fail (1 = the next one); 0 switches failing off.
void FailAllocation(long n) noexcept;
// Allocations counted since the last FailAllocation call.
long AllocationCount() noexcept;
}  // namespace testing

// std:: containers of the library use this allocator; a refused block throws
// std::bad_alloc, which every export catches.
template <class T>
struct Allocator {
  using value_type = T;
  Allocator() noexcept = default;
  template <class U>
  Allocator(const Allocator<U> &) noexcept {}
  T *allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void *p = Allocate(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T *>(p);
  }
  void deallocate(T *p, size_t) noexcept { Release(p); }
  template <class U>
  bool operator==(const Allocator<U> &) const noexcept { return true; }
};

}  // namespace kvintnat
