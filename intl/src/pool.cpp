// The kvmemmgr pool behind Pool.
#include "pool.h"

#include <kvmemmgr.h>

#include "alloc.h"

namespace kvintnat {

Pool Pool::Create() {
  Pool pool;
  if (!AllocationAllowed()) return pool;
  MMHANDLE handle = nullptr;
  if (MMVSCreate(&handle) != 1) return pool;
  pool.handle_ = handle;
  return pool;
}

Pool &Pool::operator=(Pool &&other) noexcept {
  if (this != &other) {
    Destroy();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

void *Pool::Alloc(uint32_t bytes) {
  if (!handle_ || bytes == 0 || !AllocationAllowed()) return nullptr;
  return MMVSAlloc(handle_, bytes);
}

void Pool::Destroy() {
  if (handle_) MMDestroy(handle_);
  handle_ = nullptr;
}

}  // namespace kvintnat
