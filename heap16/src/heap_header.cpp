// The heap header and its segments: resolving a heap, adding segments (sized for the
// request and the local heap's own overhead), growing the segment table in place or into a
// new segment, and HEAP_ALLOC's search over the segments.
#include "heap_header.h"

#include <algorithm>

#include "library.h"

namespace kvheap {

using namespace w16;

uint32_t SegmentBytesFor(uint32_t size) {
  const uint32_t needed = kSegmentPrefix + kLocalHeapOverhead + kLocalBlockOverhead + (size + 7) / 8 * 8;
  return std::min<uint32_t>((needed + 4095) / 4096 * 4096, kMaxSegmentBytes);
}

HGLOBAL16 NewSegment(uint32_t bytes) {
  HGLOBAL16 seg = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (seg == 0) return 0;
  GlobalLock(seg);
  if (!LocalInit(seg, kSegmentPrefix, uint16_t(GlobalSize(seg) - 1))) {
    GlobalUnlock(seg);
    GlobalFree(seg);
    return 0;
  }
  return seg;
}

void ReleaseSegment(HGLOBAL16 seg) {
  LOCALENTRY e{};
  e.dwSize = sizeof e;
  for (bool more = LocalFirst(&e, seg); more; more = LocalNext(&e)) {
    while (LocalUnlock(seg, e.hHandle)) {
    }
  }
  while (GlobalUnlock(seg)) {
  }
  GlobalFree(seg);
}

void FreeBlock(BlockHandle block) {
  while (LocalUnlock(block.sel, block.local)) {
  }
  LocalFree(block.sel, block.local);
}

void HeapHeader::setSegment(uint16_t i, HGLOBAL16 seg) {
  Put16(at(entry(i)), seg);
  Put32(at(entry(i) + 2), MakeFar(seg, 0));
  Put16(at(entry(i) + 6), 0);
}

void HeapHeader::removeSegment(uint16_t i) {
  const uint16_t n = count();
  std::memmove(at(entry(i)), at(entry(i + 1)), size_t(n - i) * kEntryBytes);
  std::memset(at(entry(n)), 0, kEntryBytes);
  setCount(uint16_t(n - 1));
}

bool HeapHeader::holds(SEL sel) const {
  for (uint16_t i = 1; i <= count(); ++i)
    if (segment(i) == sel) return true;
  return false;
}

bool HeapHeader::growTable(uint16_t functionId) {
  const uint16_t oldCapacity = capacity();
  const uint32_t newBytes = kHeaderFixed + kEntryBytes * (uint32_t(oldCapacity) + kTableStep);
  const uint16_t location = Location(functionId, kGrowSegmentTable);
  if (newBytes > kMaxAllocation) {  // the table cannot outgrow one block
    PushNoMemory(location);
    return false;
  }
  const BlockHandle old = handle();
  if (LocalReAlloc(old.sel, old.local, uint16_t(newBytes), LMEM_MOVEABLE | LMEM_ZEROINIT) != 0) {
    // A locked block grows only in place: the header's address stays.
    setCapacity(uint16_t(oldCapacity + kTableStep));
    return true;
  }
  const HGLOBAL16 seg = NewSegment(SegmentBytesFor(newBytes));
  if (seg == 0) {
    PushNoMemory(location);
    return false;
  }
  const HLOCAL16 local = LocalAlloc(seg, LMEM_MOVEABLE | LMEM_ZEROINIT, uint16_t(newBytes));
  if (local == 0) {
    ReleaseSegment(seg);
    PushNoMemory(location);
    return false;
  }
  const BlockHandle fresh{seg, local};
  {
    LockedBlock target(fresh);
    std::memcpy(target.bytes(), lock_.bytes(), kHeaderFixed + size_t(kEntryBytes) * oldCapacity);
    lock_.adopt(fresh);
  }
  FreeBlock(old);  // whoever held it locked holds the new header now
  if (cell_) Put32(cell_, fresh.value());
  setCapacity(uint16_t(oldCapacity + kTableStep));
  const uint16_t n = uint16_t(count() + 1);
  setSegment(n, seg);
  setCount(n);
  GlobalUnlock(seg);
  return true;
}

bool HeapHeader::addSegment(uint32_t size, uint16_t functionId) {
  const HGLOBAL16 seg = NewSegment(SegmentBytesFor(size));
  if (seg == 0) {
    PushNoMemory(Location(functionId, kAddSegment));
    return false;
  }
  if (count() == capacity() && !growTable(functionId)) {
    ReleaseSegment(seg);
    return false;
  }
  const uint16_t n = uint16_t(count() + 1);
  setSegment(n, seg);
  setCount(n);
  setCurrent(n);
  GlobalUnlock(seg);
  return true;
}

BlockHandle AllocBlock(HMHeap heap, uint32_t size) {
  HeapRef ref;
  if (!ResolveHeap(heap, ref)) {
    PushHeaderLock(Location(kAlloc, 0));
    return {};
  }
  if (size > kMaxAllocation) {  // refused whole: no 16-bit truncation
    PushNoMemory(Location(kAlloc, 1));
    return {};
  }
  // The usual road: the current segment, when it is not the header's own. Nothing there can
  // move the header, so it is read without taking its lock; a block from that segment
  // leaves the current segment as it is.
  bool triedCurrent = false;
  {
    uint16_t headerSize = 0;
    auto *bytes = static_cast<std::byte *>(LocalPeekBytes(ref.header.sel, ref.header.local, &headerSize));
    if (bytes && headerSize >= kInitialHeaderBytes) {
      const uint16_t current = Get16(bytes + 2);
      const bool listed = current >= 1 && kHeaderFixed + uint32_t(kEntryBytes) * current <= headerSize;
      const SEL sel = listed ? Get16(bytes + kHeaderFixed + kEntryBytes * (current - 1)) : SEL(0);
      if (listed && sel != ref.header.sel) {
        if (const HLOCAL16 local = LocalAlloc(sel, LMEM_MOVEABLE | LMEM_ZEROINIT, uint16_t(size)))
          return {sel, local};
        triedCurrent = true;  // and not tried again below
      }
    }
  }
  HeapHeader header(ref.cell, ref.header);
  if (!header.locked()) {
    PushHeaderLock(Location(kAlloc, 0));
    return {};
  }
  auto tryIn = [&](uint16_t i) -> BlockHandle {
    const SEL sel = header.segment(i);
    const HLOCAL16 local = LocalAlloc(sel, LMEM_MOVEABLE | LMEM_ZEROINIT, uint16_t(size));
    if (local == 0) return {};
    header.setCurrent(i);
    return {sel, local};
  };
  const uint16_t current = header.current();
  for (uint16_t i = triedCurrent ? uint16_t(current - 1) : current; i >= 1; --i)
    if (BlockHandle b = tryIn(i)) return b;
  for (uint16_t i = header.count(); i > current; --i)
    if (BlockHandle b = tryIn(i)) return b;
  if (!header.addSegment(size, kAlloc)) return {};
  // The segment was made for this block; it is tried once.
  if (BlockHandle b = tryIn(header.current())) return b;
  PushNoMemory(Location(kAlloc, kAddSegment));
  return {};
}

}  // namespace kvheap
