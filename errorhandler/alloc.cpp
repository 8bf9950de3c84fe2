// Allocation with a countdown for failure tests and a count of live blocks for leak tests.
// kveh takes no locks, but the counters are atomic so that a stray second thread cannot
// tear them.
#include "alloc.h"

#include <atomic>
#include <cstdlib>

namespace eh {
namespace {
std::atomic<int32_t> &countdown() {
  static std::atomic<int32_t> n{0};
  return n;
}
std::atomic<int64_t> &live() {
  static std::atomic<int64_t> n{0};
  return n;
}
}  // namespace

void *allocate(std::size_t size) {
  auto &c = countdown();
  if (c.load(std::memory_order_relaxed) > 0 && c.fetch_sub(1, std::memory_order_relaxed) == 1)
    throw std::bad_alloc();
  void *block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  live().fetch_add(1, std::memory_order_relaxed);
  return block;
}

void release(void *block) noexcept {
  if (!block) return;
  live().fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

void failAllocationAfter(int32_t n) { countdown().store(n > 0 ? n : 0); }

int64_t liveAllocations() { return live().load(); }

}  // namespace eh
