// Local heaps: blocks inside one segment, named by even handles, each with its lock count.
// Free space is a sorted list of gaps; a block takes its overhead and data from the first gap
// that fits (from the low offsets, so that layouts are the same from run to run).
#include <algorithm>
#include <cstring>

#include "state.h"
#include "win16/test_hooks.h"

namespace w16::detail {

namespace {

// Block records and gaps are kept outside the segment's bytes. The live blocks, each counted from
// its overhead, and the gaps must together cover first to limit with no hole or overlap, so code
// that moves a block's edge has to change the gap list to match.
constexpr uint32_t kOverhead = kLocalBlockOverhead;
// Entry i has handle 2 * (i + 1), so the last one, 0x7FFE, gets 0xFFFE; one more would need
// 0x10000, which does not fit in 16 bits.
constexpr size_t kMaxBlocks = 0x7FFF;  // handles up to 0xFFFE
constexpr size_t kLateReuse = 16;      // freed handles wait behind this many others

// Null both for a selector that names no segment and for a segment without a heap. segOut is
// written only on success, so callers test the heap before they use the segment.
[[gnu::always_inline]] inline LocalHeap *HeapOf(SEL sel, Segment **segOut = nullptr) {
  Segment *seg = FindSegment(sel);
  if (!seg || !seg->heap) return nullptr;
  if (segOut) *segOut = seg;
  return &*seg->heap;
}

// The index of the gap that starts at or before `offset`, or -1.
ptrdiff_t GapAtOrBefore(const LocalHeap &heap, uint32_t offset) {
  // upper_bound finds the first gap past the offset, and one step back is the answer: with gaps at
  // 100 and 200, offset 150 gives 0, 200 gives 1 and 50 gives -1.
  auto it = std::upper_bound(heap.gaps.begin(), heap.gaps.end(), offset,
                             [](uint32_t o, const Gap &g) { return o < g.offset; });
  return it - heap.gaps.begin() - 1;
}

// Takes [offset, offset + len) out of the gap that holds it; false when no gap holds it all.
bool TakeRange(LocalHeap &heap, uint32_t offset, uint32_t len) {
  const ptrdiff_t i = GapAtOrBefore(heap, offset);
  if (i < 0) return false;
  Gap g = heap.gaps[size_t(i)];
  if (offset + len > g.offset + g.size) return false;
  const Gap left{g.offset, offset - g.offset};
  const Gap right{offset + len, g.offset + g.size - (offset + len)};
  auto at = heap.gaps.begin() + i;
  // Taking 20 bytes at 110 from the gap {100, 40} leaves {100, 10} and {130, 10}. Only this case
  // adds an entry and so may allocate.
  if (left.size && right.size) {
    *at = left;
    heap.gaps.insert(at + 1, right);
  } else if (left.size) {
    *at = left;
  } else if (right.size) {
    *at = right;
  } else {
    // An exact take; an entry of size 0 would break the gap list's rules.
    heap.gaps.erase(at);
  }
  return true;
}

// Gives [offset, offset + len) back, joined with the gaps it touches.
void ReleaseRange(LocalHeap &heap, uint32_t offset, uint32_t len) {
  // A resize that keeps the rounded size comes here with 0, which must not leave an empty gap in
  // the list.
  if (len == 0) return;
  ptrdiff_t i = GapAtOrBefore(heap, offset);
  const bool joinsBefore = i >= 0 && heap.gaps[size_t(i)].offset + heap.gaps[size_t(i)].size == offset;
  const size_t next = size_t(i + 1);
  const bool joinsAfter = next < heap.gaps.size() && heap.gaps[next].offset == offset + len;
  // The range fills the hole between two gaps: {100, 20} and {140, 10} with [120, 140) released
  // become {100, 50}. Left apart, they would hide space from FirstFit, which looks at one gap at a
  // time.
  if (joinsBefore && joinsAfter) {
    heap.gaps[size_t(i)].size += len + heap.gaps[next].size;
    heap.gaps.erase(heap.gaps.begin() + ptrdiff_t(next));
  } else if (joinsBefore) {
    heap.gaps[size_t(i)].size += len;
  } else if (joinsAfter) {
    heap.gaps[next].offset = offset;
    heap.gaps[next].size += len;
  } else {
    // The one case that can allocate; if it throws, the list is still as it was.
    heap.gaps.insert(heap.gaps.begin() + ptrdiff_t(next), Gap{offset, len});
  }
}

// `need` must already include the block's overhead.
ptrdiff_t FirstFit(const LocalHeap &heap, uint32_t need) {
  for (size_t i = 0; i < heap.gaps.size(); ++i)
    if (heap.gaps[i].size >= need) return ptrdiff_t(i);
  return -1;
}

// A free handle-table entry: a late reuse of a freed one, else a new one; 0 when full.
HLOCAL16 NewHandle(LocalHeap &heap) {
  // With 16 freed handles waiting the table still grows; with 17 the oldest is taken. Until its
  // reuse a stale handle finds a dead entry and is refused. A table at its maximum takes whatever
  // is waiting.
  if (!heap.freeHandles.empty() && (heap.freeHandles.size() > kLateReuse || heap.blocks.size() >= kMaxBlocks)) {
    uint16_t index = heap.freeHandles.front();
    heap.freeHandles.pop_front();
    return HLOCAL16(2 * (index + 1));
  }
  if (heap.blocks.size() >= kMaxBlocks) return 0;
  heap.blocks.emplace_back();
  // Read after the entry is added, so the first one gets handle 2. The entry stays dead until the
  // caller fills it in.
  return HLOCAL16(2 * heap.blocks.size());
}

std::vector<HLOCAL16> LiveInOffsetOrder(const LocalHeap &heap) {
  std::vector<HLOCAL16> order;
  order.reserve(heap.live);
  for (size_t i = 0; i < heap.blocks.size(); ++i)
    if (heap.blocks[i].live) order.push_back(HLOCAL16(2 * (i + 1)));
  // Handles say nothing about position, since entries are reused and blocks move, so the order has
  // to come from the offsets.
  std::sort(order.begin(), order.end(), [&](HLOCAL16 a, HLOCAL16 b) {
    return heap.blocks[a / 2 - 1].offset < heap.blocks[b / 2 - 1].offset;
  });
  return order;
}

uint16_t LargestFit(const LocalHeap &heap) {
  uint32_t best = 0;
  // The sizes are unsigned: without the test, a gap smaller than the overhead would wrap to a huge
  // value.
  for (const Gap &g : heap.gaps) best = std::max(best, g.size > kOverhead ? g.size - kOverhead : 0);
  return uint16_t(std::min<uint32_t>(best, 0xFFFF));
}

// Slides every unlocked block down as far as the blocks before it allow.
void Compact(LocalHeap &heap, Segment &seg) {
  // Example, counting overhead as part of each block: with first at 0x20, an unlocked block at
  // 0x40-0x50 slides to 0x20, a locked one at 0x60-0x70 stays and leaves the gap 0x30-0x60, and an
  // unlocked one at 0x80-0x90 slides to 0x70. The last gap then starts at 0x80.
  std::vector<HLOCAL16> order = LiveInOffsetOrder(heap);
  std::vector<Gap> gaps;
  // There is at most one gap before each block and one after the last, so the push_backs below
  // never reallocate.
  gaps.reserve(order.size() + 1);  // everything that can fail comes before the first move
  std::byte *base = seg.bytes.get();
  uint32_t cursor = heap.first;
  for (HLOCAL16 h : order) {
    LocalBlock &b = heap.blocks[h / 2 - 1];
    const uint32_t start = b.offset - kOverhead;
    if (b.locks == 0 && start > cursor) {
      // Source and target may overlap, hence memmove. Going up in offset order means the target
      // holds no data that is still to be moved. The overhead bytes are not copied.
      std::memmove(base + cursor + kOverhead, base + b.offset, b.size);
      b.offset = uint16_t(cursor + kOverhead);
    } else if (start > cursor) {
      gaps.push_back(Gap{cursor, start - cursor});
    }
    cursor = b.offset + uint32_t(b.size);
  }
  if (cursor < heap.limit) gaps.push_back(Gap{cursor, heap.limit - cursor});
  heap.gaps.swap(gaps);
}

}  // namespace

}  // namespace w16::detail

namespace w16 {

using namespace detail;

bool LocalInit(SEL sel, uint16_t start, uint16_t end) {
  Segment *seg = FindSegment(sel);
  // `end` is the last offset of the range, not one past it, so it must be below the size. A second
  // call for the same segment fails and leaves the existing heap alone.
  if (!seg || seg->heap || start >= end || end >= seg->size) return false;
  const uint32_t first = RoundUp(uint32_t(start) + kLocalHeapOverhead, kLocalGranule);
  // Widened before the addition, so that an end of 0xFFFF gives 0x10000 and not 0.
  const uint32_t limit = (uint32_t(end) + 1) / kLocalGranule * kLocalGranule;
  if (first + kLocalBlockOverhead > limit) return false;
  try {
    // Built aside and moved in last: if the first gap cannot be stored, the segment still has no
    // heap and LocalInit can be tried again.
    LocalHeap heap;
    heap.first = first;
    heap.limit = limit;
    heap.gaps.push_back(Gap{first, limit - first});
    seg->heap = std::move(heap);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

// A request for 0 bytes succeeds with a live block of size 0. Of the flags only LMEM_ZEROINIT has
// an effect.
HLOCAL16 LocalAlloc(SEL sel, uint16_t flags, uint16_t bytes) {
  Segment *seg = nullptr;
  LocalHeap *heap = HeapOf(sel, &seg);
  // The heap is tested first, so a call with a bad selector does not use up a failure countdown.
  if (!heap || InjectFailure(state().localAlloc)) return 0;
  try {
    // Stress mode moves unlocked blocks at each allocation, which exposes callers that keep an
    // address without a lock.
    if (state().stress) Compact(*heap, *seg);
    const uint32_t size = RoundUp(bytes, kLocalGranule);
    const ptrdiff_t fit = FirstFit(*heap, kLocalBlockOverhead + size);
    if (fit < 0) return 0;
    Gap &gap = heap->gaps[size_t(fit)];
    const uint32_t start = gap.offset;
    // Taken before the gap is cut: if the table is full or memory runs out, the gap list is
    // unchanged.
    const HLOCAL16 h = NewHandle(*heap);
    if (h == 0) return 0;
    if (gap.size == kLocalBlockOverhead + size) {
      heap->gaps.erase(heap->gaps.begin() + fit);
    } else {  // from the gap's low end
      gap.offset += kLocalBlockOverhead + size;
      gap.size -= kLocalBlockOverhead + size;
    }
    // Looked up only now, because NewHandle may have grown the table and moved its entries.
    LocalBlock &b = heap->blocks[h / 2 - 1];
    b = LocalBlock{uint16_t(start + kLocalBlockOverhead), uint16_t(size), 0, true};
    ++heap->live;
    // Clears the rounded size, so the bytes past the request are zero too.
    if (flags & LMEM_ZEROINIT) std::memset(seg->bytes.get() + b.offset, 0, size);
    return h;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

// The result is an offset in the segment, or 0 on failure. It stays good while the lock is held,
// since neither Compact nor LocalReAlloc moves a locked block. At 0xFF a further lock is refused,
// as the 8-bit count would wrap to 0 and the block would count as unlocked.
uint16_t LocalLock(SEL sel, HLOCAL16 h) {
  LocalHeap *heap = HeapOf(sel);
  LocalBlock *b = heap ? FindBlock(*heap, h) : nullptr;
  if (!b || b->locks == 0xFF) return 0;
  ++b->locks;
  return b->offset;
}

// Takes a lock that the caller must give back with LocalUnlock. On failure *size is not written.
void *LocalLockBytes(SEL sel, HLOCAL16 h, uint16_t *size) {
  Segment *seg = nullptr;
  LocalHeap *heap = HeapOf(sel, &seg);
  LocalBlock *b = heap ? FindBlock(*heap, h) : nullptr;
  if (!b || b->locks == 0xFF) return nullptr;
  ++b->locks;
  *size = b->size;
  return seg->bytes.get() + b->offset;  // a block lies inside its segment
}

// Like LocalLockBytes but without taking a lock, so the address is good only until a call that can
// move or free the block. It also fails at 0xFF locks, just where LocalLockBytes would.
void *LocalPeekBytes(SEL sel, HLOCAL16 h, uint16_t *size) {
  Segment *seg = nullptr;
  LocalHeap *heap = HeapOf(sel, &seg);
  LocalBlock *b = heap ? FindBlock(*heap, h) : nullptr;
  if (!b || b->locks == 0xFF) return nullptr;
  *size = b->size;
  return seg->bytes.get() + b->offset;
}

// Returns 1 while locks remain. From a count of 2, two calls give 1 and then 0; a third also gives
// 0 and leaves the count at 0. A bad handle gives 0 as well.
int LocalUnlock(SEL sel, HLOCAL16 h) {
  LocalHeap *heap = HeapOf(sel);
  LocalBlock *b = heap ? FindBlock(*heap, h) : nullptr;
  if (!b || b->locks == 0) return 0;
  return --b->locks != 0;
}

uint16_t LocalFlags(SEL sel, HLOCAL16 h) {
  LocalHeap *heap = HeapOf(sel);
  LocalBlock *b = heap ? FindBlock(*heap, h) : nullptr;
  return b ? b->locks : LMEM_INVALID_HANDLE;
}

// Returns 0 on success and the handle itself when the block is locked or not live. Handle 0
// therefore also gives 0.
HLOCAL16 LocalFree(SEL sel, HLOCAL16 h) {
  Segment *seg = nullptr;
  LocalHeap *heap = HeapOf(sel, &seg);
  LocalBlock *b = heap ? FindBlock(*heap, h) : nullptr;
  if (!b || b->locks != 0) return h;
  try {
    // Queued first because it can fail: the block is then still live and untouched, and the caller
    // keeps its handle.
    heap->freeHandles.push_back(uint16_t(h / 2 - 1));
  } catch (const std::bad_alloc &) {
    return h;
  }
  // The offset and size are needed here and for the release, so the entry is cleared only after
  // both.
  if (state().poison) std::memset(seg->bytes.get() + b->offset, 0xDD, b->size);
  ReleaseRange(*heap, b->offset - kLocalBlockOverhead, kLocalBlockOverhead + uint32_t(b->size));
  *b = LocalBlock{};
  --heap->live;
  return 0;
}

// Tries three ways in turn: shrink in place, grow into the gap just behind the block, move
// elsewhere. The handle stays the same in each, and a result of 0 leaves the block as it was. A
// size of 0 is refused, not treated as a free.
HLOCAL16 LocalReAlloc(SEL sel, HLOCAL16 h, uint16_t bytes, uint16_t flags) {
  Segment *seg = nullptr;
  LocalHeap *heap = HeapOf(sel, &seg);
  LocalBlock *b = heap ? FindBlock(*heap, h) : nullptr;
  if (!b || bytes == 0 || InjectFailure(state().localReAlloc)) return 0;
  std::byte *base = seg->bytes.get();
  const uint32_t size = RoundUp(bytes, kLocalGranule);
  try {
    if (size <= b->size) {
      ReleaseRange(*heap, b->offset + size, b->size - size);
      b->size = uint16_t(size);
      return h;
    }
    // A gap holding the block's end must begin exactly there, so this succeeds only if the space
    // right behind the block is free and large enough. The block does not move, so it may be
    // locked.
    if (TakeRange(*heap, b->offset + uint32_t(b->size), size - b->size)) {
      // Only the added bytes are cleared, which is why this runs before the size changes.
      if (flags & LMEM_ZEROINIT) std::memset(base + b->offset + b->size, 0, size - b->size);
      b->size = uint16_t(size);
      return h;
    }
    if (b->locks != 0) return 0;
    const uint32_t oldStart = b->offset - kLocalBlockOverhead;
    const uint32_t oldLen = kLocalBlockOverhead + uint32_t(b->size);
    // Released before the search, so that the new place may use the old range together with the
    // gaps next to it. This changes only the list; the data is still in place.
    ReleaseRange(*heap, oldStart, oldLen);
    const ptrdiff_t fit = FirstFit(*heap, kLocalBlockOverhead + size);
    if (fit < 0) {
      // Restores the list exactly. It splits a gap only if the release has just merged two, and
      // that left room in the vector, so it does not allocate.
      TakeRange(*heap, oldStart, oldLen);
      return 0;
    }
    const uint32_t start = heap->gaps[size_t(fit)].offset;
    TakeRange(*heap, start, kLocalBlockOverhead + size);
    const uint32_t offset = start + kLocalBlockOverhead;
    // The new place may overlap the old one. The clearing below has to wait until after this copy,
    // as it could otherwise wipe data not yet moved.
    std::memmove(base + offset, base + b->offset, b->size);
    // Poisons the old data only if the two ranges are apart. Moving from 0x100-0x120 to 0xF0-0x130
    // skips it, as 0xDD would land on the moved data; moving to 0x200-0x240 does it.
    if (state().poison && (offset + size <= oldStart || oldStart + oldLen <= start))
      std::memset(base + b->offset, 0xDD, b->size);
    if (flags & LMEM_ZEROINIT) std::memset(base + offset + b->size, 0, size - b->size);
    b->offset = uint16_t(offset);
    b->size = uint16_t(size);
    return h;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

// The rounded size, which may exceed the request. A bad handle and an empty block both give 0.
uint16_t LocalSize(SEL sel, HLOCAL16 h) {
  LocalHeap *heap = HeapOf(sel);
  LocalBlock *b = heap ? FindBlock(*heap, h) : nullptr;
  return b ? b->size : 0;
}

// Matches only the exact start of a block's data; an offset inside a block gives 0.
HLOCAL16 LocalHandle(SEL sel, uint16_t offset) {
  LocalHeap *heap = HeapOf(sel);
  if (!heap) return 0;
  for (size_t i = 0; i < heap->blocks.size(); ++i)
    if (heap->blocks[i].live && heap->blocks[i].offset == offset) return HLOCAL16(2 * (i + 1));
  return 0;
}

uint16_t LocalCompact(SEL sel, uint16_t) {
  Segment *seg = nullptr;
  LocalHeap *heap = HeapOf(sel, &seg);
  if (!heap) return 0;
  try {
    // If memory runs out, nothing has moved, and the result below describes the heap as it stands.
    Compact(*heap, *seg);
  } catch (const std::bad_alloc &) {
  }
  return LargestFit(*heap);
}

// ---- tool help ---------------------------------------------------------------------------

bool LocalInfo(LOCALINFO *info, HGLOBAL16 segment) {
  LocalHeap *heap = HeapOf(segment);
  if (!info || info->dwSize != sizeof(LOCALINFO) || !heap) return false;
  info->wcItems = uint16_t(heap->live);
  return true;
}

// wNext is the next index in the heap's snapshot. Blocks allocated since LocalFirst are not
// listed, unless they reuse a handle that is in it.
bool LocalNext(LOCALENTRY *entry) {
  if (!entry || entry->dwSize != sizeof(LOCALENTRY)) return false;
  LocalHeap *heap = HeapOf(entry->hHeap);
  if (!heap) return false;
  for (size_t i = entry->wNext; i < heap->walk.size(); ++i) {
    const LocalBlock *b = FindBlock(*heap, heap->walk[i]);
    if (!b) continue;  // freed since the walk began
    entry->hHandle = heap->walk[i];
    entry->wAddress = b->offset;
    entry->wSize = b->size;
    entry->wFlags = LF_MOVEABLE;
    entry->wcLock = b->locks;
    entry->wType = 0;
    entry->wHeapType = 0;
    entry->wNext = uint16_t(i + 1);
    return true;
  }
  return false;
}

bool LocalFirst(LOCALENTRY *entry, HGLOBAL16 segment) {
  if (!entry || entry->dwSize != sizeof(LOCALENTRY)) return false;
  LocalHeap *heap = HeapOf(segment);
  if (!heap) return false;
  try {
    // Each heap has one snapshot, so a new LocalFirst replaces the one that a walk already under
    // way is reading.
    heap->walk = LiveInOffsetOrder(*heap);
  } catch (const std::bad_alloc &) {
    return false;
  }
  entry->hHeap = segment;
  entry->wNext = 0;
  return LocalNext(entry);
}

}  // namespace w16

namespace w16::test {

using namespace detail;

size_t LiveLocalBlocks(SEL sel) {
  Segment *seg = FindSegment(sel);
  return seg && seg->heap ? seg->heap->live : 0;
}

size_t LocalLockTotal(SEL sel) {
  Segment *seg = FindSegment(sel);
  if (!seg || !seg->heap) return 0;
  size_t total = 0;
  for (const LocalBlock &b : seg->heap->blocks)
    if (b.live) total += b.locks;
  return total;
}

// Returns null when all the rules hold, else a text for the first one found broken.
const char *CheckInvariants() {
  State &s = state();
  size_t segments = 0;
  uint64_t bytes = 0;
  for (size_t slot = 1; slot < kSlots; ++slot) {
    Segment *seg = s.slots[slot].get();
    if (!seg) continue;
    ++segments;
    bytes += seg->size;
    if (seg->size == 0 || seg->size > kMaxSegmentBytes || seg->size % 16) return "segment size out of range";
    if (!seg->heap) continue;
    LocalHeap &heap = *seg->heap;
    if (heap.limit > seg->size || heap.first >= heap.limit) return "local heap outside its segment";
    std::vector<Gap> pieces;  // blocks (with their overhead) and gaps, to check the tiling
    size_t live = 0;
    for (const LocalBlock &b : heap.blocks) {
      if (!b.live) continue;
      ++live;
      if (b.offset % kLocalGranule || b.size % kLocalGranule) return "block off the granule";
      pieces.push_back(Gap{uint32_t(b.offset) - kLocalBlockOverhead, kLocalBlockOverhead + uint32_t(b.size)});
    }
    if (live != heap.live) return "live block count wrong";
    for (size_t i = 0; i < heap.gaps.size(); ++i) {
      const Gap &g = heap.gaps[i];
      if (g.size == 0 || g.size % kLocalGranule) return "gap off the granule";
      // Equality fails too: gaps that touch should have been merged by ReleaseRange.
      if (i > 0 && heap.gaps[i - 1].offset + heap.gaps[i - 1].size >= g.offset) return "gaps unsorted or touching";
      pieces.push_back(g);
    }
    for (uint16_t index : heap.freeHandles)
      if (index >= heap.blocks.size() || heap.blocks[index].live) return "free handle list names a live block";
    std::sort(pieces.begin(), pieces.end(), [](const Gap &a, const Gap &b) { return a.offset < b.offset; });
    uint32_t cursor = heap.first;
    // In offset order each piece must start where the last one ended. A larger offset means lost
    // space, a smaller one an overlap.
    for (const Gap &p : pieces) {
      if (p.offset != cursor) return "blocks and gaps do not tile the heap";
      cursor = p.offset + p.size;
    }
    if (cursor != heap.limit) return "blocks and gaps do not reach the heap's end";
  }
  if (segments != s.liveSegments || bytes != s.liveBytes) return "segment counts wrong";
  if (s.byAddress.size() != segments) return "address map out of step";
  return nullptr;
}

}  // namespace w16::test
