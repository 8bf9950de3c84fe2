// Reading record arrays: counts and sizes, single records (copied, addressed, locked and
// unlocked by their chunk), the index of an address, and the search for a field.
#include <KVHEAP.h>

#include <algorithm>
#include <cstring>

#include "array_header.h"
#include "library.h"

using namespace kvheap;
using namespace w16;

namespace {

// The header of an array a caller named, locked; pushes `location` when it cannot be had.
struct CallerArray {
  CallerArray(HMHandle array, uint16_t location) : locked(array) {
    if (!locked.locked()) PushHeaderLock(location);
  }
  explicit operator bool() const { return locked.locked(); }
  LockedArray locked;
};

bool InRange(const ArrayView &v, int32_t index) { return index >= 1 && uint32_t(index) <= v.count(); }

}  // namespace

KVHEAP_API int32_t HEAP_RECORDHANDLE(uintptr_t value) { return value != 0 && (value & 1) ? 1 : 0; }

KVHEAP_API uint32_t HEAP_RECORDCOUNT(HMHandle array) {
  LockedArray a(array);
  return a.locked() ? a.view().count() : 0;
}

KVHEAP_API uint16_t HEAP_RECORDSIZE(HMHandle array) {
  LockedArray a(array);
  return a.locked() ? a.view().recordSize() : 0;
}

KVHEAP_API uint16_t HEAP_RECORDBLOCKSIZE(HMHandle array) {
  LockedArray a(array);
  return a.locked() ? a.view().perChunk() : 0;
}

KVHEAP_API uint32_t HEAP_RECORDLOCKCOUNT(HMHandle array) {
  CallerArray a(array, Location(kRecordLockCount, 0));
  if (!a) return 0;
  ArrayView v = a.locked.view();
  uint32_t total = 0;
  for (uint32_t i = 0; i < v.chunks(); ++i) total += v.descriptor(i).locks - 1u;
  return total;
}

KVHEAP_API int32_t HEAP_RECORDGET(HMHandle array, int32_t index, void *dest) {
  CallerArray a(array, Location(kRecordGet, 0));
  if (!a) return 0;
  ArrayView v = a.locked.view();
  if (!InRange(v, index) || !dest) return 0;
  std::memcpy(dest, v.recordIn(uint32_t(v.chunkOf(uint32_t(index))), uint32_t(index)), v.recordSize());
  return 1;
}

KVHEAP_API int32_t HEAP_RECORDSET(HMHandle array, int32_t index, const void *src) {
  CallerArray a(array, Location(kRecordSet, 0));
  if (!a) return 0;
  ArrayView v = a.locked.view();
  if (!InRange(v, index) || !src) return 0;
  std::memcpy(v.recordIn(uint32_t(v.chunkOf(uint32_t(index))), uint32_t(index)), src, v.recordSize());
  return 1;
}

KVHEAP_API void *HEAP_RECORDGETADDRESS(HMHandle array, int32_t index) {
  CallerArray a(array, Location(kRecordGetAddress, 0));
  if (!a) return nullptr;
  ArrayView v = a.locked.view();
  if (!InRange(v, index)) return nullptr;
  return v.recordIn(uint32_t(v.chunkOf(uint32_t(index))), uint32_t(index));
}

KVHEAP_API void *HEAPRECORDGETADDRESS(const void *headerAddress, int32_t index) {
  const FARPTR far = PtrToFar(headerAddress);
  if (far == 0) return nullptr;
  const SEL sel = SelectorOf(far);
  const HLOCAL16 local = LocalHandle(sel, OffsetOf(far));
  if (local == 0 || (LocalFlags(sel, local) & LMEM_LOCKCOUNT) == 0 || LocalSize(sel, local) < kArrayFixed)
    return nullptr;
  ArrayView v(const_cast<std::byte *>(static_cast<const std::byte *>(headerAddress)));
  if (!InRange(v, index) || LocalSize(sel, local) < kArrayFixed + uint32_t(kDescriptorBytes) * v.chunks())
    return nullptr;
  return v.recordIn(uint32_t(v.chunkOf(uint32_t(index))), uint32_t(index));
}

KVHEAP_API int32_t HEAP_RECORDGETINDEX(HMHandle array, const void *address) {
  CallerArray a(array, Location(kRecordGetIndex, 0));
  if (!a) return 0;
  ArrayView v = a.locked.view();
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  const uint16_t size = v.recordSize();
  for (uint32_t i = 0; i < v.chunks(); ++i) {
    const uint32_t first = v.firstOf(i);
    const uint32_t records = v.descriptor(i).last + 1 - first;
    if (records == 0) continue;
    const uintptr_t start = reinterpret_cast<uintptr_t>(v.recordIn(i, first));
    if (at >= start && at < start + uintptr_t(records) * size) return int32_t(first + (at - start) / size);
  }
  return 0;
}

KVHEAP_API void *HEAP_RECORDLOCK(HMHandle array, int32_t index) {
  CallerArray a(array, Location(kRecordLock, 0));
  if (!a) return nullptr;
  ArrayView v = a.locked.view();
  if (!InRange(v, index)) return nullptr;
  const uint32_t c = uint32_t(v.chunkOf(uint32_t(index)));
  Descriptor d = v.descriptor(c);
  if (d.locks == 0xFFFF) return nullptr;  // a wrapped count would unpin the chunk
  ++d.locks;
  v.setDescriptor(c, d);
  return v.recordIn(c, uint32_t(index));
}

KVHEAP_API int32_t HEAP_RECORDUNLOCK(HMHandle array, int32_t index) {
  CallerArray a(array, Location(kRecordUnlock, 0));
  if (!a) return 0;
  ArrayView v = a.locked.view();
  // -1 (every chunk's own lock) is the first step of freeing an array, never a caller's.
  if (!InRange(v, index)) {
    PushNoSuchRecord(Location(kRecordUnlock, 2));
    return 0;
  }
  const uint32_t c = uint32_t(v.chunkOf(uint32_t(index)));
  Descriptor d = v.descriptor(c);
  if (d.locks < 2) {
    PushNoRecordLock(Location(kRecordUnlock, 1));
    return 0;
  }
  --d.locks;
  v.setDescriptor(c, d);
  return 1;
}

KVHEAP_API int32_t HEAP_RECORDLOOKUP(HMHandle array, int32_t first, int32_t count, int32_t offset, int32_t length,
                                     const void *key) {
  if (count == 0 || length == 0 || first == 0 || offset == 0 || !key || (array & 1) == 0) return 0;
  CallerArray a(array, Location(kRecordLookup, 0));
  if (!a) return 0;
  ArrayView v = a.locked.view();
  const uint32_t records = v.count();
  const uint16_t size = v.recordSize();
  if (first < 0 || uint32_t(first) > records || offset < 0 || uint32_t(offset) > size) return 0;
  const uint32_t start = uint32_t(first);
  uint32_t n = records - start + 1;
  if (count > 0 && uint32_t(count) < n) n = uint32_t(count);
  uint32_t field = size - uint32_t(offset) + 1;
  if (length > 0 && uint32_t(length) < field) field = uint32_t(length);
  const size_t skip = size_t(offset) - 1;
  const bool dwords = size == 4 && field == 4;
  uint32_t wanted = 0;
  if (dwords) std::memcpy(&wanted, key, 4);
  uint32_t index = start;
  for (int32_t c = v.chunkOf(start); n > 0; ++c) {
    const uint32_t run = std::min(n, v.descriptor(uint32_t(c)).last - index + 1);
    const std::byte *p = v.recordIn(uint32_t(c), index);
    for (uint32_t k = 0; k < run; ++k, p += size) {
      if (dwords) {
        uint32_t value;
        std::memcpy(&value, p, 4);
        if (value == wanted) return int32_t(index + k);
      } else if (std::memcmp(p + skip, key, field) == 0) {
        return int32_t(index + k);
      }
    }
    index += run;
    n -= run;
  }
  return 0;
}
