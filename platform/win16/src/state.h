// The emulation's state (internal): the segment table indexed by selector slot, and the
// local heap of a segment with its handle table and its sorted list of free gaps.
#pragma once
#include <cstddef>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "win16/memory.h"

namespace w16::detail {

struct LocalBlock {
  uint16_t offset = 0;  // of the data; the block's overhead lies just before it
  uint16_t size = 0;    // of the data, a multiple of the granule
  uint8_t locks = 0;
  bool live = false;
};

struct Gap {
  uint32_t offset;  // first free byte
  uint32_t size;    // a multiple of the granule
};

struct LocalHeap {
  uint32_t first = 0;  // where blocks may start (past the heap's own overhead)
  uint32_t limit = 0;  // one past the last usable byte
  std::vector<LocalBlock> blocks;    // handle h is blocks[h / 2 - 1]
  std::deque<uint16_t> freeHandles;  // reused first freed, first out
  std::vector<Gap> gaps;             // sorted by offset, never adjacent to each other
  std::vector<HLOCAL16> walk;        // the snapshot the tool-help walk steps through
  size_t live = 0;
};

struct Segment {
  std::unique_ptr<std::byte[]> bytes;  // 16-aligned, never moves
  uint32_t size = 0;
  uint16_t locks = 0;
  std::optional<LocalHeap> heap;  // in place: one step less from selector to block
};

struct Countdown {
  long remaining = 0;      // 0: off
  bool persistent = false; // every call from the n-th on fails
  bool fired = false;
  // Whether fire() could answer true (else it answers false and changes nothing).
  bool armed() const { return remaining > 0 || (fired && persistent); }
  bool fire() {
    if (fired && persistent) return true;
    if (remaining <= 0) return false;
    fired = --remaining == 0;
    return fired;
  }
};

constexpr size_t kSlots = 8192;  // slot 0 is never used, so no selector is 0

struct State {
  std::array<std::unique_ptr<Segment>, kSlots> slots{};
  std::map<uintptr_t, uint16_t> byAddress;  // host base -> slot, for PtrToFar
  size_t nextSlot = 1;
  size_t liveSegments = 0;
  uint64_t liveBytes = 0;
  uint64_t limit = 0;
  Countdown globalAlloc, localAlloc, localReAlloc, any;
  long injected = 0;
  bool stress = false;
  bool poison = false;
};

// Built on first use, so that load-time callers find it ready. Hidden, so that the library
// reaches it directly rather than through its symbol table.
[[gnu::visibility("hidden")]] inline State &state() {
  static State s;
  return s;
}

constexpr uint16_t SlotOf(SEL sel) { return uint16_t(sel >> 3); }
constexpr SEL SelectorFor(size_t slot) { return SEL(slot << 3 | 7); }

// The live segment a selector names, or null.
inline Segment *FindSegment(SEL sel) {
  if ((sel & 7) != 7) return nullptr;
  const uint16_t slot = SlotOf(sel);
  if (slot == 0 || slot >= kSlots) return nullptr;
  return state().slots[slot].get();
}

// The live block a handle names in a segment's heap, or null.
inline LocalBlock *FindBlock(LocalHeap &heap, HLOCAL16 h) {
  if (h == 0 || (h & 1) != 0) return nullptr;
  const size_t index = h / 2 - 1;
  if (index >= heap.blocks.size() || !heap.blocks[index].live) return nullptr;
  return &heap.blocks[index];
}
// Counts down the service's and the common countdown (one of them armed).
bool InjectArmedFailure(Countdown &service);
// Whether an injected failure hits this call of the service; with no countdown armed (the
// usual case) nothing is counted and nothing called.
inline bool InjectFailure(Countdown &service) {
  if (!service.armed() && !state().any.armed()) return false;
  return InjectArmedFailure(service);
}

constexpr uint32_t RoundUp(uint32_t n, uint32_t granule) { return (n + granule - 1) / granule * granule; }

}  // namespace w16::detail
