// The one way kveh allocates: every block, including those of its std:: containers, comes
// from eh::allocate, so that a test can make the n-th allocation fail and can count what is
// still alive. Exhaustion is reported by std::bad_alloc, which each export turns into -1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace eh {

void *allocate(std::size_t size);     // throws std::bad_alloc (also when a test says so)
void release(void *block) noexcept;   // null is fine
void failAllocationAfter(int32_t n);  // the n-th allocation from now fails; 0 = never
int64_t liveAllocations();            // blocks allocated and not yet released

template <class T>
struct Alloc {
  using value_type = T;
  Alloc() noexcept = default;
  template <class U>
  Alloc(const Alloc<U> &) noexcept {}
  T *allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T *>(eh::allocate(n * sizeof(T)));
  }
  void deallocate(T *p, std::size_t) noexcept { eh::release(p); }
  template <class U>
  bool operator==(const Alloc<U> &) const noexcept { return true; }
};

using Text = std::basic_string<char, std::char_traits<char>, Alloc<char>>;

// Single ownership of an object made through eh::allocate.
struct Destroy {
  template <class T>
  void operator()(T *p) const noexcept {
    p->~T();
    eh::release(p);
  }
};
template <class T>
using Owned = std::unique_ptr<T, Destroy>;

template <class T, class... Args>
Owned<T> make(Args &&...args) {
  void *block = eh::allocate(sizeof(T));
  try {
    return Owned<T>(::new (block) T(std::forward<Args>(args)...));
  } catch (...) {
    eh::release(block);
    throw;
  }
}

}  // namespace eh
