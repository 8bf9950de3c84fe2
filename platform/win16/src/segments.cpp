// Global memory: the segment table, selectors, the byte budget, and far pointers with their
// one translation to host addresses.
#include <cstring>
#include <new>

#include "state.h"
#include "win16/test_hooks.h"

namespace w16::detail {

// Both countdowns are fired before either result is tested, so the common one also counts calls
// that the service's own one fails. If both hit the same call, it counts as one injected failure.
bool InjectArmedFailure(Countdown &service) {
  State &s = state();
  const bool own = service.fire();
  const bool any = s.any.fire();
  if (!own && !any) return false;
  ++s.injected;
  return true;
}

namespace {

// The next free slot after the last one given out, so that a freed selector comes back late.
size_t TakeSlot() {
  State &s = state();
  // Looks at each of the slots 1 to 8191 at most once. The cursor moves on before the test and
  // wraps from 8191 to 1, so slot 0 is never given out and can mean a full table.
  for (size_t tried = 1; tried < kSlots; ++tried) {
    size_t slot = s.nextSlot;
    s.nextSlot = slot + 1 < kSlots ? slot + 1 : 1;
    if (!s.slots[slot]) return slot;
  }
  return 0;
}

}  // namespace
}  // namespace w16::detail

namespace w16 {

using namespace detail;

void *FarToPtr(FARPTR p, uint32_t len) {
  Segment *seg = FindSegment(SelectorOf(p));
  if (!seg) return nullptr;
  const uint32_t offset = OffsetOf(p);
  // Added in 64 bits: offset 0xFFFF with length 0xFFFFFFFF would wrap to 0xFFFE in 32 and pass. A
  // length of 0 is accepted even at the segment's end.
  if (uint64_t(offset) + len > seg->size) return nullptr;
  return seg->bytes.get() + offset;
}

FARPTR PtrToFar(const void *address) {
  State &s = state();
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  // Finds the first base above the address; the one before it is the only segment that can hold
  // it. The size test then rejects addresses past that segment's end.
  auto it = s.byAddress.upper_bound(a);
  if (it == s.byAddress.begin()) return 0;
  --it;
  Segment *seg = s.slots[it->second].get();
  if (!seg || a - it->first >= seg->size) return 0;
  return MakeFar(SelectorFor(it->second), uint16_t(a - it->first));
}

// Both ranges are checked in full before a byte is written, so a refused copy changes nothing. The
// ranges may overlap.
bool hmemcpy(FARPTR dest, FARPTR src, uint32_t n) {
  void *to = FarToPtr(dest, n);
  const void *from = FarToPtr(src, n);
  if (!to || !from) return false;
  std::memmove(to, from, n);
  return true;
}

// The flags are ignored: memory is zero-filled whether or not that was asked for.
HGLOBAL16 GlobalAlloc(uint16_t, uint32_t bytes) {
  State &s = state();
  if (bytes == 0 || bytes > kMaxSegmentBytes) return 0;
  const uint32_t size = RoundUp(bytes, 16);
  // The budget counts rounded sizes, so 17 bytes cost 32. A limit of 0 means no budget.
  if (s.limit != 0 && s.liveBytes + size > s.limit) return 0;
  if (InjectFailure(s.globalAlloc)) return 0;
  const size_t slot = TakeSlot();
  if (slot == 0) return 0;
  try {
    auto seg = std::make_unique<Segment>();
    seg->bytes = std::make_unique<std::byte[]>(size);  // zero-filled
    seg->size = size;
    // The last step that can fail. If it throws, the new segment is released and neither the slot
    // nor the counters have changed.
    s.byAddress.emplace(reinterpret_cast<uintptr_t>(seg->bytes.get()), uint16_t(slot));
    s.slots[slot] = std::move(seg);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  ++s.liveSegments;
  s.liveBytes += size;
  return SelectorFor(slot);
}

FARPTR GlobalLock(HGLOBAL16 h) {
  Segment *seg = FindSegment(h);
  if (!seg || seg->locks == 0xFFFF) return 0;
  ++seg->locks;
  return MakeFar(h, 0);
}

int GlobalUnlock(HGLOBAL16 h) {
  Segment *seg = FindSegment(h);
  if (!seg || seg->locks == 0) return 0;
  return --seg->locks != 0;
}

// Returns 0 on success and the handle if it is locked or names no segment. A local heap inside
// goes with its segment, even if its blocks are locked.
HGLOBAL16 GlobalFree(HGLOBAL16 h) {
  Segment *seg = FindSegment(h);
  if (!seg || seg->locks != 0) return h;
  State &s = state();
  if (s.poison) std::memset(seg->bytes.get(), 0xDD, seg->size);
  // The map's key is the base address, so the entry must go before the reset below releases the
  // segment.
  s.byAddress.erase(reinterpret_cast<uintptr_t>(seg->bytes.get()));
  --s.liveSegments;
  s.liveBytes -= seg->size;
  s.slots[SlotOf(h)].reset();
  return 0;
}

uint32_t GlobalSize(HGLOBAL16 h) {
  Segment *seg = FindSegment(h);
  return seg ? seg->size : 0;
}

uint16_t GlobalFlags(HGLOBAL16 h) {
  Segment *seg = FindSegment(h);
  return seg ? uint16_t(seg->locks & 0xFF) : GMEM_INVALID_HANDLE;
}

SEL CreateLibraryDS() {
  HGLOBAL16 h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kMaxSegmentBytes);
  if (h == 0) return 0;
  // The heap's range starts at 16, which leaves the first 16 bytes outside it, and runs through
  // the last 16-bit offset.
  if (!LocalInit(h, 16, 0xFFFF)) {
    GlobalFree(h);
    return 0;
  }
  return h;
}

}  // namespace w16

namespace w16::test {

using namespace detail;

void SetGlobalLimit(uint64_t bytes) { state().limit = bytes; }
// With 3, two calls pass, the third fails and the countdown is then off; 0 turns it off at once.
void FailGlobalAlloc(long n) { state().globalAlloc.remaining = n; }
void FailLocalAlloc(long n) { state().localAlloc.remaining = n; }
void FailLocalReAlloc(long n) { state().localReAlloc.remaining = n; }
void FailAnyAllocation(long n) { state().any = Countdown{n, false, false}; }
// With 3, the third allocation of whatever kind and all later ones fail, until the countdown is
// replaced or reset.
void FailAnyAllocationFrom(long n) { state().any = Countdown{n, true, false}; }
// Leaves the byte limit and the stress and poison modes as they are.
void ResetFailures() {
  State &s = state();
  s.globalAlloc = s.localAlloc = s.localReAlloc = s.any = Countdown{};
  s.injected = 0;
}
long FailuresInjected() { return state().injected; }
void SetStressMode(bool on) { state().stress = on; }
void SetPoisonMode(bool on) { state().poison = on; }
size_t LiveSegments() { return state().liveSegments; }
uint64_t LiveSegmentBytes() { return state().liveBytes; }

}  // namespace w16::test
