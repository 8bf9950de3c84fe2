// Heaps: creation over segments sized for the initial size, destruction with every segment,
// compaction (chunks without record locks unpinned, empty segments given back, every local
// heap compacted, chunks pinned again), and the counts that walk the segments.
#include <KVHEAP.h>

#include <vector>

#include "array_header.h"
#include "heap_header.h"
#include "library.h"

using namespace kvheap;
using namespace w16;

namespace {

constexpr uint32_t kSegmentShare = 65000;  // of the initial size, per full segment
constexpr uint32_t kMaxSegments = (kMaxAllocation - kHeaderFixed) / kEntryBytes;

std::vector<HGLOBAL16> SegmentsOf(const HeapHeader &header) {
  std::vector<HGLOBAL16> out;
  for (uint16_t i = 1; i <= header.count(); ++i) out.push_back(header.segment(i));
  return out;
}

// Gives back every segment of a heap, from the last to the first, the header's last of all.
void ReleaseAll(const std::vector<HGLOBAL16> &segments, SEL headerSegment) {
  for (auto it = segments.rbegin(); it != segments.rend(); ++it)
    if (*it != headerSegment) ReleaseSegment(*it);
  ReleaseSegment(headerSegment);
}

void ReleaseHeap(BlockHandle header) {
  std::vector<HGLOBAL16> segments;
  {
    HeapHeader h(nullptr, header);
    if (!h.locked()) return;
    segments = SegmentsOf(h);
  }
  ReleaseAll(segments, header.sel);
}

// The first segment with the header in it, and the further segments; {} with nothing left
// (and the error pushed) when memory runs out.
BlockHandle MakeSegments(uint64_t segments, uint32_t remainder) {
  const uint32_t lastBytes = remainder == 0 ? kMaxSegmentBytes : (remainder + 4095) / 4096 * 4096;
  const HGLOBAL16 first = NewSegment(segments == 1 ? lastBytes : kMaxSegmentBytes);
  if (first == 0) {
    PushNoMemory(Location(kCreate, 0));
    return {};
  }
  const HLOCAL16 local = LocalAlloc(first, LMEM_MOVEABLE | LMEM_ZEROINIT, kInitialHeaderBytes);
  if (local == 0) {
    ReleaseSegment(first);
    PushNoMemory(Location(kCreate, 0));
    return {};
  }
  std::vector<HGLOBAL16> made;
  BlockHandle handle;
  bool complete = true;
  {
    HeapHeader header(nullptr, {first, local});
    header.setCapacity(kTableStep);
    header.setSegment(1, first);
    header.setCount(1);
    header.setCurrent(1);
    GlobalUnlock(first);
    for (uint64_t k = 2; k <= segments && complete; ++k)
      complete = header.addSegment(k < segments || remainder == 0 ? 0xFFFF : remainder, kCreate);
    made = SegmentsOf(header);
    handle = header.handle();
  }
  if (!complete) {
    ReleaseAll(made, handle.sel);
    return {};
  }
  return handle;
}

void FreeCell(std::byte *cell, HMHeap heap) {
  Put32(cell, 0);
  const SEL ds = library().dataSegment;
  FreeBlock({ds, LocalHandle(ds, OffsetOf(FARPTR(heap)))});
}

}  // namespace

KVHEAP_API HMHeap HEAP_CREATE(uint32_t initialSize) {
  try {
    const uint64_t total = uint64_t(initialSize) + kInitialHeaderBytes;
    const uint64_t segments = (total + kSegmentShare - 1) / kSegmentShare;
    const SEL ds = library().dataSegment;
    if (segments > kMaxSegments || ds == 0) {
      PushNoMemory(Location(kCreate, 0));
      return 0;
    }
    const BlockHandle header = MakeSegments(segments, uint32_t(total % kSegmentShare));
    if (!header) return 0;

    const HLOCAL16 cellLocal = LocalAlloc(ds, LMEM_MOVEABLE | LMEM_ZEROINIT, 4);
    const uint16_t cellOffset = cellLocal ? LocalLock(ds, cellLocal) : 0;
    if (cellOffset == 0) {
      if (cellLocal) LocalFree(ds, cellLocal);
      ReleaseHeap(header);
      PushNoMemory(Location(kCreate, 0));
      return 0;
    }
    const HMHeap heap = MakeFar(ds, cellOffset);
    auto *cell = static_cast<std::byte *>(FarToPtr(FARPTR(heap), 4));
    Put32(cell, header.value());

    const HMHandle list = HEAP_RECORDALLOC(heap, 0, 4, kMinPerChunk);
    if (list == 0) {
      ReleaseHeap(BlockHandle::From(Get32(cell)));  // the header may have moved meanwhile
      FreeCell(cell, heap);
      return 0;
    }
    HeapHeader h(cell, BlockHandle::From(Get32(cell)));
    h.setArrayList(uint32_t(list));
    return heap;
  } catch (...) {
    return 0;
  }
}

KVHEAP_API int32_t HEAP_DESTROY(HMHeap heap) {
  try {
    HeapRef ref;
    if (!ResolveHeap(heap, ref)) {
      PushNotAddressable(Location(kDestroy, 0));
      return 0;
    }
    uint32_t list;
    {
      HeapHeader h(ref.cell, ref.header);
      if (!h.locked()) {
        PushNotAddressable(Location(kDestroy, 0));
        return 0;
      }
      list = h.arrayList();
    }
    if (list != 0) DiscardArray(ArrayHeaderOf(list));
    ReleaseHeap(BlockHandle::From(Get32(ref.cell)));
    FreeCell(ref.cell, heap);
    return 1;
  } catch (...) {
    return 0;
  }
}

KVHEAP_API int32_t HEAP_COMPACT(HMHeap heap, uint16_t release) {
  try {
    HeapRef ref;
    if (!ResolveHeap(heap, ref)) {
      PushHeaderLock(Location(kCompact, 0));
      return 0;
    }
    HeapHeader h(ref.cell, ref.header);
    if (!h.locked()) {
      PushHeaderLock(Location(kCompact, 0));
      return 0;
    }
    // Chunks without record locks may move while the local heaps are compacted.
    struct Unpinned {
      uint32_t array;
      uint32_t chunk;
    };
    std::vector<Unpinned> unpinned;
    for (uint32_t array : ListedArrays(h.arrayList())) {
      LockedArray a(array);
      if (!a.locked()) continue;
      ArrayView v = a.view();
      for (uint32_t i = 0; i < v.chunks(); ++i) {
        const Descriptor d = v.descriptor(i);
        if (d.locks != 1) continue;
        BlockHandle chunk = BlockHandle::From(d.handle);
        LocalUnlock(chunk.sel, chunk.local);
        unpinned.push_back({array, i});
      }
    }
    if (release != 0) {
      for (uint16_t i = h.count(); i >= 1; --i) {
        LOCALINFO info{sizeof(LOCALINFO), 0};
        const HGLOBAL16 seg = h.segment(i);
        if (LocalInfo(&info, seg) && info.wcItems == 0) {
          ReleaseSegment(seg);
          h.removeSegment(i);
        }
      }
    }
    h.setCurrent(h.count());
    for (uint16_t i = 1; i <= h.count(); ++i) LocalCompact(h.segment(i), 0xFFFF);
    // Pinned again; array headers may have moved, so each is found again by its handle.
    for (const Unpinned &u : unpinned) {
      LockedArray a(u.array);
      ArrayView v = a.view();
      Descriptor d = v.descriptor(u.chunk);
      BlockHandle chunk = BlockHandle::From(d.handle);
      d.far = MakeFar(chunk.sel, LocalLock(chunk.sel, chunk.local));
      v.setDescriptor(u.chunk, d);
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

KVHEAP_API int32_t HEAP_GETCOUNT(HMHeap heap) {
  try {
    HeapRef ref;
    if (!ResolveHeap(heap, ref)) {
      PushHeaderLock(Location(kGetCount, 0));
      return 0;
    }
    HeapHeader h(ref.cell, ref.header);
    if (!h.locked()) {
      PushHeaderLock(Location(kGetCount, 0));
      return 0;
    }
    int64_t count = 0;
    for (uint16_t i = 1; i <= h.count(); ++i) {
      LOCALENTRY e{};
      e.dwSize = sizeof e;
      for (bool more = LocalFirst(&e, h.segment(i)); more; more = LocalNext(&e))
        if (e.wFlags & LF_MOVEABLE) ++count;
    }
    auto chunksOf = [](uint32_t array) -> int64_t {
      LockedArray a(array);
      return a.locked() ? a.view().chunks() : 0;
    };
    const uint32_t list = h.arrayList();
    if (list != 0) {
      count -= 1 + chunksOf(list);
      for (uint32_t array : ListedArrays(list)) count -= chunksOf(array);
    }
    if (count > 0) --count;  // the heap header
    return int32_t(count);
  } catch (...) {
    return 0;
  }
}

KVHEAP_API int32_t HEAP_GETSIZE(HMHeap heap) {
  HeapRef ref;
  if (!ResolveHeap(heap, ref)) {
    PushHeaderLock(Location(kGetSize, 0));
    return 0;
  }
  HeapHeader h(ref.cell, ref.header);
  if (!h.locked()) {
    PushHeaderLock(Location(kGetSize, 0));
    return 0;
  }
  uint64_t total = 0;
  for (uint16_t i = 1; i <= h.count(); ++i) total += GlobalSize(h.segment(i));
  return int32_t(total);
}
