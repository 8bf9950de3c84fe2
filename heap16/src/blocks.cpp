// Blocks: allocation over the heap's segments, release, reallocation in place or by moving to
// a new block, locks (the local heap's own, 0 to 255), addresses and sizes.
#include <KVHEAP.h>

#include <algorithm>

#include "array_header.h"
#include "heap_header.h"
#include "library.h"

using namespace kvheap;
using namespace w16;

namespace {

// A block handle a caller passed: even, and a live block of some segment.
BlockHandle CallerBlock(HMHandle block) {
  if (block & 1) return {};
  BlockHandle b = BlockHandle::From(block);
  return b.valid() ? b : BlockHandle{};
}

}  // namespace

KVHEAP_API uint16_t HEAP_GETAPIVERSION(void) { return 14; }

KVHEAP_API uint32_t HEAP_GETMAXALLOCATION(void) { return kMaxAllocation; }

KVHEAP_API HMHandle HEAP_ALLOC(HMHeap heap, uint32_t size) {
  try {
    return AllocBlock(heap, size).value();
  } catch (...) {
    return 0;
  }
}

KVHEAP_API int32_t HEAP_FREE(HMHandle block) {
  // The local heap refuses a locked block, and any value that is not a block.
  BlockHandle b = BlockHandle::From(block);
  if ((block & 1) || !b || b.sel == library().dataSegment) return 0;
  return LocalFree(b.sel, b.local) == 0 ? 1 : 0;
}

KVHEAP_API HMHandle HEAP_REALLOC(HMHeap heap, HMHandle block, uint16_t newSize) {
  try {
    BlockHandle b = CallerBlock(block);
    if (!b || newSize == 0) return 0;
    const uint16_t oldSize = LocalSize(b.sel, b.local);
    if (newSize == oldSize) return block;
    if (LocalReAlloc(b.sel, b.local, newSize, LMEM_MOVEABLE | LMEM_ZEROINIT) != 0) {
      // What a shrink keeps beyond the new size (the local heap rounds up) is cleared, so that
      // growing again shows zeros there as everywhere else.
      if (newSize < oldSize) {
        const uint16_t kept = LocalSize(b.sel, b.local);
        std::memset(BytesOf(b) + newSize, 0, size_t(kept - newSize));
      }
      return block;
    }
    BlockHandle moved = AllocBlock(heap, newSize);
    if (!moved) {
      PushCallFailed(Location(kRealloc, 0), kAlloc);
      return 0;
    }
    {
      LockedBlock from(b), to(moved);
      std::memcpy(to.bytes(), from.bytes(), std::min<size_t>(oldSize, newSize));
    }
    // A block the caller still holds locked stays where its address points.
    if ((LocalFlags(b.sel, b.local) & LMEM_LOCKCOUNT) == 0) LocalFree(b.sel, b.local);
    return moved.value();
  } catch (...) {
    return 0;
  }
}

KVHEAP_API void *HEAP_LOCK(HMHandle block) {
  BlockHandle b = CallerBlock(block);
  if (!b) return nullptr;
  const uint16_t offset = LocalLock(b.sel, b.local);
  if (offset == 0) return nullptr;
  return FarToPtr(MakeFar(b.sel, offset), LocalSize(b.sel, b.local));
}

KVHEAP_API int32_t HEAP_UNLOCK(HMHandle block) {
  BlockHandle b = CallerBlock(block);
  if (!b) return 0;
  LocalUnlock(b.sel, b.local);
  return (LocalFlags(b.sel, b.local) & LMEM_LOCKCOUNT) == 0 ? 1 : 0;
}

KVHEAP_API uint16_t HEAP_LOCKCOUNT(HMHandle block) {
  BlockHandle b = CallerBlock(block);
  return b ? uint16_t(LocalFlags(b.sel, b.local) & LMEM_LOCKCOUNT) : 0;
}

KVHEAP_API void *HEAP_GETADDRESS(HMHandle handle) {
  BlockHandle b = CallerBlock(handle & ~HMHandle(1));
  return b ? BytesOf(b) : nullptr;
}

KVHEAP_API uint32_t HEAP_ALLOCSIZE(HMHandle handle) {
  if (handle == 0) return 0;
  if ((handle & 1) == 0) {
    BlockHandle b = CallerBlock(handle);
    return b ? LocalSize(b.sel, b.local) : 0;
  }
  LockedArray array(handle);
  if (!array.locked()) {
    PushHeaderLock(Location(kAllocSize, 0));
    return 0;
  }
  ArrayView v = array.view();
  uint32_t total = LocalSize(array.header().sel, array.header().local);
  for (uint32_t i = 0; i < v.chunks(); ++i) {
    BlockHandle chunk = BlockHandle::From(v.descriptor(i).handle);
    total += LocalSize(chunk.sel, chunk.local);
  }
  return total;
}
