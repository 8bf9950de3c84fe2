// The two-phase chunk changes behind allocation, resizing and inserting, and the copies of
// records in and out chunk by chunk.
#include "array_engine.h"

#include <algorithm>
#include <vector>

#include "array_list.h"
#include "heap_header.h"
#include "library.h"

namespace kvheap {

using namespace w16;

namespace {

// A host copy of the header's fields and descriptors, changed freely before it is written.
struct ArrayState {
  uint32_t count = 0;
  uint16_t capacity = 0;
  uint16_t recordSize = 0;
  uint16_t perChunk = 0;
  std::vector<Descriptor> chunks;

  static ArrayState Read(const ArrayView &v) {
    ArrayState s{v.count(), v.capacity(), v.recordSize(), v.perChunk(), {}};
    s.chunks.reserve(v.chunks());
    for (uint32_t i = 0; i < v.chunks(); ++i) s.chunks.push_back(v.descriptor(i));
    return s;
  }
  void write(ArrayView v) const {
    v.setCount(count);
    v.setCapacity(capacity);
    v.setChunks(uint16_t(chunks.size()));
    v.setRecordSize(recordSize);
    v.setPerChunk(perChunk);
    for (uint32_t i = 0; i < capacity; ++i) v.setDescriptor(i, i < chunks.size() ? chunks[i] : Descriptor{});
  }
  uint32_t firstOf(size_t i) const { return i == 0 ? 1 : chunks[i - 1].last + 1; }
  uint32_t records(size_t i) const { return chunks[i].last + 1 - firstOf(i); }
  uint32_t maxPerChunk() const { return kMaxAllocation / recordSize; }
};

struct NewChunk {
  uint32_t records;
  uint32_t places;
};

// Which descriptors a change replaces and what the new chunks hold, in order: `prefix` old
// records from `firstIndex` on, `added` new ones, then `suffix` old records.
struct Rebuild {
  size_t from = 0, to = 0;
  uint32_t firstIndex = 1;
  uint32_t prefix = 0, added = 0, suffix = 0;
  std::vector<NewChunk> layout;
  uint16_t growBy = 0;
  uint16_t chunkStep = kAppendChunks;
};

uint32_t RoundUp32(uint32_t n) { return (n + 31) / 32 * 32; }

// Chunks appended behind the last: full ones, and a short one made for its records rounded up
// to 32 (when that fits). A rebuilt last chunk at least doubles its places, up to the records
// per chunk, so that appending one record at a time stays amortised constant.
std::vector<NewChunk> AppendLayout(const ArrayState &s, uint32_t total, uint32_t rebuiltPlaces) {
  std::vector<NewChunk> out;
  const uint32_t most = s.maxPerChunk();
  for (uint32_t left = total; left > 0;) {
    const uint32_t r = std::min(left, most);
    uint32_t places = r;
    if (r < s.perChunk && RoundUp32(r) <= most) places = RoundUp32(r);
    if (out.empty() && rebuiltPlaces > 0)
      places = std::max(places, std::min({2 * rebuiltPlaces, uint32_t(s.perChunk), most}));
    out.push_back({r, places});
    left -= r;
  }
  return out;
}

// Chunks made by an insert: full ones, the last made for the records per chunk when it gets no
// more than that (never above 65000 bytes).
std::vector<NewChunk> InsertLayout(const ArrayState &s, uint32_t total) {
  std::vector<NewChunk> out;
  const uint32_t most = s.maxPerChunk();
  for (uint32_t left = total; left > 0;) {
    const uint32_t r = std::min(left, most);
    out.push_back({r, r});
    left -= r;
  }
  if (!out.empty() && out.back().records <= s.perChunk)
    out.back().places = std::max(out.back().records, std::min<uint32_t>(s.perChunk, most));
  return out;
}

uint16_t GrowthFor(const ArrayState &s, const Rebuild &r, size_t newDescriptors) {
  const size_t needed = s.chunks.size() - (r.to - r.from) + r.layout.size();
  if (needed <= s.capacity) return 0;
  return uint16_t((std::max(newDescriptors, needed - s.capacity) + 3) / 4 * 4);
}

std::byte *ChunkBytes(const Descriptor &d, uint32_t places, uint16_t size) {
  return static_cast<std::byte *>(FarToPtr(d.far, places * size));
}

// Copies n old records from `first` on, chunk by chunk, using the state's descriptors.
void CopyOut(const ArrayState &s, uint32_t first, uint32_t n, std::byte *dest) {
  size_t c = 0;
  while (n > 0) {
    while (s.chunks[c].last < first) ++c;
    const uint32_t run = std::min(n, s.chunks[c].last - first + 1);
    const std::byte *from = ChunkBytes(s.chunks[c], s.records(c), s.recordSize) +
                            size_t(first - s.firstOf(c)) * s.recordSize;
    std::memcpy(dest, from, size_t(run) * s.recordSize);
    dest += size_t(run) * s.recordSize;
    first += run;
    n -= run;
  }
}

// Both phases of a change; the header stays locked by `locked` until it is replaced.
HMHandle Commit(HMHeap heap, HMHandle array, LockedArray &locked, ArrayState &s, const Rebuild &r,
                uint16_t functionId) {
  const uint16_t size = s.recordSize;
  BlockHandle newHeader;
  if (r.growBy) {
    newHeader = AllocBlock(heap, kArrayFixed + uint32_t(kDescriptorBytes) * (s.capacity + r.growBy));
    if (!newHeader) {
      PushCallFailed(Location(functionId, kGrowDescriptorTable), kAlloc);
      return 0;
    }
  }
  std::vector<Descriptor> made;
  made.reserve(r.layout.size());
  for (const NewChunk &c : r.layout) {
    BlockHandle chunk = AllocBlock(heap, c.places * size);
    const uint16_t offset = chunk ? LocalLock(chunk.sel, chunk.local) : 0;
    if (offset == 0) {
      if (chunk) LocalFree(chunk.sel, chunk.local);
      for (const Descriptor &d : made) FreeBlock(BlockHandle::From(d.handle));
      if (newHeader) FreeBlock(newHeader);
      PushCallFailed(Location(functionId, r.chunkStep), kAlloc);
      return 0;
    }
    made.push_back({chunk.value(), MakeFar(chunk.sel, offset), 0, 1, uint16_t(c.places - c.records)});
  }

  // Everything is at hand: from here on nothing can fail.
  uint32_t position = 0;  // in the sequence prefix, added, suffix
  uint32_t base = r.from == 0 ? 0 : s.chunks[r.from - 1].last;
  for (size_t j = 0; j < made.size(); ++j) {
    std::byte *dest = ChunkBytes(made[j], r.layout[j].places, size);
    for (uint32_t left = r.layout[j].records; left > 0;) {
      uint32_t run;
      if (position < r.prefix) {
        run = std::min(left, r.prefix - position);
        CopyOut(s, r.firstIndex + position, run, dest);
      } else if (position < r.prefix + r.added) {
        run = std::min(left, r.prefix + r.added - position);  // zero already
      } else {
        run = left;
        CopyOut(s, r.firstIndex + position - r.added, run, dest);
      }
      dest += size_t(run) * size;
      position += run;
      left -= run;
    }
    base += r.layout[j].records;
    made[j].last = base;
  }
  std::vector<Descriptor> replaced(s.chunks.begin() + ptrdiff_t(r.from), s.chunks.begin() + ptrdiff_t(r.to));
  for (size_t i = r.to; i < s.chunks.size(); ++i) s.chunks[i].last += r.added;
  s.chunks.erase(s.chunks.begin() + ptrdiff_t(r.from), s.chunks.begin() + ptrdiff_t(r.to));
  s.chunks.insert(s.chunks.begin() + ptrdiff_t(r.from), made.begin(), made.end());
  s.count += r.added;

  HMHandle result = array;
  if (newHeader) {
    s.capacity = uint16_t(s.capacity + r.growBy);
    const BlockHandle old = locked.header();
    {
      LockedBlock fresh(newHeader);
      s.write(ArrayView(fresh.bytes()));
    }
    locked.release();
    FreeBlock(old);
    result = newHeader.value() | 1;
    ListReplace(heap, uint32_t(array), uint32_t(result));
  } else {
    s.write(locked.view());
  }
  for (const Descriptor &d : replaced) FreeBlock(BlockHandle::From(d.handle));
  return result;
}

}  // namespace

void ReadRecords(const ArrayView &v, uint32_t first, uint32_t n, std::byte *dest) {
  if (n == 0) return;
  const uint16_t size = v.recordSize();
  for (int32_t c = v.chunkOf(first); n > 0; ++c) {
    const uint32_t run = std::min(n, v.descriptor(uint32_t(c)).last - first + 1);
    std::memcpy(dest, v.recordIn(uint32_t(c), first), size_t(run) * size);
    dest += size_t(run) * size;
    first += run;
    n -= run;
  }
}

void WriteRecords(const ArrayView &v, uint32_t first, uint32_t n, const std::byte *src, bool repeat) {
  if (n == 0) return;
  const uint16_t size = v.recordSize();
  for (int32_t c = v.chunkOf(first); n > 0; ++c) {
    const uint32_t run = std::min(n, v.descriptor(uint32_t(c)).last - first + 1);
    std::byte *dest = v.recordIn(uint32_t(c), first);
    if (!src) {
      std::memset(dest, 0, size_t(run) * size);
    } else if (repeat) {
      for (uint32_t k = 0; k < run; ++k) std::memcpy(dest + size_t(k) * size, src, size);
    } else {
      std::memcpy(dest, src, size_t(run) * size);
      src += size_t(run) * size;
    }
    first += run;
    n -= run;
  }
}

HMHandle GrowRecords(HMHeap heap, HMHandle array, uint32_t n, uint16_t functionId) {
  LockedArray locked(array);
  if (!locked.locked()) return 0;
  ArrayView v = locked.view();
  if (uint64_t(v.count()) + n > 0xFFFFFFFFu) return 0;
  const uint16_t size = v.recordSize();
  uint32_t take = 0;
  if (v.chunks() > 0) {
    // The last chunk's free places take what they can; what they held before is cleared.
    Descriptor last = v.descriptor(v.chunks() - 1u);
    take = std::min<uint32_t>(last.free, n);
    if (take > 0) {
      const uint32_t records = last.last + 1 - v.firstOf(v.chunks() - 1u);
      std::byte *chunk = ChunkBytes(last, records + last.free, size);
      std::memset(chunk + size_t(records) * size, 0, size_t(take) * size);
    }
    if (take == n) {
      last.last += take;
      last.free = uint16_t(last.free - take);
      v.setDescriptor(v.chunks() - 1u, last);
      v.setCount(v.count() + take);
      return array;
    }
  }
  ArrayState s = ArrayState::Read(v);
  if (take > 0) {
    s.chunks.back().last += take;
    s.chunks.back().free = uint16_t(s.chunks.back().free - take);
    s.count += take;
  }
  Rebuild r;
  r.added = n - take;
  r.chunkStep = kAppendChunks;
  const size_t chunks = s.chunks.size();
  uint32_t rebuiltPlaces = 0;
  if (chunks > 0 && s.records(chunks - 1) < s.perChunk) {
    if (s.chunks.back().locks > 1) return 0;  // record locks keep the last chunk in place
    r.from = chunks - 1;
    r.firstIndex = s.firstOf(chunks - 1);
    r.prefix = s.records(chunks - 1);
    rebuiltPlaces = r.prefix + s.chunks.back().free;
  } else {
    r.from = chunks;
    r.firstIndex = s.count + 1;
  }
  r.to = chunks;
  r.layout = AppendLayout(s, r.prefix + r.added, rebuiltPlaces);
  r.growBy = GrowthFor(s, r, 0);
  return Commit(heap, array, locked, s, r, functionId);
}

HMHandle InsertRecords(HMHeap heap, HMHandle array, uint32_t at, uint32_t n, uint16_t functionId) {
  if (at == 0) return 0;
  uint32_t count;
  {
    LockedArray locked(array);
    if (!locked.locked()) return 0;
    count = locked.view().count();
  }
  if (at > count) {
    HMHandle grown = GrowRecords(heap, array, n, kRecordResize);
    if (grown == 0) PushCallFailed(Location(functionId, kInsertResize), kRecordResize);
    return grown;
  }
  LockedArray locked(array);
  ArrayView v = locked.view();
  const uint16_t size = v.recordSize();
  const uint32_t c = uint32_t(v.chunkOf(at));
  Descriptor d = v.descriptor(c);
  const uint32_t first = v.firstOf(c);
  if (d.free >= n) {
    // Room in the chunk: its records from `at` on move up.
    std::byte *base = ChunkBytes(d, d.last - first + 1 + d.free, size);
    std::byte *place = base + size_t(at - first) * size;
    std::memmove(place + size_t(n) * size, place, size_t(d.last - at + 1) * size);
    std::memset(place, 0, size_t(n) * size);
    d.last += n;
    d.free = uint16_t(d.free - n);
    v.setDescriptor(c, d);
    for (uint32_t i = c + 1; i < v.chunks(); ++i) {
      Descriptor later = v.descriptor(i);
      later.last += n;
      v.setDescriptor(i, later);
    }
    v.setCount(count + n);
    return array;
  }
  ArrayState s = ArrayState::Read(v);
  Rebuild r;
  r.added = n;
  r.chunkStep = kInsertChunk;
  if (at == first) {
    r.from = r.to = c;  // new chunks before this one
  } else {
    r.from = c;
    r.to = c + 1;
    r.firstIndex = first;
    r.prefix = at - first;
    r.suffix = d.last - at + 1;
  }
  r.layout = InsertLayout(s, r.prefix + r.added + r.suffix);
  r.growBy = GrowthFor(s, r, r.layout.size());
  return Commit(heap, array, locked, s, r, functionId);
}

void ShrinkRecords(ArrayView v, uint32_t newCount) {
  if (v.chunks() == 0) return;
  const int32_t found = newCount == 0 ? 0 : v.chunkOf(newCount);
  const uint32_t keep = uint32_t(found);
  for (uint32_t i = keep + 1; i < v.chunks(); ++i) {
    FreeBlock(BlockHandle::From(v.descriptor(i).handle));
    v.setDescriptor(i, Descriptor{});
  }
  Descriptor d = v.descriptor(keep);
  d.free = uint16_t(d.free + (d.last - newCount));
  d.last = newCount;
  v.setDescriptor(keep, d);
  v.setChunks(uint16_t(keep + 1));
  v.setCount(newCount);
}

}  // namespace kvheap
