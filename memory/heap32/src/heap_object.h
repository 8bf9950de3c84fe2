// The records of the heap manager and how a handle finds them. A heap is a HeapObject, the
// first allocation of its own private system heap, whose client word names it. A block is
// one block of the system heap: its handle is the address of its bytes, and the system
// heap's own 16-byte head in front of them is the block record (size, and in the client word
// the block mark and the lock count). A record array's storage begins with a 16-byte header
// of ours in front of record 1; its first word holds the type tag (bits 48-63) and the
// address of the array's RecordArray (bits 0-47). Resolving a handle asks the heap service's
// owner map which heap's memory holds the head (a few loads, no system call) and reads the
// head only then; it must be a live block of a heap of ours. The heap and the array a thread
// resolved last are remembered until any heap or array handle dies (see below).
#pragma once
#include "KVHEAP32.h"
#include "win/heap.h"

#include <atomic>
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
  uint32_t storage;    // the flags of its storage calls, kept with `flags` (see storageFlags)
};

// The client word of a block's head: bit 31 marks a movable block of ours (the other blocks
// of the system heap, our records and array storage, have 0), bits 0-30 hold the lock count.
inline constexpr uint32_t kMovableBlock = 0x8000'0000u;
inline constexpr uint32_t kLockMask = 0x7FFF'FFFFu;

struct Block {        // a resolved block handle
  win::BlockHead *head;  // the system heap's head: size and client word
  HeapObject *heap;
  win::HHEAP system;
  uint32_t locks() const { return head->client & kLockMask; }
};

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
// Every block call needs them, so the heap keeps them ready beside its flags.
inline uint32_t storageFlagsFor(uint32_t heapFlags) {
  return win::HEAP_ZERO_MEMORY | ((heapFlags & kSerialized) != 0 ? 0u : win::HEAP_NO_SERIALIZE);
}
inline uint32_t storageFlags(const HeapObject *heap) { return heap->storage; }
inline void setHeapFlags(HeapObject *heap, uint32_t flags) {
  heap->flags = flags;
  heap->storage = storageFlagsFor(flags);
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

// ---- the last heap and array resolved -------------------------------------------------
// Callers pass the same heap or array many times in a row (an append loop, an insert and
// then a set on the same array). Each thread remembers the last heap and the last record
// array it resolved, with the generation of `handleDeaths` it resolved them in. Every event
// after which a handle of a heap or an array may stop resolving (a heap destroyed, an array
// released, array storage moved) counts one more generation once it is done, so a
// remembered value is answered again only while nothing of the kind has happened since it
// was resolved. The generations start at 1: the empty entries (generation 0) never match.
inline std::atomic<uint64_t> handleDeaths{1};

struct Remembered {
  uintptr_t value;     // the heap value or array handle, exactly as resolved
  void *record;        // its HeapObject or RecordArray
  uint64_t generation; // of handleDeaths, read before it was resolved
};
struct RecentlyResolved {
  Remembered heap;
  Remembered array;
};
inline thread_local RecentlyResolved recentlyResolved [[gnu::tls_model("initial-exec")]] = {};

inline uint64_t currentGeneration() { return handleDeaths.load(std::memory_order_acquire); }

// Called once a heap is destroyed, an array released or its storage moved.
inline void handlesDied() { handleDeaths.fetch_add(1, std::memory_order_acq_rel); }

// The heap record behind a value, or null when it is not a live heap of ours: the value must
// be the client word of the live system heap whose memory holds it, so nothing is read but
// the owner map and that heap's own record.
inline HeapObject *resolveHeapUncached(HMHeap heap) {
  win::HHEAP system = win::HeapOwner(reinterpret_cast<const void *>(heap));
  if (system == nullptr || win::HeapClientValue(system) != heap || heap == 0) return nullptr;
  return reinterpret_cast<HeapObject *>(heap);
}

[[gnu::noinline]] inline HeapObject *resolveHeapAndRemember(HMHeap heap, uint64_t generation) {
  HeapObject *h = resolveHeapUncached(heap);
  if (h != nullptr) recentlyResolved.heap = {heap, h, generation};
  return h;
}

[[gnu::always_inline]] inline HeapObject *resolveHeap(HMHeap heap) {
  uint64_t generation = currentGeneration();
  const Remembered &last = recentlyResolved.heap;
  if (heap == last.value && generation == last.generation) [[likely]]
    return static_cast<HeapObject *>(last.record);
  return resolveHeapAndRemember(heap, generation);
}

// The heap of ours that owns the memory at p (0 when none); only then may p be read.
inline uintptr_t ownerOf(const void *p) {
  win::HHEAP system = win::HeapOwner(p);
  return system == nullptr ? 0 : win::HeapClientValue(system);
}

// The block a handle names, or {} when it is none. Its head is read only once the owner map
// has placed it in memory of a live heap; it must be a live block marked as ours, in a heap
// whose client word names a heap of ours.
inline Block resolveBlock(HMHandle handle) {
  win::HHEAP system = nullptr;
  win::BlockHead *head = win::HeapBlockOf(reinterpret_cast<const void *>(handle), &system);
  if (head == nullptr || (head->client & kMovableBlock) == 0) return {};
  uintptr_t heap = win::HeapClientValue(system);
  if (heap == 0) return {};
  return {head, reinterpret_cast<HeapObject *>(heap), system};
}

// The record array a handle names, or null. Its storage header and its array record are
// each read only in memory of the heap that owns the storage.
inline RecordArray *resolveArrayUncached(HMHandle handle) {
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

[[gnu::noinline]] inline RecordArray *resolveArrayAndRemember(HMHandle handle, uint64_t generation) {
  RecordArray *a = resolveArrayUncached(handle);
  if (a != nullptr) recentlyResolved.array = {handle, a, generation};
  return a;
}

[[gnu::always_inline]] inline RecordArray *resolveArray(HMHandle handle) {
  uint64_t generation = currentGeneration();
  const Remembered &last = recentlyResolved.array;
  if (handle == last.value && generation == last.generation) [[likely]]
    return static_cast<RecordArray *>(last.record);
  return resolveArrayAndRemember(handle, generation);
}

// The array this thread resolved last, when the handle names it still; else null (the
// handle may still be a live array: resolveArray says).
[[gnu::always_inline]] inline RecordArray *rememberedArray(HMHandle handle) {
  const Remembered &last = recentlyResolved.array;
  return handle == last.value && currentGeneration() == last.generation ? static_cast<RecordArray *>(last.record)
                                                                          : nullptr;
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
