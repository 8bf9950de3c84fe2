// Memory pools: each pool is a private system heap, serialised, with no maximum size. The
// two kinds differ only in the pool's first size and the width of the allocation size.
// Every allocation goes through allocate(), the library's one way into the system heap.
#include "kvmemmgr.h"
#include "win/heap.h"

namespace {

constexpr size_t kVariableInitial = 4096;

win::HHEAP heapOf(MMHANDLE pool) { return static_cast<win::HHEAP>(pool); }

void *allocate(MMHANDLE pool, size_t n) { return win::HeapAlloc(heapOf(pool), win::HEAP_ZERO_MEMORY, n); }

int32_t create(MMHANDLE *pool, size_t initial) {
  if (pool == nullptr) return 0;
  win::HHEAP heap = win::HeapCreate(0, initial, 0);
  *pool = heap;
  return heap != nullptr ? 1 : 0;
}

int32_t release(MMHANDLE pool, void *address) {
  if (pool == nullptr || address == nullptr) return 0;
  return win::HeapFree(heapOf(pool), 0, address) != 0 ? 1 : 0;
}

}  // namespace

KVMEMMGR_API int32_t MMVSCreate(MMHANDLE *pool) { return create(pool, kVariableInitial); }

KVMEMMGR_API int32_t MMFSCreate(MMHANDLE *pool, uint32_t itemCount, uint16_t itemSize) {
  return create(pool, uint16_t(itemCount * itemSize));  // the first size is a 16-bit value
}

KVMEMMGR_API void *MMVSAlloc(MMHANDLE pool, uint32_t size) {
  if (pool == nullptr || size == 0) return nullptr;
  return allocate(pool, size);
}

KVMEMMGR_API void *MMFSAlloc(MMHANDLE pool, uint16_t size) {
  if (pool == nullptr) return nullptr;
  return allocate(pool, size);
}

KVMEMMGR_API int32_t MMVSFree(MMHANDLE pool, void *address) { return release(pool, address); }

KVMEMMGR_API int32_t MMFSFree(MMHANDLE pool, void *address) { return release(pool, address); }

KVMEMMGR_API int32_t MMDestroy(MMHANDLE pool) {
  if (pool == nullptr) return 0;
  return win::HeapDestroy(heapOf(pool)) != 0 ? 1 : 0;
}
