// Layout of a private heap: the heap record, its chunks, size classes and block headers.
// A heap is a list of large chunks obtained from the system (or from a small process-wide
// cache of chunks that destroyed heaps gave back). Small blocks are carved from the current
// chunk by bumping a pointer and recycled through one free list per size class; blocks above
// the largest class get a mapping of their own. Everything here is private to the heap service.
#pragma once
#include "win/heap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_HEAP_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KV_HEAP_ASAN)
#define KV_HEAP_ASAN 1
#endif

#ifdef KV_HEAP_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace win::heap_detail {

// Released and unallocated memory is poisoned under AddressSanitizer, so that stale use of a
// block is reported although the memory stays mapped for reuse.
inline void poison(const void *p, size_t n) {
#ifdef KV_HEAP_ASAN
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}
inline void unpoison(const void *p, size_t n) {
#ifdef KV_HEAP_ASAN
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}
// Whether n bytes at p may be read without a sanitizer report (always true without one).
inline bool readable(const void *p, size_t n) {
#ifdef KV_HEAP_ASAN
  return __asan_region_is_poisoned(const_cast<void *>(p), n) == nullptr;
#else
  (void)p;
  (void)n;
  return true;
#endif
}

// Every mapping of a heap is aligned to a granule and a whole number of granules long, so
// that the owner map can name the heap of each granule.
inline constexpr size_t kGranule = size_t(1) << owner_map::kGranuleShift;
inline size_t roundUpGranule(size_t n) { return (n + kGranule - 1) & ~(kGranule - 1); }

// Names `owner` (null: nobody) as the owner of the granules of size bytes at p (both
// granule-aligned). False, with nothing changed, when the map could not grow.
bool setOwner(const void *p, size_t size, HeapRecord *owner);

// ---- size classes ----------------------------------------------------------------------
// 16-byte steps up to 1 KB, then four classes per doubling up to 64 KB.
inline constexpr size_t kLargestSmall = 64 * 1024;
inline constexpr unsigned kClassCount = 64 + 24;

inline unsigned classOf(size_t n) {
  if (n <= 1024) return n == 0 ? 1u : unsigned((n + 15) >> 4);
  unsigned e = 63u - unsigned(__builtin_clzll(uint64_t(n - 1)));  // 2^e < n <= 2^(e+1)
  size_t base = size_t(1) << e;
  unsigned sub = unsigned((n - 1 - base) >> (e - 2));
  return 64u + (e - 10u) * 4u + sub + 1u;
}

inline constexpr size_t capacityOf(unsigned c) {
  if (c <= 64) return size_t(c) * 16;
  unsigned k = c - 65;
  size_t base = size_t(1) << (10 + k / 4);
  return base + (k % 4 + 1) * (base >> 2);
}

// ---- blocks ----------------------------------------------------------------------------
inline constexpr uint8_t kInUse = 0xA7;
inline constexpr uint8_t kFree = 0x5E;
inline constexpr uint8_t kFiller = 0xF1;  // a gap of `size` bytes in a chunk, never a block

// The 16 bytes in front of every block: win::BlockHead, read the way the heap reads it.
//   word:   link (bits 0-47) | size class << 48 | state << 56
//   size:   bytes asked for (up to UINT32_MAX; large blocks keep the whole size in LargeBlock)
//   client: the client's word: 0 when allocated, moved with the block, never read here
struct BlockHeader : BlockHead {
  // Owning heap while in use; next free block of the class while free.
  uintptr_t link() const { return uintptr_t(word & kBlockAddressMask); }
  // 1..kClassCount; 0 for a block with a mapping of its own.
  unsigned sizeClass() const { return unsigned(word >> 48) & 0xFF; }
  uint8_t state() const { return uint8_t(word >> 56); }  // kInUse, kFree or kFiller
  static constexpr uint64_t wordOf(uintptr_t link, unsigned sizeClass, uint8_t state) {
    return uint64_t(link) | uint64_t(sizeClass) << 48 | uint64_t(state) << 56;
  }
};
static_assert(sizeof(BlockHeader) == sizeof(BlockHead));
static_assert(offsetof(BlockHeader, client) == offsetof(BlockHead, client));
static_assert(uint64_t(kInUse) << 56 == kBlockInUse);
static_assert(uint64_t(kFree) << 56 == heap_fast::kBlockFree);
static_assert(kClassCount == heap_fast::kClassCount);
static_assert(capacityOf(64) == heap_fast::kLargest);

struct LargeBlock {  // in front of the header of a block that has its own mapping
  LargeBlock *prev;
  LargeBlock *next;
  size_t mapSize;  // bytes mapped, this record included
  size_t size;     // bytes asked for
};
static_assert(sizeof(LargeBlock) == 32);

struct alignas(16) Chunk {  // at the start of every chunk
  Chunk *next;
  size_t size;  // bytes mapped, this record included
  size_t used;  // bytes carved so far, this record included (walked by validation)
  bool dirty;   // came from the cache: its free bytes are not known to be zero
};
static_assert(sizeof(Chunk) == 32);

// A lock that costs one atomic exchange when nobody else holds it.
class HeapLock {
 public:
  void lock() {
    while (held_.exchange(1, std::memory_order_acquire) != 0) {
      while (held_.load(std::memory_order_relaxed) != 0) std::this_thread::yield();
    }
  }
  void unlock() { held_.store(0, std::memory_order_release); }

 private:
  std::atomic<uint32_t> held_{0};
};

inline constexpr uint64_t kHeapMagic = 0x4b5648454150ull;  // "KVHEAP"

}  // namespace win::heap_detail

namespace win {

// Lives at the start of the heap's first chunk. The fast road's part (heap_fast::Road, in
// the interface) comes first: the head, creation flags, limit, counts and free lists.
struct HeapRecord : heap_fast::Road {
  HeapRecord() { head = {heap_detail::kHeapMagic, 0}; }
  heap_detail::HeapLock lock;
  size_t initialSize = 0;
  heap_detail::Chunk *chunks = nullptr;  // newest first; the last holds this record
  std::byte *bump = nullptr;             // free space of the newest chunk
  std::byte *bumpEnd = nullptr;
  size_t nextChunkSize = 0;
  heap_detail::LargeBlock *large = nullptr;
};
}  // namespace win
