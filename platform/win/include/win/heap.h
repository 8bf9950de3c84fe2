// Private heaps: the piece of the Windows heap service that the heap manager and the memory
// pools stand on. A heap is an arena of large chunks carved into size classes, so that
// allocation and release are a few instructions and destroying a heap hands back everything
// it holds at once, in a few system calls however many blocks it has. Blocks are 16-byte
// aligned and carry a small header naming their heap, so that a pointer from another heap,
// a block already released or a stray value is refused rather than corrupting anything.
// Under AddressSanitizer released blocks are poisoned, so stale use is still caught.
#pragma once
#include <sys/single_threaded.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace win {

struct HeapRecord;
using HHEAP = HeapRecord *;  // opaque; a live heap is one the owner map names (below)

// Flags, as the Windows heap service numbers them.
inline constexpr uint32_t HEAP_NO_SERIALIZE = 0x1;           // skip the heap's lock for this call (or, at creation, for every call)
inline constexpr uint32_t HEAP_ZERO_MEMORY = 0x8;            // zero-fill the block (reallocation: what grows)
inline constexpr uint32_t HEAP_REALLOC_IN_PLACE_ONLY = 0x10; // reallocation fails rather than move the block

// Creates a private, growable heap. `initialSize` is the room reserved at once (recorded for
// tests); `maximumSize` 0 means no limit, else the bytes the heap may hand out in total.
// Flags: HEAP_NO_SERIALIZE makes every call of the heap unserialised. Null on failure.
HHEAP HeapCreate(uint32_t flags, size_t initialSize, size_t maximumSize);

// Allocates n bytes (n = 0 gives a unique, valid block), 16-byte aligned, zero-filled with
// HEAP_ZERO_MEMORY. Null for a heap that is not one, or when memory is exhausted.
void *HeapAlloc(HHEAP heap, uint32_t flags, size_t n);

// Resizes a block of the heap. The block may move unless HEAP_REALLOC_IN_PLACE_ONLY is given;
// with HEAP_ZERO_MEMORY the bytes that grow are zero. On failure the result is null and the
// old block is untouched. A null or foreign pointer fails.
void *HeapReAlloc(HHEAP heap, uint32_t flags, void *p, size_t n);

// Releases a block of the heap: nonzero on success, 0 for a pointer that is not a live block
// of this heap (null, foreign, already released).
int HeapFree(HHEAP heap, uint32_t flags, void *p);

// The size asked for of a live block of the heap, or SIZE_MAX when p is not one.
size_t HeapSize(HHEAP heap, uint32_t flags, const void *p);

// Reports the size of the largest free block the heap holds (0 when none, or for a bad heap).
size_t HeapCompact(HHEAP heap, uint32_t flags);

// Destroys the heap with every block in it. Nonzero on success, 0 for a bad heap.
int HeapDestroy(HHEAP heap);

// ---- which heap owns an address ---------------------------------------------------------
// Every mapping of every heap is aligned to a 64 KB granule and covers whole granules; a
// process-wide map names the heap that owns each granule while it lives. Asking costs two
// loads and no system call, and an address the map names lies in memory that is mapped,
// readable and writable, so that a client may read a header there without any other test.
namespace owner_map {
inline constexpr unsigned kGranuleShift = 16;
inline constexpr unsigned kLeafShift = 32;  // one leaf of 65,536 granules per 4 GB
inline constexpr unsigned kAddressBits = 47;
inline constexpr size_t kLeafEntries = size_t(1) << (kLeafShift - kGranuleShift);
inline constexpr size_t kRootEntries = size_t(1) << (kAddressBits - kLeafShift);
using Leaf = std::atomic<HeapRecord *>;
extern std::atomic<Leaf *> root[kRootEntries];
}  // namespace owner_map

// Under AddressSanitizer memory that a heap has not handed out is poisoned: a head there is
// not read (and is no block's). Always true without the sanitizer.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_WIN_HEAP_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KV_WIN_HEAP_ASAN)
#define KV_WIN_HEAP_ASAN 1
#endif
}  // namespace win
#ifdef KV_WIN_HEAP_ASAN
#include <sanitizer/asan_interface.h>
#endif
namespace win {
inline bool HeapHeadReadable(const void *p) {
#ifdef KV_WIN_HEAP_ASAN
  return __asan_region_is_poisoned(const_cast<void *>(p), 16) == nullptr;
#else
  (void)p;
  return true;
#endif
}

// The live heap whose memory holds address p, or null (foreign, released or unmapped memory).
inline HHEAP HeapOwner(const void *p) {
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  if ((v >> owner_map::kAddressBits) != 0) return nullptr;
  owner_map::Leaf *leaf = owner_map::root[v >> owner_map::kLeafShift].load(std::memory_order_acquire);
  if (leaf == nullptr) return nullptr;
  return leaf[(v >> owner_map::kGranuleShift) & (owner_map::kLeafEntries - 1)].load(std::memory_order_acquire);
}

// The first bytes of every heap record: a word that the heap's client may set (0 until it
// does), so that a client can tell its own heaps from others by the owner of an address.
struct HeapHead {
  uint64_t magic;
  uintptr_t client;
};
inline uintptr_t HeapClientValue(HHEAP heap) { return reinterpret_cast<const HeapHead *>(heap)->client; }
// Sets the client word of a live heap; false for a heap that is not one.
bool HeapSetClientValue(HHEAP heap, uintptr_t value);

// ---- the head of a block -----------------------------------------------------------------
// The 16 bytes in front of every block. A client may read them, and `client` is its own: 0
// when the block is allocated, kept when the block is reallocated (also when it moves), and
// never read or changed by the heap otherwise.
struct BlockHead {
  uint64_t word;    // in use: the owning heap's address | size class << 48 | kBlockInUse
  uint32_t size;    // bytes asked for (UINT32_MAX for blocks beyond it)
  uint32_t client;
};
inline constexpr uint64_t kBlockInUse = uint64_t(0xA7) << 56;
inline constexpr uint64_t kBlockClassMask = uint64_t(0xFF) << 48;
inline constexpr uint64_t kBlockAddressMask = (uint64_t(1) << 48) - 1;

// The head of the live block whose bytes begin at p, and in *owner its heap; null for
// anything else. Nothing is read unless a live heap owns the memory of the head.
inline BlockHead *HeapBlockOf(const void *p, HHEAP *owner) {
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  if ((v & 15) != 0 || v < sizeof(BlockHead)) return nullptr;
  auto *b = reinterpret_cast<BlockHead *>(v - sizeof(BlockHead));
  HHEAP h = HeapOwner(b);
  if (h == nullptr || !HeapHeadReadable(b)) return nullptr;
  if ((b->word & ~kBlockClassMask) != (reinterpret_cast<uintptr_t>(h) | kBlockInUse)) return nullptr;
  *owner = h;
  return b;
}

// For a client that has just found the heap with HeapOwner (and keeps other threads from
// destroying it meanwhile): HeapAlloc without checking the heap again.
void *HeapAllocLive(HHEAP heap, uint32_t flags, size_t n);

// For a client that has just found a live block with HeapBlockOf (heap: its owner), and
// keeps other threads from it meanwhile: releases the block without checking it again.
void HeapFreeLive(HHEAP heap, uint32_t flags, BlockHead *head);

// ---- the fast road, inline in the client -------------------------------------------------
// Most calls allocate or release a small block of a heap without a size limit, with no
// failure to inject, and either no lock to take or a heap that only one thread has used. A
// client that has just found the heap (or the block) live may serve those in its own code,
// with no call: the few lines below pop or push the size class's free list exactly as
// HeapAllocLive and HeapFreeLive would. Whenever they answer null or false, nothing has
// changed and the client makes the full call. Under AddressSanitizer they always decline,
// so that the full road poisons what it must.
//
// Serialised heaps are biased to a thread. The first thread that takes the heap's lock
// while the process has more than one claims the heap; from then on that thread's calls
// only announce themselves (`ownerInside`, a plain store) instead of taking the lock. The
// first other thread that takes the lock revokes the bias for good: it raises `revoking`,
// makes every running thread of the process pass a full memory barrier (membarrier), waits
// until the owner is outside, and from then on every thread takes the lock. So a heap that
// stays with one thread pays no atomic instruction per call, and one shared by threads pays
// the lock as before, after one revocation.
namespace heap_fast {
inline constexpr size_t kLargest = 1024;     // the classes in 16-byte steps, 1..64
inline constexpr unsigned kClassCount = 64 + 24;
inline constexpr uint64_t kBlockFree = uint64_t(0x5E) << 56;
inline constexpr uintptr_t kUnclaimed = 0;  // biasedTo: no thread has taken the lock yet
inline constexpr uintptr_t kShared = 1;     // biasedTo: revoked, every thread takes the lock

// The first part of every heap record: what the fast road reads and writes.
struct Road {
  HeapHead head{};
  uint32_t createFlags = 0;                    // HEAP_NO_SERIALIZE when the heap was made unserialised
  std::atomic<uint32_t> ownerInside{0};        // the thread the heap is biased to is inside a call
  std::atomic<uintptr_t> biasedTo{kUnclaimed}; // kUnclaimed, kShared or that thread's thread pointer
  std::atomic<uint32_t> revoking{0};           // set for good once another thread takes the heap
  size_t maximumSize = 0;                      // 0: no limit
  size_t handedOut = 0;                        // bytes of live blocks (their class capacity or mapping)
  size_t liveCount = 0;
  BlockHead *freeLists[kClassCount + 1] = {};  // per size class; a free block's word links the next
};

// Set while the fault countdown is armed: every call then takes the full road.
extern std::atomic<bool> faultsArmed;

// Whether a call needs no lock: serialisation is off for it or for the heap, or the process
// has a single thread (the C library's own flag, which turns false before a second thread
// runs and stays false).
[[gnu::always_inline]] inline bool lockFree(const Road *r, uint32_t flags) {
  return ((flags | r->createFlags) & HEAP_NO_SERIALIZE) != 0 || __libc_single_threaded != 0;
}

// Zeroes n bytes with the C library's memset, which uses the widest stores the machine has:
// a loop of our own in baseline instructions, or the string instruction the compiler may
// put in its place, measured slower for a mix of small sizes. Hiding what the compiler
// knows of the length keeps it a call.
[[gnu::always_inline]] inline void zero(void *p, size_t n) {
  asm("" : "+r"(n));
  __builtin_memset(p, 0, n);
}

// Names the calling thread among the live ones: its thread pointer.
[[gnu::always_inline]] inline uintptr_t currentThread() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }

// How a fast call holds the heap: it may not (take the full road), it needs no lock, or it
// is the thread the heap is biased to and has announced itself (leave() must follow).
enum class Entry { kRefused, kUnlocked, kBiased };

[[gnu::always_inline]] inline Entry enter(Road *r, uint32_t flags) {
  if (((flags | r->createFlags) & HEAP_NO_SERIALIZE) != 0) return Entry::kUnlocked;
  // A heap is claimed only once the process has a second thread, so a heap biased to this
  // thread needs no look at the C library's flag.
  if (r->biasedTo.load(std::memory_order_relaxed) == currentThread()) [[likely]] {
    r->ownerInside.store(1, std::memory_order_relaxed);
    // Only the compiler is kept from moving the load above the store: a revoking thread's
    // membarrier makes this thread's store visible, or its own store visible to this load.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (r->revoking.load(std::memory_order_relaxed) == 0) [[likely]]
      return Entry::kBiased;
    r->ownerInside.store(0, std::memory_order_release);
    return Entry::kRefused;
  }
  return __libc_single_threaded != 0 ? Entry::kUnlocked : Entry::kRefused;
}

// Calls of the fast road never nest: a full call that holds the heap and uses the fast
// road inside passes HEAP_NO_SERIALIZE to it.
[[gnu::always_inline]] inline void leave(Road *r, Entry entry) {
  if (entry == Entry::kBiased) r->ownerInside.store(0, std::memory_order_release);
}
}  // namespace heap_fast

// HeapAllocLive for a block the fast road can give at once, with `client` as its client
// word; null when the full call must do it (nothing changed then).
[[gnu::always_inline]] inline void *HeapAllocFast(HHEAP heap, uint32_t flags, size_t n, uint32_t client) {
#ifdef KV_WIN_HEAP_ASAN
  (void)heap, (void)flags, (void)n, (void)client;
  return nullptr;
#else
  auto *r = reinterpret_cast<heap_fast::Road *>(heap);
  if (n > heap_fast::kLargest || r->maximumSize != 0 || heap_fast::faultsArmed.load(std::memory_order_relaxed))
      [[unlikely]]
    return nullptr;
  heap_fast::Entry entry = heap_fast::enter(r, flags);
  if (entry == heap_fast::Entry::kRefused) [[unlikely]]
    return nullptr;
  size_t c = (n + 15 + size_t(n == 0)) >> 4;
  BlockHead *b = r->freeLists[c];
  if (b == nullptr) [[unlikely]] {
    heap_fast::leave(r, entry);
    return nullptr;
  }
  auto *next = reinterpret_cast<BlockHead *>(b->word & kBlockAddressMask);
  r->freeLists[c] = next;
  __builtin_prefetch(next, 1);  // the class's next allocation reads that head
  b->word = uint64_t(reinterpret_cast<uintptr_t>(heap)) | uint64_t(c) << 48 | kBlockInUse;
  r->handedOut += c * 16;
  ++r->liveCount;
  heap_fast::leave(r, entry);  // the block is the caller's alone from here on
  b->size = uint32_t(n);
  b->client = client;
  void *bytes = b + 1;
  if ((flags & HEAP_ZERO_MEMORY) != 0) heap_fast::zero(bytes, n);
  return bytes;
#endif
}

// HeapFreeLive for a block the fast road can take back at once; false when the full call
// must do it (nothing changed then).
[[gnu::always_inline]] inline bool HeapFreeFast(HHEAP heap, uint32_t flags, BlockHead *head) {
#ifdef KV_WIN_HEAP_ASAN
  (void)heap, (void)flags, (void)head;
  return false;
#else
  auto *r = reinterpret_cast<heap_fast::Road *>(heap);
  size_t c = size_t(head->word >> 48) & 0xFF;
  if (c == 0 || c > heap_fast::kLargest / 16) [[unlikely]]
    return false;
  heap_fast::Entry entry = heap_fast::enter(r, flags);
  if (entry == heap_fast::Entry::kRefused) [[unlikely]]
    return false;
  r->handedOut -= c * 16;
  --r->liveCount;
  head->word = uint64_t(reinterpret_cast<uintptr_t>(r->freeLists[c])) | uint64_t(c) << 48 | heap_fast::kBlockFree;
  r->freeLists[c] = head;
  heap_fast::leave(r, entry);
  return true;
#endif
}

// HeapReAlloc of a live small block of the heap (head: from HeapBlockOf) for the cases the
// fast road serves: a size that fits the block's room (only the block itself changes), or
// a move into a recycled block of the fast road's classes. Null when the full call must do
// it (nothing changed then).
[[gnu::always_inline]] inline void *HeapReAllocFast(HHEAP heap, uint32_t flags, BlockHead *head, size_t n) {
#ifdef KV_WIN_HEAP_ASAN
  (void)heap, (void)flags, (void)head, (void)n;
  return nullptr;
#else
  auto *r = reinterpret_cast<heap_fast::Road *>(heap);
  size_t c = size_t(head->word >> 48) & 0xFF;
  size_t old = head->size;
  if (c == 0 || c > heap_fast::kLargest / 16 || r->maximumSize != 0 ||
      heap_fast::faultsArmed.load(std::memory_order_relaxed)) [[unlikely]]
    return nullptr;
  auto *bytes = reinterpret_cast<unsigned char *>(head + 1);
  if (n <= c * 16) {  // within the block's own room: nothing of the heap changes
    if (n > old && (flags & HEAP_ZERO_MEMORY) != 0) heap_fast::zero(bytes + old, n - old);
    head->size = uint32_t(n);
    return bytes;
  }
  if ((flags & HEAP_REALLOC_IN_PLACE_ONLY) != 0) return nullptr;
  auto *moved = static_cast<unsigned char *>(HeapAllocFast(heap, flags & ~HEAP_ZERO_MEMORY, n, head->client));
  if (moved == nullptr) return nullptr;
  __builtin_memcpy(moved, bytes, old);
  if ((flags & HEAP_ZERO_MEMORY) != 0) heap_fast::zero(moved + old, n - old);
  if (!HeapFreeFast(heap, flags, head)) HeapFreeLive(heap, flags, head);  // another thread took the heap over meanwhile
  return moved;
#endif
}

// Hooks for tests. The fault countdown is process-wide and counts the calls that need new
// memory: HeapCreate, HeapAlloc and every HeapReAlloc that grows a block.
namespace test {

// Makes the n-th such call from now fail (n = 1: the next one); with `persistent` every call
// after it fails too. n <= 0 switches failures off.
void HeapFailAfter(int n, bool persistent = false);

// Switches injected failures off.
void HeapFailReset();

// Number of calls failed by the countdown since the last HeapFailAfter or HeapFailReset.
int HeapFailuresInjected();

// Live blocks of a heap (0 for a bad heap).
size_t HeapLiveCount(HHEAP heap);

// The initial size the heap was created with (0 for a bad heap).
size_t HeapInitialSize(HHEAP heap);

// Heaps created and not yet destroyed in this process (for leak checks).
size_t LiveHeapCount();

// A reason when the heap's bookkeeping is inconsistent, else null.
const char *HeapValidate(HHEAP heap);

}  // namespace test
}  // namespace win
