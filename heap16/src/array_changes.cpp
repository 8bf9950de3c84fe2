// Changing record arrays: creation (entered in the heap's array list), release, insert,
// expand, copy (of what the source holds when the call begins), delete (refused where record
// locks are in the way) and resize. Sources that may lie inside the changed array are copied
// out before anything moves.
#include <KVHEAP.h>

#include <algorithm>
#include <array>
#include <vector>

#include "array_engine.h"
#include "array_list.h"
#include "heap_header.h"
#include "library.h"

using namespace kvheap;
using namespace w16;

namespace {

// Record bytes copied out of the caller's memory (or an array) before the array changes.
class Snapshot {
 public:
  Snapshot(const void *src, size_t bytes) {
    if (!src) return;
    if (bytes > small_.size()) {
      large_.assign(static_cast<const std::byte *>(src), static_cast<const std::byte *>(src) + bytes);
      data_ = large_.data();
    } else {
      std::memcpy(small_.data(), src, bytes);
      data_ = small_.data();
    }
  }
  explicit Snapshot(size_t bytes) : large_(bytes) { data_ = large_.data(); }
  std::byte *data() { return data_; }

 private:
  std::array<std::byte, 64> small_{};
  std::vector<std::byte> large_;
  std::byte *data_ = nullptr;
};

// Effective place of an insert: behind the last for -1 and anything above the count.
uint32_t InsertPlace(int32_t at, uint32_t count) {
  return at < 0 || uint32_t(at) > count ? count + 1 : uint32_t(at);
}

// Whether `bytes` at src, when src lies in one of the array's chunks, stay within that chunk's
// records: a source there that runs into free places or past the chunk would read what no
// record holds (records of the next chunk are elsewhere in memory).
bool SourceFits(const ArrayView &v, const void *src, size_t bytes) {
  // A chunk lies inside its segment: a source in no segment (the caller's own memory, the
  // usual case) is in no chunk, and one in a segment only in that segment's chunks.
  const w16::FARPTR far = w16::PtrToFar(src);
  if (far == 0) return true;
  const uintptr_t at = reinterpret_cast<uintptr_t>(src);
  const uint16_t size = v.recordSize();
  for (uint32_t i = 0; i < v.chunks(); ++i) {
    const Descriptor d = v.descriptor(i);
    if (w16::SelectorOf(d.far) != w16::SelectorOf(far)) continue;
    const uint32_t records = d.last + 1 - v.firstOf(i);
    const auto *base = static_cast<const std::byte *>(w16::FarToPtr(d.far, 0));
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    const uintptr_t end = start + uintptr_t(records + d.free) * size;
    if (base && at >= start && at < end) return at + bytes <= start + uintptr_t(records) * size;
  }
  return true;
}

// The insert procedure: room, then the fill.
HMHandle InsertFilled(HMHeap heap, HMHandle array, int32_t at, int32_t n, const void *src, bool repeat,
                      uint16_t functionId) {
  if (at == 0 || n < 0) return 0;
  uint32_t count;
  uint16_t size;
  {
    LockedArray a(array);
    if (!a.locked()) {
      PushHeaderLock(Location(functionId, 0));
      return 0;
    }
    if (n == 0) return array;
    count = a.view().count();
    size = a.view().recordSize();
    if (src && !SourceFits(a.view(), src, repeat ? size : size_t(size) * uint32_t(n))) return 0;
  }
  Snapshot fill(src, repeat ? size : size_t(size) * uint32_t(n));
  const uint32_t place = InsertPlace(at, count);
  HMHandle result = InsertRecords(heap, array, place, uint32_t(n), functionId);
  if (result == 0) return 0;
  if (src) {
    LockedArray a(result);
    WriteRecords(a.view(), place, uint32_t(n), fill.data(), repeat);
  }
  return result;
}

}  // namespace

KVHEAP_API HMHandle HEAP_RECORDALLOC(HMHeap heap, uint32_t count, uint16_t recordSize, uint16_t recordsPerChunk) {
  try {
    if (recordSize == 0 || recordSize > kMaxAllocation) {  // no chunk could hold a record
      PushNoMemory(Location(kRecordAlloc, 2));
      return 0;
    }
    const BlockHandle header = AllocBlock(heap, kArrayFixed + kDescriptorBytes * kInitialDescriptors);
    if (!header) {
      PushCallFailed(Location(kRecordAlloc, 0), kAlloc);
      return 0;
    }
    {
      LockedBlock lock(header);
      if (!lock.bytes()) {
        FreeBlock(header);
        PushHeaderLock(Location(kRecordAlloc, 1));
        return 0;
      }
      ArrayView v(lock.bytes());
      v.setCapacity(kInitialDescriptors);
      v.setRecordSize(recordSize);
      v.setPerChunk(std::max(recordsPerChunk, kMinPerChunk));
    }
    HMHandle array = header.value() | 1;
    const uint32_t list = ListOf(heap);
    if (list != 0) {
      const uint32_t entry = uint32_t(array);
      const HMHandle newList = HEAP_RECORDINSERT(heap, list, -1, 1, &entry);
      if (newList == 0) {
        FreeBlock(header);
        PushCallFailed(Location(kRecordAlloc, 1), kRecordInsert);
        return 0;
      }
      if (newList != list) SetListOf(heap, uint32_t(newList));
    }
    if (count > 0) {
      const HMHandle grown = GrowRecords(heap, array, count, kRecordAlloc);
      if (grown == 0) {
        ListRemove(heap, uint32_t(array));
        FreeBlock(header);
        return 0;
      }
      array = grown;
    }
    return array;
  } catch (...) {
    return 0;
  }
}

KVHEAP_API int32_t HEAP_RECORDFREE(HMHeap heap, HMHandle array) {
  try {
    const BlockHandle header = ArrayHeaderOf(array);
    HeapRef ref;
    if (!LockedArray(array).locked() || !ResolveHeap(heap, ref)) {
      PushHeaderLock(Location(kRecordFree, 1));
      return 0;
    }
    DiscardArray(header);
    ListRemove(heap, uint32_t(array));
    return 1;
  } catch (...) {
    return 0;
  }
}

KVHEAP_API HMHandle HEAP_RECORDINSERT(HMHeap heap, HMHandle array, int32_t index, int32_t count, const void *src) {
  try {
    return InsertFilled(heap, array, index, count, src, false, kRecordInsert);
  } catch (...) {
    return 0;
  }
}

KVHEAP_API HMHandle HEAP_RECORDEXPAND(HMHeap heap, HMHandle array, int32_t index, int32_t count, const void *tmpl) {
  try {
    return InsertFilled(heap, array, index, count, tmpl, true, kRecordExpand);
  } catch (...) {
    return 0;
  }
}

KVHEAP_API HMHandle HEAP_RECORDCOPY(HMHeap heap, HMHandle source, int32_t first, int32_t count, HMHandle target,
                                    int32_t at) {
  try {
    if ((source & 1) == 0 || (target & 1) == 0) return 0;
    if (count == 0) return target;
    uint32_t n;
    uint32_t place;
    std::vector<std::byte> records;
    {
      LockedArray from(source);
      if (!from.locked()) {
        PushHeaderLock(Location(kRecordCopy, 0));
        return 0;
      }
      LockedArray to(target);
      if (!to.locked()) {
        PushHeaderLock(Location(kRecordCopy, 1));
        return 0;
      }
      ArrayView s = from.view();
      if (s.recordSize() != to.view().recordSize()) return 0;
      if (first < 1 || uint32_t(first) > s.count()) return 0;
      n = s.count() - uint32_t(first) + 1;
      if (count > 0 && uint32_t(count) < n) n = uint32_t(count);
      // What the source holds now, also when it is the target.
      records.resize(size_t(n) * s.recordSize());
      ReadRecords(s, uint32_t(first), n, records.data());
      if (at == 0) return 0;  // as every insert: index 0 is no place
      place = InsertPlace(at, to.view().count());
    }
    HMHandle result = InsertRecords(heap, target, place, n, kRecordCopy);
    if (result == 0) return 0;
    LockedArray to(result);
    if (!to.locked()) {
      PushHeaderLock(Location(kRecordCopy, 2));
      return 0;
    }
    WriteRecords(to.view(), place, n, records.data(), false);
    return result;
  } catch (...) {
    return 0;
  }
}

KVHEAP_API int32_t HEAP_RECORDDELETE(HMHandle array, int32_t index, int32_t count) {
  try {
    LockedArray a(array);
    if (!a.locked()) {
      PushHeaderLock(Location(kRecordDelete, 0));
      return 0;
    }
    ArrayView v = a.view();
    const uint32_t total = v.count();
    if (index < 1 || uint32_t(index) > total) return 0;
    if (count == 0) return 1;
    const uint32_t from = uint32_t(index);
    uint32_t n = total - from + 1;
    if (count > 0 && uint32_t(count) < n) n = uint32_t(count);
    const uint32_t to = from + n - 1;
    if (from == 1 && n == total) {
      for (uint32_t i = 0; i < v.chunks(); ++i) {
        FreeBlock(BlockHandle::From(v.descriptor(i).handle));
        v.setDescriptor(i, Descriptor{});
      }
      v.setChunks(0);
      v.setCount(0);
      return 1;
    }
    const uint32_t c1 = uint32_t(v.chunkOf(from)), c2 = uint32_t(v.chunkOf(to));
    for (uint32_t c = c1; c <= c2; ++c) {
      if (v.descriptor(c).locks != 1) {
        PushChunkLocked(Location(kRecordDelete, c == c1 ? 1 : 2));
        return 0;
      }
    }
    const uint16_t size = v.recordSize();
    std::vector<Descriptor> kept;
    uint32_t removedBefore = 0;  // records removed from the chunks before the current one
    const uint32_t chunks = v.chunks();
    for (uint32_t c = 0; c < chunks; ++c) {
      Descriptor d = v.descriptor(c);
      const uint32_t first = v.firstOf(c);
      if (c < c1 || c > c2) {
        d.last -= removedBefore;
        kept.push_back(d);
        continue;
      }
      const uint32_t lo = std::max(first, from), hi = std::min(d.last, to);
      const uint32_t gone = hi - lo + 1;
      const uint32_t records = d.last - first + 1;
      if (gone == records && chunks > 1) {
        FreeBlock(BlockHandle::From(d.handle));
      } else {
        std::byte *base = static_cast<std::byte *>(FarToPtr(d.far, (records + d.free) * size));
        std::memmove(base + size_t(lo - first) * size, base + size_t(hi - first + 1) * size,
                     size_t(d.last - hi) * size);
        d.free = uint16_t(d.free + gone);
        d.last -= removedBefore + gone;
        kept.push_back(d);
      }
      removedBefore += gone;
    }
    for (uint32_t i = 0; i < chunks; ++i) v.setDescriptor(i, i < kept.size() ? kept[i] : Descriptor{});
    v.setChunks(uint16_t(kept.size()));
    v.setCount(total - n);
    return 1;
  } catch (...) {
    return 0;
  }
}

KVHEAP_API HMHandle HEAP_RECORDRESIZE(HMHeap heap, HMHandle array, int32_t newCount) {
  try {
    uint32_t count;
    {
      LockedArray a(array);
      if (!a.locked()) {
        PushHeaderLock(Location(kRecordResize, 0));
        return 0;
      }
      if (newCount < 0) return 0;
      count = a.view().count();
      if (uint32_t(newCount) < count) {
        ShrinkRecords(a.view(), uint32_t(newCount));
        return array;
      }
    }
    if (uint32_t(newCount) == count) return array;
    return GrowRecords(heap, array, uint32_t(newCount) - count, kRecordResize);
  } catch (...) {
    return 0;
  }
}
