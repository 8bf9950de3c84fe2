// Record arrays: growable arrays of fixed-size, 1-based records in one piece of storage.
// The storage keeps spare room (it grows by half again), so appending one record at a time
// costs amortised constant time and the handle changes only when the storage really moves.
// Deleting and shrinking never move the storage. Every call that can fail does all of its
// allocation before it changes anything, so a failed call leaves the array as it was.
#include "heap_object.h"

#include <algorithm>
#include <cstring>

using namespace kvheap32;

namespace {

constexpr uint32_t kMinimumRoom = 4;

bool validIndex(const RecordArray *a, int32_t index) { return index >= 1 && uint32_t(index) <= a->count; }

std::byte *recordAt(const RecordArray *a, uint32_t index) {
  return recordsOf(a) + size_t(index - 1) * a->recordSize;
}

uint32_t maxRecords(const RecordArray *a) { return uint32_t(kMaxArrayBytes / a->recordSize); }

// Room for a growing array: half as much again as it has, at least what it needs.
uint32_t roomFor(const RecordArray *a, uint32_t have, uint64_t need) {
  uint64_t room = std::max<uint64_t>({need, uint64_t(have) + have / 2, kMinimumRoom});
  return uint32_t(std::min<uint64_t>(room, maxRecords(a)));
}

// Makes room for `total` records; the storage may move (the handle with it). The lock
// counts grow first: they are a separate block, so when the storage then cannot grow the
// array is whole and merely has more lock room than it needs.
bool reserve(RecordArray *a, uint64_t total) {
  if (total > maxRecords(a)) return false;
  HeapObject *h = a->owner;
  if (a->lockCounts != nullptr && total > a->lockCapacity) {
    uint32_t room = roomFor(a, a->lockCapacity, total);
    void *grown = reallocate(h, storageFlags(h), a->lockCounts, size_t(room) * sizeof(uint16_t));
    if (grown == nullptr) return false;
    a->lockCounts = static_cast<uint16_t *>(grown);
    a->lockCapacity = room;
  }
  if (total > a->capacity) {
    uint32_t room = roomFor(a, a->capacity, total);
    auto *header = reinterpret_cast<ArrayHeader *>(a->storage);
    uint64_t tagged = header->tagged;
    header->tagged = 0;  // should the storage move, its old place must not resolve any more
    // The records beyond the count are never read before they are written: no zero-fill.
    uint32_t flags = storageFlags(h) & ~win::HEAP_ZERO_MEMORY;
    void *grown = reallocate(h, flags, a->storage, kHeaderSize + size_t(room) * a->recordSize);
    if (grown == nullptr) {
      header->tagged = tagged;
      return false;
    }
    bool moved = grown != a->storage;
    a->storage = static_cast<std::byte *>(grown);
    reinterpret_cast<ArrayHeader *>(a->storage)->tagged = tagged;
    a->capacity = room;
    if (moved) handlesDied();  // the old handle no longer resolves
  }
  return true;
}

// Where the bytes to insert come from. Bytes inside the array itself are remembered by their
// offset, because growing and opening the gap may move them.
struct Source {
  enum Kind { kZero, kBytes, kTemplate } kind = kZero;
  const std::byte *bytes = nullptr;  // outside the array
  bool inside = false;
  size_t offset = 0;  // from record 1, when inside
};

// Copies len bytes that lay at `from` (an offset from record 1) before a gap of `gap` bytes
// was opened at offset `at`: the part before the gap stayed, the rest moved up by `gap`.
void copyShifted(const std::byte *base, size_t from, size_t len, size_t at, size_t gap, std::byte *dest) {
  if (from < at) {
    size_t k = std::min(len, at - from);
    std::memcpy(dest, base + from, k);
    dest += k;
    from += k;
    len -= k;
  }
  if (len != 0) std::memcpy(dest, base + from + gap, len);
}

// Where len bytes at p lie against the array's storage: outside it, wholly inside its
// records, or overlapping the rest (header, spare room, past the last record), where nothing
// sound could be read. A source that begins where the room ends counts as the array's: that
// is where record 1 of an empty array would be, and the storage it belongs to is released
// when the array grows.
enum class Place { kOutside, kInside, kUnsound };
Place placeOf(const RecordArray *a, const void *p, size_t len) {
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  uintptr_t start = reinterpret_cast<uintptr_t>(a->storage);
  uintptr_t records = start + kHeaderSize;
  uintptr_t end = records + size_t(a->capacity) * a->recordSize;
  if (v + len <= start || v > end) return Place::kOutside;
  if (v < records || v + len > records + size_t(a->count) * a->recordSize) return Place::kUnsound;
  return Place::kInside;
}

// Classifies a caller's pointer against the array's storage. False when it is unsound.
bool locate(const RecordArray *a, const void *p, size_t len, Source::Kind kind, Source &source) {
  source.kind = kind;
  if (p == nullptr) {
    source.kind = Source::kZero;
    return true;
  }
  switch (placeOf(a, p, len)) {
    case Place::kOutside:
      source.bytes = static_cast<const std::byte *>(p);
      return true;
    case Place::kInside:
      source.inside = true;
      source.offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(recordsOf(a));
      return true;
    case Place::kUnsound:
      break;
  }
  return false;
}

// The shared procedure of insert, expand and copy: n > 0 records before index `at`
// (1..count+1). Returns the array's new handle, or 0 with nothing changed.
HMHandle insertRecords(RecordArray *a, uint32_t at, uint32_t n, const Source &source) {
  uint64_t total = uint64_t(a->count) + n;
  if (!reserve(a, total)) return 0;
  size_t size = a->recordSize;
  std::byte *base = recordsOf(a);
  size_t atOffset = size_t(at - 1) * size;
  size_t gap = size_t(n) * size;
  size_t tail = size_t(a->count - (at - 1)) * size;
  if (tail != 0) std::memmove(base + atOffset + gap, base + atOffset, tail);
  if (a->lockCounts != nullptr) {
    uint16_t *locks = a->lockCounts + (at - 1);
    std::memmove(locks + n, locks, size_t(a->count - (at - 1)) * sizeof(uint16_t));
    std::memset(locks, 0, size_t(n) * sizeof(uint16_t));
  }
  std::byte *dest = base + atOffset;
  switch (source.kind) {
    case Source::kZero:
      std::memset(dest, 0, gap);
      break;
    case Source::kBytes:
      if (source.inside) copyShifted(base, source.offset, gap, atOffset, gap, dest);
      else std::memcpy(dest, source.bytes, gap);
      break;
    case Source::kTemplate:
      if (source.inside) copyShifted(base, source.offset, size, atOffset, gap, dest);
      else std::memcpy(dest, source.bytes, size);
      for (size_t done = size; done < gap;) {  // double what is filled until the gap is full
        size_t k = std::min(done, gap - done);
        std::memcpy(dest + done, dest, k);
        done += k;
      }
      break;
  }
  a->count = uint32_t(total);
  addItems(a->owner, n, int64_t(gap));
  return handleOf(a);
}

// Index rule of the inserting calls: -1 and anything above count + 1 mean behind the last
// (negative values compare as large unsigned ones); 0 is refused.
bool insertPosition(const RecordArray *a, int32_t index, uint32_t &at) {
  if (index == 0) return false;
  uint32_t i = uint32_t(index);
  at = i > a->count + 1 ? a->count + 1 : i;
  return true;
}

// Removes n records from `index` on (both already valid); the storage does not move.
void deleteRecords(RecordArray *a, uint32_t index, uint32_t n) {
  HeapObject *h = a->owner;
  size_t size = a->recordSize;
  if (index == 1 && n == a->count) {
    if (a->lockCounts != nullptr) release(h, storageFlags(h), a->lockCounts);
    a->lockCounts = nullptr;
    a->lockCapacity = 0;
    a->lockTotal = 0;
  } else {
    // Each removed record gives up one lock, as an unlock of it would.
    if (a->lockCounts != nullptr) {
      uint16_t *locks = a->lockCounts + (index - 1);
      for (uint32_t i = 0; i < n; ++i) {
        if (locks[i] > 0) --locks[i];
        if (a->lockTotal > 0) --a->lockTotal;
      }
      std::memmove(locks, locks + n, size_t(a->count - (index - 1) - n) * sizeof(uint16_t));
    } else {
      a->lockTotal -= std::min(a->lockTotal, n);
    }
    std::byte *at = recordAt(a, index);
    std::memmove(at, at + size_t(n) * size, size_t(a->count - (index - 1) - n) * size);
  }
  a->count -= n;
  addItems(h, -int64_t(n), -int64_t(size_t(n) * size));
}

}  // namespace

KVHEAP32_API HMHandle Heap_RecordAlloc(HMHeap heap, uint32_t count, uint16_t recordSize, uint16_t blockSize) {
  HeapObject *h = resolveHeap(heap);
  if (h == nullptr || recordSize == 0) return 0;  // size 0 would leave no record to address
  uint64_t bytes = uint64_t(count) * recordSize;
  if (bytes > kMaxArrayBytes) return 0;
  // The array record is a record of the heap: always allocated with serialisation.
  auto *a = static_cast<RecordArray *>(allocate(h, win::HEAP_ZERO_MEMORY, sizeof(RecordArray)));
  if (a == nullptr) return 0;
  auto *storage = static_cast<std::byte *>(allocate(h, storageFlags(h), kHeaderSize + size_t(bytes)));
  if (storage == nullptr) {
    release(h, 0, a);
    return 0;
  }
  *reinterpret_cast<ArrayHeader *>(storage) = ArrayHeader{tag(kArrayTag, a), kStorageMagic};
  *a = RecordArray{kArrayMagic, h, storage, nullptr, count, count, 0, 0, recordSize, blockSize};
  addItems(h, count, int64_t(bytes));
  return handleOf(a);
}

KVHEAP32_API int32_t Heap_RecordFree(HMHeap heap, HMHandle array) {
  (void)heap;  // the array knows its heap
  RecordArray *a = resolveArray(array);
  if (a == nullptr) return 0;
  HeapObject *h = a->owner;
  addItems(h, -int64_t(a->count), -int64_t(uint64_t(a->count) * a->recordSize));
  reinterpret_cast<ArrayHeader *>(a->storage)->tagged = 0;
  int storageReleased = release(h, storageFlags(h), a->storage);
  if (a->lockCounts != nullptr) release(h, storageFlags(h), a->lockCounts);
  a->magic = 0;
  int recordReleased = release(h, 0, a);
  handlesDied();
  return storageReleased != 0 && recordReleased != 0 ? 1 : 0;
}

KVHEAP32_API int32_t Heap_RecordHandle(uintptr_t value) { return resolveArray(value) != nullptr ? 1 : 0; }

KVHEAP32_API uint32_t Heap_RecordCount(HMHandle array) {
  RecordArray *a = resolveArray(array);
  return a == nullptr ? 0 : a->count;
}

KVHEAP32_API uint16_t Heap_RecordSize(HMHandle array) {
  RecordArray *a = resolveArray(array);
  return a == nullptr ? 0 : a->recordSize;
}

KVHEAP32_API uint16_t Heap_RecordBlockSize(HMHandle array) {
  RecordArray *a = resolveArray(array);
  return a == nullptr ? 0 : a->blockSize;
}

KVHEAP32_API uint32_t Heap_RecordLockCount(HMHandle array) {
  RecordArray *a = resolveArray(array);
  return a == nullptr ? 0 : a->lockTotal;
}

KVHEAP32_API int32_t Heap_RecordGet(HMHandle array, int32_t index, void *dest) {
  RecordArray *a = resolveArray(array);
  if (a == nullptr || dest == nullptr || !validIndex(a, index)) return 0;
  std::memmove(dest, recordAt(a, uint32_t(index)), a->recordSize);
  return 1;
}

KVHEAP32_API int32_t Heap_RecordSet(HMHandle array, int32_t index, const void *src) {
  RecordArray *a = resolveArray(array);
  if (a == nullptr || src == nullptr || !validIndex(a, index)) return 0;
  std::memmove(recordAt(a, uint32_t(index)), src, a->recordSize);
  return 1;
}

KVHEAP32_API void *Heap_RecordGetAddress(HMHandle array, int32_t index) {
  RecordArray *a = resolveArray(array);
  if (a == nullptr || !validIndex(a, index)) return nullptr;
  return recordAt(a, uint32_t(index));
}

KVHEAP32_API int32_t Heap_RecordGetIndex(HMHandle array, const void *address) {
  RecordArray *a = resolveArray(array);
  if (a == nullptr) return 0;
  uintptr_t v = reinterpret_cast<uintptr_t>(address);
  uintptr_t first = reinterpret_cast<uintptr_t>(recordsOf(a));
  if (v < first || v - first >= uint64_t(a->count) * a->recordSize) return 0;
  return int32_t((v - first) / a->recordSize + 1);
}

KVHEAP32_API void *Heap_RecordLock(HMHandle array, int32_t index) {
  RecordArray *a = resolveArray(array);
  if (a == nullptr || !validIndex(a, index)) return nullptr;
  if (a->lockCounts == nullptr) {  // made on the first lock: most arrays are never locked
    HeapObject *h = a->owner;
    uint32_t room = std::max(a->capacity, a->count);
    void *locks = allocate(h, storageFlags(h), size_t(room) * sizeof(uint16_t));
    if (locks == nullptr) return nullptr;
    a->lockCounts = static_cast<uint16_t *>(locks);
    a->lockCapacity = room;
  }
  ++a->lockCounts[index - 1];  // a 16-bit count: wraps after 65535 locks
  ++a->lockTotal;
  return recordAt(a, uint32_t(index));
}

KVHEAP32_API int32_t Heap_RecordUnlock(HMHandle array, int32_t index) {
  RecordArray *a = resolveArray(array);
  if (a == nullptr || !validIndex(a, index)) return 0;
  if (a->lockCounts != nullptr && a->lockCounts[index - 1] > 0) --a->lockCounts[index - 1];
  if (a->lockTotal > 0) --a->lockTotal;
  return 1;
}

namespace {

// Whether Heap_RecordInsert's call is the common one: one record appended (index -1, or
// past the last) into spare room of an array that has no locks. Then nothing moves, so only a
// source in the array's spare room or header needs the general road (which refuses it).
[[gnu::always_inline]] inline bool appendsIntoRoom(const RecordArray *a, int32_t index, int32_t count, const void *src) {
  uint32_t n = a->count;
  return count == 1 && index != 0 && uint32_t(index) > n && n < a->capacity && a->lockCounts == nullptr &&
         (src == nullptr || placeOf(a, src, a->recordSize) != Place::kUnsound);
}

[[gnu::always_inline]] inline void appendOne(RecordArray *a, const void *src) {
  // The count is read once and written once: an append loop then waits on one store to
  // load forwarding per call, not on two.
  uint32_t n = a->count;
  size_t size = a->recordSize;
  std::byte *dest = recordsOf(a) + size_t(n) * size;
  if (src == nullptr) std::memset(dest, 0, size);
  else if (size == 4) std::memmove(dest, src, 4);  // a constant size: one load, one store
  else std::memmove(dest, src, size);
  a->count = n + 1;
  addItems(a->owner, 1, int64_t(size));
}

// Heap_RecordInsert but for its common case on the array this thread used last. It takes
// the export's own arguments, so that the export reaches it with a bare jump.
[[gnu::noinline]] HMHandle insertInGeneral(HMHeap, HMHandle array, int32_t index, int32_t count, const void *src) {
  RecordArray *a = resolveArray(array);
  if (a == nullptr || count < 0) return 0;
  if (appendsIntoRoom(a, index, count, src)) {
    appendOne(a, src);
    return array;
  }
  uint32_t at = 0;
  if (!insertPosition(a, index, at)) return 0;
  if (count == 0) return array;
  Source source;
  if (!locate(a, src, size_t(count) * a->recordSize, Source::kBytes, source)) return 0;
  return insertRecords(a, at, uint32_t(count), source);
}

}  // namespace

KVHEAP32_API HMHandle Heap_RecordInsert(HMHeap heap, HMHandle array, int32_t index, int32_t count, const void *src) {
  // An append loop comes here with the array it used last: no call at all then.
  RecordArray *a = rememberedArray(array);
  if (a != nullptr && appendsIntoRoom(a, index, count, src)) [[likely]] {
    appendOne(a, src);
    return array;
  }
  return insertInGeneral(heap, array, index, count, src);
}

KVHEAP32_API HMHandle Heap_RecordExpand(HMHeap heap, HMHandle array, int32_t index, int32_t count, const void *tmpl) {
  (void)heap;
  RecordArray *a = resolveArray(array);
  uint32_t at = 0;
  if (a == nullptr || count < 0 || !insertPosition(a, index, at)) return 0;
  if (count == 0) return array;
  Source source;
  if (!locate(a, tmpl, a->recordSize, Source::kTemplate, source)) return 0;
  return insertRecords(a, at, uint32_t(count), source);
}

KVHEAP32_API HMHandle Heap_RecordCopy(HMHeap heap, HMHandle source, int32_t first, int32_t count, HMHandle target,
                                      int32_t at) {
  (void)heap;
  if ((source & 1) == 0 || (target & 1) == 0) return 0;
  if (count == 0) return target;
  RecordArray *s = resolveArray(source);
  RecordArray *t = resolveArray(target);
  if (s == nullptr || t == nullptr || s->recordSize != t->recordSize || !validIndex(s, first)) return 0;
  uint32_t available = s->count - uint32_t(first - 1);
  uint32_t n = count < 0 || uint32_t(count) > available ? available : uint32_t(count);
  uint32_t position = 0;
  if (!insertPosition(t, at, position)) return 0;
  Source from;
  from.kind = Source::kBytes;
  size_t offset = size_t(first - 1) * s->recordSize;
  if (s == t) {  // the records the array holds now, wherever the insertion moves them
    from.inside = true;
    from.offset = offset;
  } else {
    from.bytes = recordsOf(s) + offset;
  }
  return insertRecords(t, position, n, from);
}

KVHEAP32_API int32_t Heap_RecordDelete(HMHandle array, int32_t index, int32_t count) {
  RecordArray *a = resolveArray(array);
  if (a == nullptr || !validIndex(a, index)) return 0;
  if (count == 0) return 1;
  uint32_t available = a->count - uint32_t(index - 1);
  uint32_t n = count < 0 || uint32_t(count) > available ? available : uint32_t(count);
  deleteRecords(a, uint32_t(index), n);
  return 1;
}

KVHEAP32_API HMHandle Heap_RecordResize(HMHeap heap, HMHandle array, int32_t newCount) {
  (void)heap;
  RecordArray *a = resolveArray(array);
  if (a == nullptr || newCount < 0) return 0;
  uint32_t n = uint32_t(newCount);
  if (n == a->count) return array;
  if (n < a->count) {
    deleteRecords(a, n + 1, a->count - n);
    return array;
  }
  if (!reserve(a, n)) return 0;
  uint32_t added = n - a->count;
  std::memset(recordsOf(a) + size_t(a->count) * a->recordSize, 0, size_t(added) * a->recordSize);
  if (a->lockCounts != nullptr) std::memset(a->lockCounts + a->count, 0, size_t(added) * sizeof(uint16_t));
  a->count = n;
  addItems(a->owner, added, int64_t(size_t(added) * a->recordSize));
  return handleOf(a);
}
