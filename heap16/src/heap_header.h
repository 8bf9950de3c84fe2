// The heap header (internal): the cell that names it, its segment table, and the steps that
// add segments and grow the table. Layout (byte offsets, little-endian): +0 capacity, +2
// current segment (1-based), +4 segment count, +6 unused, +8 array-list handle, +12 the
// segment entries of 8 bytes: +0 global handle, +2 far address of the segment's start.
#pragma once
#include <KVHEAP.h>

#include <cstdint>

#include "emulated.h"
#include "library.h"

namespace kvheap {

constexpr uint16_t kHeaderFixed = 12;
constexpr uint16_t kEntryBytes = 8;
constexpr uint16_t kTableStep = 16;
constexpr uint16_t kInitialHeaderBytes = kHeaderFixed + kEntryBytes * kTableStep;  // 140
constexpr uint32_t kMaxAllocation = 65000;
constexpr uint16_t kSegmentPrefix = 16;  // every local heap starts at this offset

// A heap handle resolved: its cell and the header handle the cell holds.
struct HeapRef {
  std::byte *cell = nullptr;
  BlockHandle header{};
};
// False for anything but a live heap of this library.
inline bool ResolveHeap(HMHeap heap, HeapRef &out) {
  const Library &l = library();
  if (heap == 0 || heap > 0xFFFFFFFFu || w16::SelectorOf(w16::FARPTR(heap)) != l.dataSegment) return false;
  const uint32_t offset = w16::OffsetOf(w16::FARPTR(heap));
  if (!l.dataBytes || offset + 4 > l.dataSize) return false;  // as FarToPtr bounds it
  std::byte *cell = l.dataBytes + offset;
  BlockHandle header = BlockHandle::From(Get32(cell));
  if (!header) return false;  // locking it checks the rest
  out.cell = cell;
  out.header = header;
  return true;
}

// The heap header, locked for the life of this object.
class HeapHeader {
 public:
  HeapHeader(std::byte *cell, BlockHandle header) : cell_(cell), lock_(header) {}
  bool locked() const { return lock_.bytes() != nullptr && lock_.size() >= kInitialHeaderBytes; }
  BlockHandle handle() const { return lock_.handle(); }

  uint16_t capacity() const { return Get16(at(0)); }
  uint16_t current() const { return Get16(at(2)); }
  uint16_t count() const { return Get16(at(4)); }
  uint32_t arrayList() const { return Get32(at(8)); }
  void setCapacity(uint16_t v) { Put16(at(0), v); }
  void setCurrent(uint16_t v) { Put16(at(2), v); }
  void setCount(uint16_t v) { Put16(at(4), v); }
  void setArrayList(uint32_t v) { Put32(at(8), v); }
  // Segment entry i, 1-based.
  w16::HGLOBAL16 segment(uint16_t i) const { return Get16(at(entry(i))); }
  void setSegment(uint16_t i, w16::HGLOBAL16 seg);
  // Removes entry i; the entries behind it move down.
  void removeSegment(uint16_t i);
  // Whether a selector is one of the heap's segments.
  bool holds(w16::SEL sel) const;

  // Adds a segment for a block of `size` bytes (made current); pushes and returns false when
  // there is no memory for it or for the enlarged table. The header may move on the way.
  bool addSegment(uint32_t size, uint16_t functionId);

  void setCell(std::byte *cell) { cell_ = cell; }

 private:
  static uint32_t entry(uint16_t i) { return kHeaderFixed + kEntryBytes * uint32_t(i - 1); }
  std::byte *at(uint32_t offset) const { return lock_.bytes() + offset; }
  bool growTable(uint16_t functionId);

  std::byte *cell_;  // null while the heap is being created
  LockedBlock lock_;
};

// The size of a segment whose local heap holds one block of `size` bytes.
uint32_t SegmentBytesFor(uint32_t size);
// A new segment of `bytes` made a local heap from offset 16, left locked; 0 on failure.
w16::HGLOBAL16 NewSegment(uint32_t bytes);
// Undoes every lock in a segment and frees it.
void ReleaseSegment(w16::HGLOBAL16 seg);

// HEAP_ALLOC's work: a zero-filled block; pushes 200, 201, 210 or 211 on failure.
BlockHandle AllocBlock(HMHeap heap, uint32_t size);
// Unlocks a block fully and frees it.
void FreeBlock(BlockHandle block);

}  // namespace kvheap
