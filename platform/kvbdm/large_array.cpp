// Large arrays: aligned blocks, advised into huge pages from 2 MB up.
#include "large_array.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace bdm {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::align_val_t kLine{64};
}  // namespace

void *AllocateLargeArray(std::size_t bytes) {
  if (bytes < kHugePage) return ::operator new(bytes, kLine);
  std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void *p = std::aligned_alloc(kHugePage, rounded);
  if (!p) throw std::bad_alloc();
  (void)madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without it the pages are small
  return p;
}

void ReleaseLargeArray(void *p, std::size_t bytes) {
  if (bytes < kHugePage) ::operator delete(p, kLine);
  else std::free(p);
}

}  // namespace bdm
