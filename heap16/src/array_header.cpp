// Array headers: their fields and descriptors, finding the chunk of a record, resolving an
// array handle, and the heap's array list (read, appended to, entries replaced and removed).
#include "array_header.h"

#include "array_list.h"
#include "heap_header.h"
#include "library.h"

namespace kvheap {

using namespace w16;

Descriptor ArrayView::descriptor(uint32_t i) const {
  const std::byte *d = p_ + kArrayFixed + size_t(kDescriptorBytes) * i;
  return {Get32(d), Get32(d + 4), Get32(d + 8), Get16(d + 12), Get16(d + 14)};
}

void ArrayView::setDescriptor(uint32_t i, const Descriptor &v) {
  std::byte *d = p_ + kArrayFixed + size_t(kDescriptorBytes) * i;
  Put32(d, v.handle);
  Put32(d + 4, v.far);
  Put32(d + 8, v.last);
  Put16(d + 12, v.locks);
  Put16(d + 14, v.free);
}

int32_t ArrayView::chunkOf(uint32_t index) const {
  if (index == 0 || index > count()) return -1;
  // Last indexes rise from chunk to chunk: the first that reaches the index holds it.
  uint32_t low = 0, high = chunks();
  while (low < high) {
    const uint32_t mid = (low + high) / 2;
    if (descriptor(mid).last >= index) high = mid;
    else low = mid + 1;
  }
  return low < chunks() ? int32_t(low) : -1;
}

std::byte *ArrayView::recordIn(uint32_t i, uint32_t index) const {
  const Descriptor d = descriptor(i);
  const uint32_t offset = OffsetOf(d.far) + uint32_t(recordSize()) * (index - firstOf(i));
  return static_cast<std::byte *>(FarToPtr(MakeFar(SelectorOf(d.far), uint16_t(offset)), recordSize()));
}

BlockHandle ArrayHeaderOf(HMHandle array) {
  if ((array & 1) == 0) return {};
  BlockHandle b = BlockHandle::From(array & ~HMHandle(1));
  if (!b.valid() || LocalSize(b.sel, b.local) < kArrayFixed) return {};
  return b;
}

bool LooksLikeArrayHeader(const std::byte *bytes, uint16_t blockSize) {
  ArrayView v(const_cast<std::byte *>(bytes));
  const uint16_t capacity = v.capacity(), chunks = v.chunks(), size = v.recordSize();
  if (capacity == 0 || chunks > capacity || blockSize < kArrayFixed + uint32_t(kDescriptorBytes) * capacity) return false;
  if (size == 0 || size > kMaxAllocation || v.perChunk() < kMinPerChunk) return false;
  return chunks == 0 ? v.count() == 0 : v.descriptor(chunks - 1u).last == v.count();
}

std::vector<uint32_t> ListedArrays(uint32_t list) {
  std::vector<uint32_t> out;
  LockedArray a(list);
  if (!a.locked()) return out;
  ArrayView v = a.view();
  out.reserve(v.count());
  for (uint32_t i = 0; i < v.chunks(); ++i)
    for (uint32_t index = v.firstOf(i); index <= v.descriptor(i).last; ++index)
      out.push_back(Get32(v.recordIn(i, index)));
  return out;
}

void DiscardArray(BlockHandle header) {
  if (!header) return;
  {
    LockedBlock lock(header);
    if (!lock.bytes() || !LooksLikeArrayHeader(lock.bytes(), lock.size())) return;
    ArrayView v(lock.bytes());
    for (uint32_t i = 0; i < v.chunks(); ++i) FreeBlock(BlockHandle::From(v.descriptor(i).handle));
    v.setChunks(0);
    lock.release();
    FreeBlock(header);
  }
}

// ---- the array list ---------------------------------------------------------------------------

uint32_t ListOf(HMHeap heap) {
  HeapRef ref;
  if (!ResolveHeap(heap, ref)) return 0;
  HeapHeader h(ref.cell, ref.header);
  return h.locked() ? h.arrayList() : 0;
}

void SetListOf(HMHeap heap, uint32_t list) {
  HeapRef ref;
  if (!ResolveHeap(heap, ref)) return;
  HeapHeader h(ref.cell, ref.header);
  if (h.locked()) h.setArrayList(list);
}

void ListReplace(HMHeap heap, uint32_t old, uint32_t fresh) {
  const uint32_t list = ListOf(heap);
  if (list == 0 || old == list) {
    SetListOf(heap, fresh);
    return;
  }
  const int32_t at = HEAP_RECORDLOOKUP(list, 1, -1, 1, 4, &old);
  if (at > 0) HEAP_RECORDSET(list, at, &fresh);
}

void ListRemove(HMHeap heap, uint32_t array) {
  const uint32_t list = ListOf(heap);
  if (list == 0 || array == list) return;
  const int32_t at = HEAP_RECORDLOOKUP(list, 1, -1, 1, 4, &array);
  if (at > 0) HEAP_RECORDDELETE(list, at, 1);
}

}  // namespace kvheap
