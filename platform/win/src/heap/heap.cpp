// Private heaps: creation, allocation, reallocation, release, compaction and destruction.
// The road of an allocation: check the heap, ask the fault countdown, take the heap's lock
// (unless the call or the heap is unserialised, or the process has one thread), pop the
// size class's free list or carve from the newest chunk, write the header, zero what must
// be zero.
#include "heap/heap_internal.h"

#include <linux/membarrier.h>
#include <sys/mman.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace win {
namespace heap_detail {
namespace {

constexpr size_t kFirstChunkMin = kGranule;
constexpr size_t kChunkStart = 64 * 1024;
constexpr size_t kChunkMax = 4 * 1024 * 1024;
constexpr size_t kCacheLimit = 64 * 1024 * 1024;  // bytes of mappings kept for reuse
constexpr size_t kLargestRequest = size_t(1) << 40;


// ---- fault countdown -------------------------------------------------------------------
struct FaultState {
  std::atomic<bool> &armed = heap_fast::faultsArmed;  // read inline by the clients' fast road
  std::atomic<bool> persistent{false};
  std::atomic<bool> tripped{false};
  std::atomic<int> countdown{0};
  std::atomic<int> injected{0};
};
FaultState &faults() {
  static FaultState state;  // constant-initialised: no guard on the hot path
  return state;
}

bool countDown();

// One way in for every call that needs new memory: answers whether this one must fail.
inline bool injectFailure() {
  if (!faults().armed.load(std::memory_order_relaxed)) [[likely]]
    return false;
  return countDown();
}

bool countDown() {
  FaultState &f = faults();
  if (f.tripped.load()) {
    if (!f.persistent.load()) return false;
    f.injected.fetch_add(1);
    return true;
  }
  if (f.countdown.fetch_sub(1) == 1) {
    f.tripped.store(true);
    f.injected.fetch_add(1);
    if (!f.persistent.load()) f.armed.store(false);
    return true;
  }
  return false;
}

std::atomic<size_t> &liveHeaps() {
  static std::atomic<size_t> count{0};
  return count;
}

// ---- chunks ----------------------------------------------------------------------------
// Destroyed heaps and released large blocks give their mappings to this cache instead of the
// system: unmapping touched pages costs far more than a heap's whole life, and the next heap
// or large block reuses them.
struct ChunkCache {
  std::mutex mutex;
  Chunk *list = nullptr;
  size_t bytes = 0;
};
ChunkCache &chunkCache() {
  static ChunkCache cache;
  return cache;
}

// A fresh mapping of size bytes (whole granules) that begins on a granule.
void *mapFresh(size_t size) {
  size_t span = size + kGranule;
  void *p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(p);
  uintptr_t aligned = (start + kGranule - 1) & ~(kGranule - 1);
  if (aligned != start) munmap(p, aligned - start);
  if (start + span != aligned + size) munmap(reinterpret_cast<void *>(aligned + size), start + span - (aligned + size));
  unpoison(reinterpret_cast<void *>(aligned), size);  // may carry poison from an earlier owner
  return reinterpret_cast<void *>(aligned);
}

void unmap(void *p, size_t size) {
  unpoison(p, size);
  munmap(p, size);
}

// A cached mapping of at least `need` bytes (not more than four times as large, so that
// small requests leave big mappings to big ones), or null. Its bytes are not known to be zero.
void *takeCached(size_t need, size_t &size) {
  ChunkCache &cache = chunkCache();
  std::lock_guard<std::mutex> guard(cache.mutex);
  for (Chunk **at = &cache.list; *at != nullptr; at = &(*at)->next) {
    Chunk *c = *at;
    if (c->size >= need && c->size / 4 <= need) {
      *at = c->next;
      cache.bytes -= c->size;
      size = c->size;
      unpoison(c, size);
      return c;
    }
  }
  return nullptr;
}

// Hands a mapping back: to the cache while it has room, else to the system. From here on
// no heap owns it.
void releaseMapping(void *p, size_t size) {
  setOwner(p, size, nullptr);
  ChunkCache &cache = chunkCache();
  {
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (cache.bytes + size <= kCacheLimit) {
      unpoison(p, sizeof(Chunk));
      auto *c = new (p) Chunk{cache.list, size, 0, true};
      cache.list = c;
      cache.bytes += size;
      // Everything but the link is off limits until the mapping is reused.
      poison(static_cast<std::byte *>(p) + sizeof(Chunk), size - sizeof(Chunk));
      return;
    }
  }
  unmap(p, size);
}

// A chunk of at least `need` bytes (whole granules), not yet owned; its free part is poisoned.
Chunk *obtainChunk(size_t need) {
  size_t size = need;
  bool dirty = true;
  void *p = takeCached(need, size);
  if (p == nullptr) {
    p = mapFresh(need);
    if (p == nullptr) return nullptr;
    dirty = false;
  }
  auto *chunk = new (p) Chunk{nullptr, size, sizeof(Chunk), dirty};
  poison(reinterpret_cast<std::byte *>(chunk) + sizeof(Chunk), chunk->size - sizeof(Chunk));
  return chunk;
}

// ---- the heap record -------------------------------------------------------------------
// A live heap's record is where the owner map says its first chunk is: nothing else is read.
[[gnu::always_inline]] inline bool validHeap(const HeapRecord *h) {
  return h != nullptr && HeapOwner(h) == h && h->head.magic == kHeapMagic;
}

// Whether this process may bias heaps to a thread: the kernel must offer the expedited
// private membarrier (registered once) that revoking a bias needs.
bool biasAvailable() {
  static const bool available = [] {
    long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
    return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  }();
  return available;
}

// Makes every running thread of the process pass a full memory barrier. A process made by
// fork() must register again; should that fail too, the global barrier serves.
void barrierOnEveryThread() {
  if (syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) return;
  if (syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0 &&
      syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0)
    return;
  syscall(__NR_membarrier, MEMBARRIER_CMD_GLOBAL, 0, 0);
}

// Takes a heap biased to another thread away from it for good (the caller holds the lock):
// once the owner is seen outside, it can never enter its fast road again.
[[gnu::noinline]] void revokeBias(HeapRecord *h) {
  h->revoking.store(1, std::memory_order_relaxed);
  barrierOnEveryThread();
  while (h->ownerInside.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  h->biasedTo.store(heap_fast::kShared, std::memory_order_relaxed);
}

// Holds the heap for one call unless serialisation is off. While the process has a single
// thread nobody can contend for it, so nothing is taken, as the C library skips its own
// lock; the flag turns false before a second thread can run and stays false. The thread the
// heap is biased to only announces itself; any other takes the lock, and holding it, the
// first thread claims the heap's bias and any other takes it away (see win/heap.h), so that
// nobody touches the heap while its owner may be inside.
class Serialised {
 public:
  Serialised(HeapRecord *h, uint32_t flags) : heap_(h), entry_(heap_fast::enter(h, flags)) {
    if (entry_ != heap_fast::Entry::kRefused) return;
    h->lock.lock();
    uintptr_t to = h->biasedTo.load(std::memory_order_relaxed);
    uintptr_t me = heap_fast::currentThread();
    if (to == me || to == heap_fast::kShared) return;
    if (to == heap_fast::kUnclaimed) {
      h->biasedTo.store(biasAvailable() ? me : heap_fast::kShared, std::memory_order_relaxed);
      return;
    }
    revokeBias(h);
  }
  ~Serialised() {
    if (entry_ == heap_fast::Entry::kRefused) heap_->lock.unlock();
    else heap_fast::leave(heap_, entry_);
  }
  Serialised(const Serialised &) = delete;
  Serialised &operator=(const Serialised &) = delete;

 private:
  HeapRecord *heap_;
  heap_fast::Entry entry_;
};

// Where the header of a block of h at p would be, when h is a live heap that owns that
// memory (the owner map names only live heaps: this also proves h), else null.
[[gnu::always_inline]] inline BlockHeader *ownedHeader(const HeapRecord *h, const void *p) {
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  if ((v & 15) != 0 || v < sizeof(BlockHeader) || h == nullptr) return nullptr;
  auto *b = reinterpret_cast<BlockHeader *>(v - sizeof(BlockHeader));
  return HeapOwner(b) == h ? b : nullptr;
}

// Whether an owned header is that of a live block of h.
[[gnu::always_inline]] inline bool liveHeader(const HeapRecord *h, const BlockHeader *b) {
  if (!readable(b, sizeof(BlockHeader))) return false;
  return (b->word & ~kBlockClassMask) == (reinterpret_cast<uintptr_t>(h) | kBlockInUse) && b->sizeClass() <= kClassCount;
}

// The header of a live block of h, or null for anything else. The header is read only when
// h owns the memory it lies in.
[[gnu::always_inline]] inline BlockHeader *liveBlock(HeapRecord *h, const void *p) {
  BlockHeader *b = ownedHeader(h, p);
  return b != nullptr && liveHeader(h, b) ? b : nullptr;
}

// Whether a call needs no lock: serialisation is off for it or for the heap, or the process
// has a single thread (see Serialised).
[[gnu::always_inline]] inline bool lockFree(const HeapRecord *h, uint32_t flags) { return heap_fast::lockFree(h, flags); }

LargeBlock *largeOf(BlockHeader *b) { return reinterpret_cast<LargeBlock *>(b) - 1; }
void *payloadOf(BlockHeader *b) { return b + 1; }
size_t sizeOfBlock(BlockHeader *b) { return b->sizeClass() == 0 ? largeOf(b)->size : b->size; }

[[gnu::always_inline]] inline void markInUse(HeapRecord *h, BlockHeader *b, size_t n, unsigned sizeClass,
                                             uint32_t client = 0) {
  *b = BlockHeader{{BlockHeader::wordOf(reinterpret_cast<uintptr_t>(h), sizeClass, kInUse),
                    uint32_t(std::min<size_t>(n, UINT32_MAX)), client}};
}

[[gnu::always_inline]] inline bool withinMaximum(const HeapRecord *h, size_t more) {
  return h->maximumSize == 0 || (h->handedOut <= h->maximumSize && more <= h->maximumSize - h->handedOut);
}

// Starts a new chunk with room for at least `need` bytes.
[[gnu::noinline]] bool addChunk(HeapRecord *h, size_t need) {
  size_t size = std::max(h->nextChunkSize, roundUpGranule(need + sizeof(Chunk)));
  Chunk *chunk = obtainChunk(size);
  if (chunk == nullptr) return false;
  if (!setOwner(chunk, chunk->size, h)) {
    releaseMapping(chunk, chunk->size);
    return false;
  }
  if (h->chunks != nullptr) h->chunks->used = size_t(h->bump - reinterpret_cast<std::byte *>(h->chunks));
  chunk->next = h->chunks;
  h->chunks = chunk;
  h->bump = reinterpret_cast<std::byte *>(chunk) + sizeof(Chunk);
  h->bumpEnd = reinterpret_cast<std::byte *>(chunk) + chunk->size;
  h->nextChunkSize = std::min(kChunkMax, h->nextChunkSize * 2);
  return true;
}

// A small block of class c holding n bytes; `fresh` tells whether its bytes are known zero.
[[gnu::always_inline]] inline BlockHeader *allocSmall(HeapRecord *h, size_t n, unsigned c, bool &fresh) {
  size_t cap = capacityOf(c);
  if (!withinMaximum(h, cap)) return nullptr;
  auto *b = static_cast<BlockHeader *>(h->freeLists[c]);
  if (b != nullptr) {
    h->freeLists[c] = reinterpret_cast<BlockHeader *>(b->link());
    __builtin_prefetch(h->freeLists[c], 1);  // the class's next allocation reads that header
    fresh = false;
    unpoison(payloadOf(b), n);
  } else {
    size_t need = sizeof(BlockHeader) + cap;
    if (size_t(h->bumpEnd - h->bump) < need && !addChunk(h, need)) return nullptr;
    b = reinterpret_cast<BlockHeader *>(h->bump);
    h->bump += need;
    fresh = !h->chunks->dirty;
    unpoison(b, sizeof(BlockHeader) + n);
  }
  markInUse(h, b, n, c);
  h->handedOut += cap;
  ++h->liveCount;
  return b;
}

[[gnu::noinline]] BlockHeader *allocLarge(HeapRecord *h, size_t n, bool &fresh) {
  size_t mapSize = roundUpGranule(sizeof(LargeBlock) + sizeof(BlockHeader) + n);
  if (!withinMaximum(h, mapSize)) return nullptr;
  void *p = takeCached(mapSize, mapSize);
  fresh = p == nullptr;
  if (p == nullptr) p = mapFresh(mapSize);
  if (p == nullptr) return nullptr;
  if (!setOwner(p, mapSize, h)) {
    releaseMapping(p, mapSize);
    return nullptr;
  }
  auto *large = new (p) LargeBlock{nullptr, h->large, mapSize, n};
  if (h->large != nullptr) h->large->prev = large;
  h->large = large;
  auto *b = reinterpret_cast<BlockHeader *>(large + 1);
  markInUse(h, b, n, 0);
  h->handedOut += mapSize;
  ++h->liveCount;
  return b;
}

// Zeroes a block's first n bytes. Without a sanitizer, small blocks are zeroed in whole
// 16-byte steps: the class's room always reaches the next multiple of 16.
[[gnu::always_inline]] inline void zero(void *p, size_t n) {
  std::memset(p, 0, n);
}

[[gnu::always_inline]] inline BlockHeader *allocBlock(HeapRecord *h, size_t n, uint32_t flags) {
  bool fresh = true;
  BlockHeader *b = n <= kLargestSmall ? allocSmall(h, n, classOf(n), fresh) : allocLarge(h, n, fresh);
  if (b != nullptr && !fresh && (flags & HEAP_ZERO_MEMORY) != 0) zero(payloadOf(b), n);
  return b;
}

[[gnu::noinline]] void freeLarge(HeapRecord *h, BlockHeader *b) {
  LargeBlock *large = largeOf(b);
  if (large->prev != nullptr) large->prev->next = large->next;
  else h->large = large->next;
  if (large->next != nullptr) large->next->prev = large->prev;
  h->handedOut -= large->mapSize;
  releaseMapping(large, large->mapSize);
}

[[gnu::always_inline]] inline void freeBlock(HeapRecord *h, BlockHeader *b) {
  --h->liveCount;
  unsigned c = b->sizeClass();
  if (c == 0) {
    freeLarge(h, b);
    return;
  }
  size_t cap = capacityOf(c);
  h->handedOut -= cap;
  b->word = BlockHeader::wordOf(reinterpret_cast<uintptr_t>(h->freeLists[c]), c, kFree);
  h->freeLists[c] = b;
  poison(payloadOf(b), cap);
}

// Resizes within the block's own room; false when it does not fit there.
bool resizeInPlace(BlockHeader *b, size_t n, uint32_t flags) {
  size_t old = sizeOfBlock(b);
  auto *bytes = static_cast<std::byte *>(payloadOf(b));
  if (b->sizeClass() != 0) {
    size_t cap = capacityOf(b->sizeClass());
    if (n > cap) return false;
    if (n > old) {
      unpoison(bytes, n);
      if ((flags & HEAP_ZERO_MEMORY) != 0) std::memset(bytes + old, 0, n - old);
    } else {
      poison(bytes + n, cap - n);
    }
    b->size = uint32_t(n);
    return true;
  }
  LargeBlock *large = largeOf(b);
  size_t room = large->mapSize - sizeof(LargeBlock) - sizeof(BlockHeader);
  if (n > room) return false;
  if (n > old && (flags & HEAP_ZERO_MEMORY) != 0) std::memset(bytes + old, 0, n - old);
  large->size = n;
  b->size = uint32_t(std::min<size_t>(n, UINT32_MAX));
  return true;
}

// Grows a block with its own mapping: in place when the pages behind it are free, else into
// a cached mapping (already backed by memory: copying is cheaper than faulting in fresh
// pages), else by moving the mapping. Pages new to the block are zero; with
// HEAP_ZERO_MEMORY so is every other byte that grows.
BlockHeader *growLarge(HeapRecord *h, BlockHeader *b, size_t n, uint32_t flags) {
  LargeBlock *large = largeOf(b);
  const size_t oldMap = large->mapSize;
  const size_t old = large->size;
  const size_t prefix = sizeof(LargeBlock) + sizeof(BlockHeader);
  size_t mapSize = roundUpGranule(prefix + n);
  if (!withinMaximum(h, mapSize - oldMap)) return nullptr;
  size_t knownZeroFrom = oldMap;  // bytes of the new mapping from here on are zero
  void *p = mremap(large, oldMap, mapSize, 0);
  if (p != MAP_FAILED) {
    if (!setOwner(static_cast<std::byte *>(p) + oldMap, mapSize - oldMap, h)) {
      mremap(p, mapSize, oldMap, 0);  // shrinking back in place cannot fail
      return nullptr;
    }
    unpoison(static_cast<std::byte *>(p) + oldMap, mapSize - oldMap);
  } else {
    if ((flags & HEAP_REALLOC_IN_PLACE_ONLY) != 0) return nullptr;
    size_t cachedSize = 0;
    if (void *cached = takeCached(mapSize, cachedSize)) {
      if (!setOwner(cached, cachedSize, h)) {
        releaseMapping(cached, cachedSize);
        return nullptr;
      }
      std::memcpy(cached, large, prefix + old);
      releaseMapping(large, oldMap);
      p = cached;
      mapSize = cachedSize;
      knownZeroFrom = mapSize;
    } else {
      // Moved onto a fresh granule-aligned place, so that the map can name its owner.
      void *target = mapFresh(mapSize);
      if (target == nullptr) return nullptr;
      if (!setOwner(target, mapSize, h)) {
        unmap(target, mapSize);
        return nullptr;
      }
      p = mremap(large, oldMap, mapSize, MREMAP_MAYMOVE | MREMAP_FIXED, target);
      if (p == MAP_FAILED) {
        setOwner(target, mapSize, nullptr);
        unmap(target, mapSize);
        return nullptr;
      }
      setOwner(large, oldMap, nullptr);
      unpoison(p, mapSize);  // the new place may carry poison from an earlier owner
    }
  }
  large = static_cast<LargeBlock *>(p);
  if (large->prev != nullptr) large->prev->next = large;
  else h->large = large;
  if (large->next != nullptr) large->next->prev = large;
  b = reinterpret_cast<BlockHeader *>(large + 1);
  size_t zeroEnd = std::min(prefix + n, knownZeroFrom);
  if ((flags & HEAP_ZERO_MEMORY) != 0 && zeroEnd > prefix + old)
    std::memset(static_cast<std::byte *>(p) + prefix + old, 0, zeroEnd - (prefix + old));
  h->handedOut += mapSize - oldMap;
  large->mapSize = mapSize;
  large->size = n;
  markInUse(h, b, n, 0, b->client);  // the header moved with the mapping, the client's word with it
  return b;
}

}  // namespace
}  // namespace heap_detail

using namespace heap_detail;

std::atomic<bool> heap_fast::faultsArmed{false};

HHEAP HeapCreate(uint32_t flags, size_t initialSize, size_t maximumSize) {
  if (initialSize > kLargestRequest || injectFailure()) return nullptr;
  size_t need = roundUpGranule(sizeof(Chunk) + sizeof(HeapRecord) + initialSize);
  Chunk *chunk = obtainChunk(std::max(need, kFirstChunkMin));
  if (chunk == nullptr) return nullptr;
  auto *place = reinterpret_cast<std::byte *>(chunk) + sizeof(Chunk);
  unpoison(place, sizeof(HeapRecord));
  auto *h = new (place) HeapRecord();
  h->createFlags = flags & HEAP_NO_SERIALIZE;
  h->initialSize = initialSize;
  h->maximumSize = maximumSize;
  h->chunks = chunk;
  h->bump = place + ((sizeof(HeapRecord) + 15) & ~size_t(15));
  h->bumpEnd = reinterpret_cast<std::byte *>(chunk) + chunk->size;
  h->nextChunkSize = kChunkStart;
  if (!setOwner(chunk, chunk->size, h)) {
    releaseMapping(chunk, chunk->size);
    return nullptr;
  }
  liveHeaps().fetch_add(1);
  return h;
}

bool HeapSetClientValue(HHEAP heap, uintptr_t value) {
  if (!validHeap(heap)) return false;
  heap->head.client = value;
  return true;
}

namespace {

[[gnu::noinline]] void *allocFull(HHEAP heap, uint32_t flags, size_t n) {
  if (n > kLargestRequest || injectFailure()) return nullptr;
  Serialised serialised(heap, flags);
  BlockHeader *b = allocBlock(heap, n, flags);
  return b == nullptr ? nullptr : payloadOf(b);
}

}  // namespace

void *HeapAlloc(HHEAP heap, uint32_t flags, size_t n) {
  if (!validHeap(heap)) return nullptr;
  return HeapAllocLive(heap, flags, n);
}

void *HeapAllocLive(HHEAP heap, uint32_t flags, size_t n) {
  if (void *bytes = HeapAllocFast(heap, flags, n, 0)) [[likely]]
    return bytes;
  return allocFull(heap, flags, n);
}

namespace {

// Moves a small block that grows out of its class into a recycled block of a class of the
// fast road, or gives null when the full road must do it.
[[gnu::always_inline]] inline void *moveFast(HHEAP heap, uint32_t flags, BlockHeader *b, size_t n) {
  size_t old = b->size;
  if (b->sizeClass() == 0 || n <= old || (flags & HEAP_REALLOC_IN_PLACE_ONLY) != 0) return nullptr;
  // The caller holds the heap already: the fast road must not announce itself again.
  auto *to = static_cast<std::byte *>(HeapAllocFast(heap, (flags & ~HEAP_ZERO_MEMORY) | HEAP_NO_SERIALIZE, n, b->client));
  if (to == nullptr) return nullptr;
  std::memcpy(to, b + 1, old);
  if ((flags & HEAP_ZERO_MEMORY) != 0) std::memset(to + old, 0, n - old);
  freeBlock(heap, b);
  return to;
}

}  // namespace

void *HeapReAlloc(HHEAP heap, uint32_t flags, void *p, size_t n) {
  BlockHeader *b = ownedHeader(heap, p);  // from here on the heap is known to be live
  if (b == nullptr || n > kLargestRequest) return nullptr;
  Serialised serialised(heap, flags);
  if (!liveHeader(heap, b)) return nullptr;
  size_t old = sizeOfBlock(b);
  if (n > old && injectFailure()) return nullptr;
  if (resizeInPlace(b, n, flags)) return p;
  if (void *moved = moveFast(heap, flags, b, n)) return moved;
  if (b->sizeClass() == 0 && n > kLargestSmall) {
    BlockHeader *moved = growLarge(heap, b, n, flags);
    return moved == nullptr ? nullptr : payloadOf(moved);
  }
  if ((flags & HEAP_REALLOC_IN_PLACE_ONLY) != 0) return nullptr;
  BlockHeader *fresh = allocBlock(heap, n, flags & ~HEAP_ZERO_MEMORY);
  if (fresh == nullptr) return nullptr;
  auto *to = static_cast<std::byte *>(payloadOf(fresh));
  size_t keep = std::min(old, n);
  std::memcpy(to, p, keep);
  if ((flags & HEAP_ZERO_MEMORY) != 0 && n > keep) std::memset(to + keep, 0, n - keep);
  fresh->client = b->client;
  freeBlock(heap, b);
  return to;
}

int HeapFree(HHEAP heap, uint32_t flags, void *p) {
  BlockHeader *b = ownedHeader(heap, p);  // from here on the heap is known to be live
  if (b == nullptr) return 0;
  if (lockFree(heap, flags)) [[likely]] {
    if (!liveHeader(heap, b)) return 0;
    freeBlock(heap, b);
    return 1;
  }
  Serialised serialised(heap, flags);
  if (!liveHeader(heap, b)) return 0;
  freeBlock(heap, b);
  return 1;
}

void HeapFreeLive(HHEAP heap, uint32_t flags, BlockHead *head) {
  if (HeapFreeFast(heap, flags, head)) [[likely]]
    return;
  auto *b = static_cast<BlockHeader *>(head);
  if (lockFree(heap, flags)) [[likely]] {
    freeBlock(heap, b);
    return;
  }
  Serialised serialised(heap, flags);
  freeBlock(heap, b);
}

size_t HeapSize(HHEAP heap, uint32_t flags, const void *p) {
  if (!validHeap(heap)) return SIZE_MAX;
  Serialised serialised(heap, flags);
  BlockHeader *b = liveBlock(heap, p);
  return b == nullptr ? SIZE_MAX : sizeOfBlock(b);
}

size_t HeapCompact(HHEAP heap, uint32_t flags) {
  if (!validHeap(heap)) return 0;
  Serialised serialised(heap, flags);
  size_t left = size_t(heap->bumpEnd - heap->bump);
  size_t largest = left > sizeof(BlockHeader) ? left - sizeof(BlockHeader) : 0;
  for (unsigned c = kClassCount; c >= 1 && capacityOf(c) > largest; --c) {
    if (heap->freeLists[c] != nullptr) {
      largest = capacityOf(c);
      break;
    }
  }
  return largest;
}

int HeapDestroy(HHEAP heap) {
  if (!validHeap(heap)) return 0;
  heap->head.magic = 0;
  heap->head.client = 0;
  for (LargeBlock *large = heap->large; large != nullptr;) {
    LargeBlock *next = large->next;
    releaseMapping(large, large->mapSize);
    large = next;
  }
  Chunk *chunk = heap->chunks;  // the record lives in the last chunk: read it all first
  while (chunk != nullptr) {
    Chunk *next = chunk->next;
    releaseMapping(chunk, chunk->size);
    chunk = next;
  }
  liveHeaps().fetch_sub(1);
  return 1;
}

namespace test {

void HeapFailAfter(int n, bool persistent) {
  FaultState &f = faults();
  f.armed.store(false);
  f.injected.store(0);
  f.tripped.store(false);
  f.persistent.store(persistent);
  f.countdown.store(n);
  if (n > 0) f.armed.store(true);
}

void HeapFailReset() { HeapFailAfter(0, false); }

int HeapFailuresInjected() { return faults().injected.load(); }

size_t HeapLiveCount(HHEAP heap) { return validHeap(heap) ? heap->liveCount : 0; }

size_t HeapInitialSize(HHEAP heap) { return validHeap(heap) ? heap->initialSize : 0; }

size_t LiveHeapCount() { return liveHeaps().load(); }

const char *HeapValidate(HHEAP heap) {
  if (!validHeap(heap)) return "not a heap";
  Serialised serialised(heap, 0);
  size_t live = 0, handedOut = 0, freeCount = 0;
  for (Chunk *chunk = heap->chunks; chunk != nullptr; chunk = chunk->next) {
    auto *start = reinterpret_cast<std::byte *>(chunk);
    std::byte *at = start + sizeof(Chunk);
    if (chunk->next == nullptr) at += (sizeof(HeapRecord) + 15) & ~size_t(15);
    std::byte *end = chunk == heap->chunks ? heap->bump : start + chunk->used;
    if (end < at || end > start + chunk->size) return "chunk end out of range";
    while (at < end) {
      auto *b = reinterpret_cast<BlockHeader *>(at);
      if (b->state() == kFiller) {
        if (b->size < sizeof(BlockHeader) || b->size > 2 * sizeof(BlockHeader)) return "filler of a bad size";
        at += b->size;
        continue;
      }
      if (b->sizeClass() == 0 || b->sizeClass() > kClassCount) return "block with a bad size class";
      if (b->state() == kInUse) {
        if (b->link() != reinterpret_cast<uintptr_t>(heap)) return "live block of another heap";
        if (b->size > capacityOf(b->sizeClass())) return "block larger than its class";
        ++live;
        handedOut += capacityOf(b->sizeClass());
      } else if (b->state() == kFree) {
        ++freeCount;
      } else {
        return "block in no state";
      }
      at += sizeof(BlockHeader) + capacityOf(b->sizeClass());
    }
    if (at != end) return "blocks overrun their chunk";
  }
  size_t listed = 0;
  for (unsigned c = 1; c <= kClassCount; ++c) {
    for (auto *b = static_cast<BlockHeader *>(heap->freeLists[c]); b != nullptr; b = reinterpret_cast<BlockHeader *>(b->link())) {
      if (b->state() != kFree || b->sizeClass() != c) return "free list holds a block of another kind";
      if (++listed > freeCount) return "free list longer than the free blocks";
    }
  }
  if (listed != freeCount) return "free block missing from its list";
  LargeBlock *prev = nullptr;
  for (LargeBlock *large = heap->large; large != nullptr; large = large->next) {
    if (large->prev != prev) return "large block list broken";
    auto *b = reinterpret_cast<BlockHeader *>(large + 1);
    if (b->word != BlockHeader::wordOf(reinterpret_cast<uintptr_t>(heap), 0, kInUse)) return "large block header broken";
    ++live;
    handedOut += large->mapSize;
    prev = large;
  }
  if (live != heap->liveCount) return "live count differs from the live blocks";
  if (handedOut != heap->handedOut) return "handed-out bytes differ from the live blocks";
  return nullptr;
}

}  // namespace test
}  // namespace win
