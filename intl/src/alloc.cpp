// The allocation countdown behind Allocate: tests arm it to fail one chosen allocation.
#include "alloc.h"

#include <cstdlib>

namespace kvintnat {
namespace {
long failAt = 0;  // 0: never fail; n: the n-th counted allocation fails
long counted = 0;
}  // namespace

bool AllocationAllowed() noexcept {
  ++counted;
  if (failAt != 0 && counted == failAt) {
    failAt = 0;
    return false;
  }
  return true;
}

void *Allocate(size_t bytes) noexcept {
  if (!AllocationAllowed()) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void Release(void *block) noexcept { std::free(block); }

namespace testing {
void FailAllocation(long n) noexcept {
  failAt = n < 0 ? 0 : n;
  counted = 0;
}
long AllocationCount() noexcept { return counted; }
}  // namespace testing

}  // namespace kvintnat
