// Changing a record array's chunks (internal). Every change that needs new blocks goes in two
// phases: first every new chunk and, when the descriptor table is full, the larger header are
// allocated; a failure frees them again and leaves the array exactly as it was. Only then are
// the records copied, the descriptors written, the array list told of a new header, and the
// replaced chunks and the old header freed.
#pragma once
#include <KVHEAP.h>

#include <cstdint>

#include "array_header.h"

namespace kvheap {

// Adds n zero records behind the last: the last chunk's free places first, then new chunks
// (the last chunk rebuilt with them while it holds fewer records than the records per chunk).
// Result: the array's handle from now on; 0 with the array unchanged (location fid x 100 + 20
// or 21 pushed after the allocation's own errors; nothing for a rebuild that record locks
// refuse).
HMHandle GrowRecords(HMHeap heap, HMHandle array, uint32_t n, uint16_t functionId);

// Makes room for n records before record `at` (behind the last when at > count); the new
// places are zero. Result: the array's handle from now on; 0 with the array unchanged.
HMHandle InsertRecords(HMHeap heap, HMHandle array, uint32_t at, uint32_t n, uint16_t functionId);

// Keeps the first newCount records: the chunks behind freed, the places left free.
void ShrinkRecords(ArrayView v, uint32_t newCount);

// Copies n records from `first` on into `dest` (or, with WriteRecords, from src: n records,
// or one record n times when `repeat`; zeros when src is null).
void ReadRecords(const ArrayView &v, uint32_t first, uint32_t n, std::byte *dest);
void WriteRecords(const ArrayView &v, uint32_t first, uint32_t n, const std::byte *src, bool repeat);

}  // namespace kvheap
