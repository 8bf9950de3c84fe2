// Heaps and movable blocks. A block is one allocation of its heap's system heap, whose own
// head (size, and in the client word our mark and the lock count) is the block record, so
// allocating, resolving and releasing a block each touch one piece of memory and one header.
// Nothing here throws.
#include "heap_object.h"

#include <algorithm>

using namespace kvheap32;

namespace {

constexpr uint16_t kApiVersion = 20;
constexpr uint32_t kMaxAllocation = 65000;
constexpr uint32_t kHeapRecordRoom = 48;  // what the heap record needs of the initial size
constexpr uint32_t kMinimumInitial = 4096;

int32_t saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX)); }

win::BlockHead *headOf(void *bytes) { return static_cast<win::BlockHead *>(bytes) - 1; }

}  // namespace

KVHEAP32_API uint16_t Heap_GetAPIVersion(void) { return kApiVersion; }

KVHEAP32_API uint32_t Heap_GetMaxAllocation(void) { return kMaxAllocation; }

KVHEAP32_API HMHeap Heap_Create(uint32_t initialSize) {
  uint64_t initial = std::max<uint64_t>(uint64_t(initialSize) + kHeapRecordRoom, kMinimumInitial);
  win::HHEAP system = win::HeapCreate(0, initial, 0);
  if (system == nullptr) return 0;
  auto *heap = static_cast<HeapObject *>(win::HeapAlloc(system, win::HEAP_ZERO_MEMORY, sizeof(HeapObject)));
  if (heap == nullptr) {
    win::HeapDestroy(system);  // a heap without its record is of no use to anyone
    return 0;
  }
  *heap = HeapObject{kHeapMagic, 0, 0, system, kSerialized, storageFlagsFor(kSerialized)};
  win::HeapSetClientValue(system, reinterpret_cast<HMHeap>(heap));  // from now on values resolve to it
  return reinterpret_cast<HMHeap>(heap);
}

KVHEAP32_API int32_t Heap_Destroy(HMHeap heap) {
  HeapObject *h = resolveHeap(heap);
  if (h == nullptr) return 0;
  win::HHEAP system = h->system;
  h->magic = 0;
  if (win::HeapDestroy(system) == 0) {
    h->magic = kHeapMagic;
    return 0;
  }
  handlesDied();
  return 1;
}

KVHEAP32_API int32_t Heap_Compact(HMHeap heap) {
  HeapObject *h = resolveHeap(heap);
  if (h == nullptr) return 0;
  uint32_t flags = (h->flags & kSerialized) != 0 ? 0u : win::HEAP_NO_SERIALIZE;
  return win::HeapCompact(h->system, flags) != 0 ? 1 : 0;
}

KVHEAP32_API int32_t Heap_Serialize(HMHeap heap, int32_t on) {
  HeapObject *h = resolveHeap(heap);
  if (h == nullptr) return 0;
  int32_t previous = (h->flags & kSerialized) != 0 ? 1 : 0;
  setHeapFlags(h, on != 0 ? h->flags | kSerialized : h->flags & ~kSerialized);
  return previous;
}

KVHEAP32_API int32_t Heap_GetCount(HMHeap heap) {
  HeapObject *h = resolveHeap(heap);
  return h == nullptr ? 0 : saturate(h->itemCount);
}

KVHEAP32_API int32_t Heap_GetSize(HMHeap heap) {
  HeapObject *h = resolveHeap(heap);
  return h == nullptr ? 0 : saturate(h->byteTotal);
}

KVHEAP32_API HMHandle Heap_Alloc(HMHeap heap, uint32_t size) {
  HeapObject *h = resolveHeap(heap);
  if (h == nullptr) return 0;
  // resolveHeap found the system heap live: most blocks come off its fast road inline.
  void *bytes = win::HeapAllocFast(h->system, storageFlags(h), size, kMovableBlock);
  if (bytes == nullptr) [[unlikely]] {
    bytes = win::HeapAllocLive(h->system, storageFlags(h), size);
    if (bytes == nullptr) return 0;
    headOf(bytes)->client = kMovableBlock;  // unlocked
  }
  addItems(h, 1, size);
  return reinterpret_cast<HMHandle>(bytes);
}

KVHEAP32_API int32_t Heap_Free(HMHandle block) {
  Block b = resolveBlock(block);
  if (b.head == nullptr || b.locks() != 0) return 0;
  addItems(b.heap, -1, -int64_t(b.head->size));
  b.head->client = 0;  // a stale copy of the handle no longer resolves
  if (!win::HeapFreeFast(b.system, storageFlags(b.heap), b.head)) [[unlikely]]
    win::HeapFreeLive(b.system, storageFlags(b.heap), b.head);
  return 1;
}

KVHEAP32_API HMHandle Heap_Realloc(HMHeap heap, HMHandle block, uint32_t newSize) {
  if (heap == 0 || newSize == 0) return 0;
  Block b = resolveBlock(block);
  if (b.head == nullptr) return 0;
  // The block's own heap holds and counts it, whatever heap the caller named. Its client
  // word (mark and lock count) moves with it.
  uint32_t oldSize = b.head->size;
  uint32_t flags = storageFlags(b.heap);
  void *moved = win::HeapReAllocFast(b.system, flags, b.head, newSize);  // resolveBlock found the block live
  if (moved == nullptr) [[unlikely]]
    moved = reallocate(b.heap, flags, reinterpret_cast<void *>(block), newSize);
  if (moved == nullptr) return 0;
  addItems(b.heap, 0, int64_t(newSize) - int64_t(oldSize));
  return reinterpret_cast<HMHandle>(moved);
}

KVHEAP32_API void *Heap_Lock(HMHandle block) {
  Block b = resolveBlock(block);
  if (b.head == nullptr) return nullptr;
  if (b.locks() < kLockMask) ++b.head->client;
  return reinterpret_cast<void *>(block);
}

KVHEAP32_API int32_t Heap_Unlock(HMHandle block) {
  Block b = resolveBlock(block);
  if (b.head == nullptr || b.locks() == 0) return 0;
  --b.head->client;
  return 1;
}

KVHEAP32_API uint16_t Heap_LockCount(HMHandle block) {
  Block b = resolveBlock(block);
  return b.head == nullptr ? 0 : uint16_t(b.locks());
}

KVHEAP32_API void *Heap_GetAddress(HMHandle handle) {
  if (RecordArray *a = resolveArray(handle)) return recordsOf(a);
  return resolveBlock(handle).head == nullptr ? nullptr : reinterpret_cast<void *>(handle);
}

KVHEAP32_API uint16_t Heap_AllocSize(HMHandle handle) {
  if (RecordArray *a = resolveArray(handle)) return uint16_t(uint64_t(a->count) * a->recordSize);
  Block b = resolveBlock(handle);
  return b.head == nullptr ? 0 : uint16_t(b.head->size);
}
