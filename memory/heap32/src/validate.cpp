// Validation of heaps and record arrays, for tests: the reasons a structure is broken.
#include "heap_object.h"

namespace kvheap32 {

// Returns null when sound, else the first reason found; the last word is the system heap check's
// own result, passed on unchanged.
const char *validateHeap(HMHeap heap) {
  HeapObject *h = resolveHeap(heap);
  if (h == nullptr) return "not a heap";
  if (h->itemCount < 0) return "negative item count";
  if (h->byteTotal < 0) return "negative byte total";
  if ((h->flags & ~kSerialized) != 0) return "unknown heap flags";
  if (h->storage != storageFlagsFor(h->flags)) return "storage flags differ from the heap flags";
  return win::test::HeapValidate(h->system);
}

const char *validateArray(HMHandle handle) {
  RecordArray *a = resolveArray(handle);
  if (a == nullptr) return "not a record array";
  // The owner must resolve before its system heap is used for the size queries below.
  if (resolveHeap(reinterpret_cast<uintptr_t>(a->owner)) == nullptr) return "array without a heap";
  if (a->recordSize == 0) return "record size 0";
  if (a->count > a->capacity) return "more records than room";
  // The product is widened first: 65536 records of 65536 bytes would wrap to 0 in 32 bits and
  // pass.
  if (uint64_t(a->capacity) * a->recordSize > kMaxArrayBytes) return "room beyond the size limit";
  size_t room = win::HeapSize(a->owner->system, 0, a->storage);
  // HeapSize reports failure as SIZE_MAX, which would pass the smaller-than test below as a huge
  // block.
  if (room == SIZE_MAX) return "storage is not a live block";
  if (room < kHeaderSize + size_t(a->capacity) * a->recordSize) return "storage smaller than its room";
  // An array may have no lock counts, but then both lock fields must be 0.
  if (a->lockCounts == nullptr) {
    if (a->lockCapacity != 0) return "lock room without lock counts";
    if (a->lockTotal != 0) return "lock total without lock counts";
    return nullptr;
  }
  // Lock room is measured against the records present, so it may be less than the array's
  // capacity.
  if (a->lockCapacity < a->count) return "fewer lock counts than records";
  size_t lockRoom = win::HeapSize(a->owner->system, 0, a->lockCounts);
  if (lockRoom == SIZE_MAX || lockRoom < size_t(a->lockCapacity) * sizeof(uint16_t)) return "lock counts not a live block";
  return nullptr;
}

}  // namespace kvheap32
