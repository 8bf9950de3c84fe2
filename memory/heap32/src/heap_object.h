// The records of the heap manager and how a handle finds them. A heap is a HeapObject, the
// first allocation of its own private system heap. Every block and every record array's
// storage begins with a 16-byte header in front of the caller's bytes; its first word holds
// the type tag (bits 48-63) and the address of the record it belongs to (bits 0-47): the
// owning heap for a block, whose record is the header itself, or the array's RecordArray.
// Resolving a handle asks the heap service's owner map which heap's memory holds the header
// (a few loads, no system call) and reads the header only then; its tag must name that heap.
#pragma once
#include "KVHEAP32.h"
#include "win/heap.h"

#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_HEAP32_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KV_HEAP32_ASAN)
#define KV_HEAP32_ASAN 1
#endif
#ifdef KV_HEAP32_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace kvheap32 {

inline constexpr uint64_t kBlockTag = 0x1111;
inline constexpr uint64_t kArrayTag = 0x2222;
inline constexpr uint64_t kAddressMask = (uint64_t(1) << 48) - 1;
inline constexpr uint64_t kHeapMagic = 0x4444'4b56'4850'0001ull;
inline constexpr uint64_t kArrayMagic = 0x2222'4b56'5245'4301ull;
inline constexpr uint64_t kStorageMagic = 0x2222'5354'4f52'4501ull;
inline constexpr uint32_t kSerialized = 0x1;  // heap flag bit 0: storage calls are serialised
inline constexpr size_t kHeaderSize = 16;
// The byte total and the counts are 32-bit: no array may hold more bytes than this.
inline constexpr uint64_t kMaxArrayBytes = INT32_MAX;

struct HeapObject {    // the heap record
  uint64_t magic;      // kHeapMagic while the heap lives
  int64_t itemCount;   // blocks plus the records of all arrays
  int64_t byteTotal;   // sizes of the blocks and arrays
  win::HHEAP system;   // the private heap that holds everything of this heap
  uint32_t flags;      // kSerialized
};

struct BlockHeader {   // in front of a block's bytes; the block record itself
  uint64_t tagged;     // kBlockTag << 48 | owning HeapObject; 0 once released or moved
  uint32_t size;       // bytes the caller asked for
  int32_t lockCount;   // Heap_Lock calls not yet balanced by Heap_Unlock
};
static_assert(sizeof(BlockHeader) == kHeaderSize);

struct ArrayHeader {   // in front of record 1 of an array's storage
  uint64_t tagged;     // kArrayTag << 48 | the RecordArray; 0 once released or moved
  uint64_t magic;      // kStorageMagic
};
static_assert(sizeof(ArrayHeader) == kHeaderSize);

struct RecordArray {   // the array record
  uint64_t magic;      // kArrayMagic while the array lives
  HeapObject *owner;
  std::byte *storage;  // ArrayHeader, then the records
  uint16_t *lockCounts;  // one per record; null until a record is first locked
  uint32_t count;
  uint32_t capacity;     // records the storage has room for
  uint32_t lockCapacity; // lock counts the lock array has room for
  uint32_t lockTotal;
  uint16_t recordSize;
  uint16_t blockSize;    // kept for Heap_RecordBlockSize only
};

inline uint64_t tag(uint64_t kind, const void *record) {
  return kind << 48 | uint64_t(reinterpret_cast<uintptr_t>(record));
}

// Flags for the storage calls of a heap: zero-filled, serialised only while bit 0 is set.
inline uint32_t storageFlags(const HeapObject *heap) {
  return win::HEAP_ZERO_MEMORY | ((heap->flags & kSerialized) != 0 ? 0u : win::HEAP_NO_SERIALIZE);
}

// Whether n bytes at p may be read without a sanitizer report (always, without one): under
// AddressSanitizer a header in released (poisoned) memory counts as no handle, so passing a
// stale handle gives the failure result instead of a report.
inline bool readable(const void *p, size_t n) {
#ifdef KV_HEAP32_ASAN
  return __asan_region_is_poisoned(const_cast<void *>(p), n) == nullptr;
#else
  (void)p;
  (void)n;
  return true;
#endif
}

// The heap record behind a value, or null when it is not a live heap of ours: the value must
// be the client word of the live system heap whose memory holds it, so nothing is read but
// the owner map and that heap's own record.
inline HeapObject *resolveHeap(HMHeap heap) {
  win::HHEAP system = win::HeapOwner(reinterpret_cast<const void *>(heap));
  if (system == nullptr || win::HeapClientValue(system) != heap || heap == 0) return nullptr;
  return reinterpret_cast<HeapObject *>(heap);
}

// The heap of ours that owns the memory at p (0 when none); only then may p be read.
inline uintptr_t ownerOf(const void *p) {
  win::HHEAP system = win::HeapOwner(p);
  return system == nullptr ? 0 : win::HeapClientValue(system);
}

// The header of the block a handle names, or null. The header is read only once the owner
// map has placed it in memory of one of our heaps, and its tag must name that heap.
inline BlockHeader *resolveBlock(HMHandle handle) {
  if ((handle & 15) != 0 || handle < kHeaderSize) return nullptr;
  auto *b = reinterpret_cast<BlockHeader *>(handle - kHeaderSize);
  uintptr_t heap = ownerOf(b);
  if (heap == 0 || !readable(b, kHeaderSize) || b->tagged != tag(kBlockTag, reinterpret_cast<void *>(heap)))
    return nullptr;
  return b;
}

// The record array a handle names, or null. Its storage header and its array record are
// each read only in memory of the heap that owns the storage.
inline RecordArray *resolveArray(HMHandle handle) {
  if ((handle & 15) != 1 || handle < kHeaderSize + 1) return nullptr;
  auto *header = reinterpret_cast<ArrayHeader *>(handle - 1 - kHeaderSize);
  uintptr_t heap = ownerOf(header);
  if (heap == 0 || !readable(header, kHeaderSize) || (header->tagged >> 48) != kArrayTag ||
      header->magic != kStorageMagic)
    return nullptr;
  uintptr_t record = header->tagged & kAddressMask;
  if ((record & 15) != 0 || ownerOf(reinterpret_cast<void *>(record)) != heap) return nullptr;
  auto *array = reinterpret_cast<RecordArray *>(record);
  if (!readable(array, sizeof(RecordArray)) || array->magic != kArrayMagic) return nullptr;
  if (array->storage != reinterpret_cast<std::byte *>(header) || reinterpret_cast<uintptr_t>(array->owner) != heap)
    return nullptr;
  return array;
}

inline std::byte *recordsOf(const RecordArray *array) { return array->storage + kHeaderSize; }
inline HMHandle handleOf(const RecordArray *array) { return reinterpret_cast<uintptr_t>(recordsOf(array)) | 1; }

// The one way in for allocation: every byte of the library comes from these.
inline void *allocate(HeapObject *heap, uint32_t flags, size_t n) { return win::HeapAlloc(heap->system, flags, n); }
inline void *reallocate(HeapObject *heap, uint32_t flags, void *p, size_t n) {
  return win::HeapReAlloc(heap->system, flags, p, n);
}
inline int release(HeapObject *heap, uint32_t flags, void *p) { return win::HeapFree(heap->system, flags, p); }

inline void addItems(HeapObject *heap, int64_t items, int64_t bytes) {
  heap->itemCount += items;
  heap->byteTotal += bytes;
}

// Reasons a structure is broken, or null; for tests.
const char *validateHeap(HMHeap heap);
const char *validateArray(HMHandle array);

}  // namespace kvheap32
