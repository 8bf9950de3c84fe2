// The record array's header (internal), a block of the heap: +0 record count (u32), +4
// descriptor capacity, +6 chunk count, +8 record size, +10 records per chunk (u16 each), then
// 16-byte chunk descriptors in record order: +0 chunk handle, +4 chunk far address, +8 last
// index (u32 each), +12 lock count (1 own + record locks), +14 free places (u16 each).
#pragma once
#include <KVHEAP.h>

#include <cstdint>
#include <vector>

#include "emulated.h"

namespace kvheap {

constexpr uint16_t kArrayFixed = 12;
constexpr uint16_t kDescriptorBytes = 16;
constexpr uint16_t kInitialDescriptors = 4;
constexpr uint16_t kMinPerChunk = 32;

struct Descriptor {
  uint32_t handle = 0;
  uint32_t far = 0;
  uint32_t last = 0;
  uint16_t locks = 0;
  uint16_t free = 0;
};

// The fields of a locked array header.
class ArrayView {
 public:
  explicit ArrayView(std::byte *bytes) : p_(bytes) {}
  uint32_t count() const { return Get32(p_); }
  uint16_t capacity() const { return Get16(p_ + 4); }
  uint16_t chunks() const { return Get16(p_ + 6); }
  uint16_t recordSize() const { return Get16(p_ + 8); }
  uint16_t perChunk() const { return Get16(p_ + 10); }
  void setCount(uint32_t v) { Put32(p_, v); }
  void setCapacity(uint16_t v) { Put16(p_ + 4, v); }
  void setChunks(uint16_t v) { Put16(p_ + 6, v); }
  void setRecordSize(uint16_t v) { Put16(p_ + 8, v); }
  void setPerChunk(uint16_t v) { Put16(p_ + 10, v); }
  // Descriptor i, 0-based.
  Descriptor descriptor(uint32_t i) const;
  void setDescriptor(uint32_t i, const Descriptor &d);
  // The descriptor index of the chunk that holds record `index` (1..count), or -1.
  int32_t chunkOf(uint32_t index) const;
  // The first record index of chunk i.
  uint32_t firstOf(uint32_t i) const { return i == 0 ? 1 : descriptor(i - 1).last + 1; }
  // The host address of record `index` in chunk i.
  std::byte *recordIn(uint32_t i, uint32_t index) const;

 private:
  std::byte *p_;
};

// An array handle resolved: its header block, which must be a live block of at least the
// fixed header's size.
BlockHandle ArrayHeaderOf(HMHandle array);

// Whether a locked block has the shape of an array header (sizes in range, descriptors
// within the block, the last chunk ending at the count), so that a value that names some
// other block is refused before any descriptor is followed.
bool LooksLikeArrayHeader(const std::byte *bytes, uint16_t blockSize);

// The array's header, locked for the life of this object.
class LockedArray {
 public:
  explicit LockedArray(HMHandle array) : lock_(ArrayHeaderOf(array)) {
    if (lock_.bytes() && !LooksLikeArrayHeader(lock_.bytes(), lock_.size())) lock_.release();
  }
  bool locked() const { return lock_.bytes() != nullptr; }
  ArrayView view() const { return ArrayView(lock_.bytes()); }
  BlockHandle header() const { return lock_.handle(); }
  void release() { lock_.release(); }

 private:
  LockedBlock lock_;
};

// The array-list's records: the handles of every other array of the heap.
std::vector<uint32_t> ListedArrays(uint32_t list);

// Releases every chunk's own lock, frees every chunk and the header (HEAP_RECORDFREE without
// the array list); nothing for a block that is not an array header.
void DiscardArray(BlockHandle header);

}  // namespace kvheap
