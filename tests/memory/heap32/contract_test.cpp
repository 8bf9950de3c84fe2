// The heap manager's interface rules as a client meets them, case by case: the heap's counts
// over blocks and record arrays, 16-bit results over 32-bit state, the lock rules of blocks
// and records, the index and count rules of the record calls (1-based, -1 where allowed), the
// heap argument that the record calls do not use, and sources the inserting calls refuse.
#include "heap_fixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using V = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

// Helpers for the tests below, which build an array with known contents, run calls on it and
// compare the records left. They use EXPECT and not ASSERT, because a fatal assertion returns
// without a value and so cannot stand in a function that returns one.
class Heap32Contract : public HeapTest {
 protected:
  // Values go in through Heap_RecordSet, whose indexes start at 1, so values[0] becomes record 1.
  // An empty list gives an array with no records.
  HMHandle make(const V &values) {
    HMHandle h = Heap_RecordAlloc(heap, uint32_t(values.size()), 4, 32);
    EXPECT_NE(h, 0u);
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(Heap_RecordSet(h, int32_t(i + 1), &values[i]), 1);
    return h;
  }
  // Takes the length from the array itself, so comparing the result with a list checks the record
  // count as well as the contents.
  static V values(HMHandle h) {
    V out(Heap_RecordCount(h));
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(Heap_RecordGet(h, int32_t(i + 1), &out[i]), 1);
    return out;
  }
  // An array of `count` records of `size` bytes; byte j of record i is i * 16 + j.
  HMHandle patterned(uint32_t count, uint16_t size) {
    HMHandle h = Heap_RecordAlloc(heap, count, size, 8);
    EXPECT_NE(h, 0u);
    for (uint32_t i = 1; i <= count; ++i) {
      Bytes r(size);
      // In hexadecimal the first digit names the record and the second the byte, as long as both
      // stay below 16: byte 3 of record 2 is 0x23. A misplaced byte thus tells where it came from.
      for (uint16_t j = 0; j < size; ++j) r[j] = uint8_t(i * 16 + j);
      EXPECT_EQ(Heap_RecordSet(h, int32_t(i), r.data()), 1);
    }
    return h;
  }
};

// ---- heaps and blocks ---------------------------------------------------------------------

TEST_F(Heap32Contract, HeapCountsFollowBlocksAndRecordsAlike) {
  // The steps share these handles by reference and store back what a call returns, since inserting
  // or growing may move the storage. Each row's totals build on the row before, so the order of
  // the rows matters.
  HMHandle a = 0, b = 0, r4 = 0, r6 = 0;
  struct Step {
    const char *what;
    std::function<void()> run;
    int32_t count, size;  // the heap's item count and byte total afterwards
  } steps[] = {
      {"alloc 10", [&] { a = Heap_Alloc(heap, 10); }, 1, 10},
      {"alloc 0", [&] { b = Heap_Alloc(heap, 0); }, 2, 10},
      {"array 2 x 4", [&] { r4 = Heap_RecordAlloc(heap, 2, 4, 32); }, 4, 18},
      {"array 3 x 6", [&] { r6 = Heap_RecordAlloc(heap, 3, 6, 1); }, 7, 36},
      {"insert 2 x 6", [&] { r6 = Heap_RecordInsert(heap, r6, 2, 2, nullptr); }, 9, 48},
      {"expand 3 x 4", [&] { r4 = Heap_RecordExpand(heap, r4, -1, 3, nullptr); }, 12, 60},
      {"copy 4 x 4 into itself", [&] { r4 = Heap_RecordCopy(heap, r4, 2, -1, r4, 1); }, 16, 76},
      {"realloc 10 to 50", [&] { a = Heap_Realloc(heap, a, 50); }, 16, 116},
      {"realloc 0 to 8", [&] { b = Heap_Realloc(heap, b, 8); }, 16, 124},
      {"delete 3 x 4", [&] { Heap_RecordDelete(r4, 2, 3); }, 13, 112},
      {"resize 6-array to 1", [&] { r6 = Heap_RecordResize(heap, r6, 1); }, 9, 88},
      {"resize 6-array to 4", [&] { r6 = Heap_RecordResize(heap, r6, 4); }, 12, 106},
      {"free block 50", [&] { Heap_Free(a); }, 11, 56},
      {"free 4-array", [&] { Heap_RecordFree(heap, r4); }, 5, 32},
      {"free 6-array", [&] { Heap_RecordFree(heap, r6); }, 1, 8},
      {"free block 8", [&] { Heap_Free(b); }, 0, 0},
  };
  for (const Step &s : steps) {
    // A record counts as one item, and its size goes into the byte total. When r4 is copied into
    // itself it has 5 records; records 2 to 5 are appended, adding 4 items and 16 bytes: 12 and 60
    // become 16 and 76. Reallocating a block changes the bytes alone, 10 to 50 adding 40.
    s.run();
    EXPECT_EQ(Heap_GetCount(heap), s.count) << s.what;
    EXPECT_EQ(Heap_GetSize(heap), s.size) << s.what;
  }
}

// The other heap holds one block of 30 bytes and five records of 2, so 6 items and 40 bytes.
// Freeing the block names no heap and still lowers the right one, to 5 items and 10 bytes.
TEST_F(Heap32Contract, HeapsCountOnlyTheirOwnBlocks) {
  HMHeap other = Heap_Create(100);
  ASSERT_NE(other, 0u);
  HMHandle mine = Heap_Alloc(heap, 12);
  HMHandle theirs = Heap_Alloc(other, 30);
  HMHandle array = Heap_RecordAlloc(other, 5, 2, 0);
  EXPECT_EQ(Heap_GetCount(heap), 1);
  EXPECT_EQ(Heap_GetSize(heap), 12);
  EXPECT_EQ(Heap_GetCount(other), 6);
  EXPECT_EQ(Heap_GetSize(other), 40);
  EXPECT_NE(Heap_Free(theirs), 0);  // a block knows its heap
  EXPECT_EQ(Heap_GetCount(other), 5);
  EXPECT_EQ(Heap_GetSize(other), 10);
  EXPECT_EQ(Heap_GetCount(heap), 1);
  // Destroying a heap takes its blocks and arrays with it, not another heap's.
  size_t heaps = win::test::LiveHeapCount();
  EXPECT_NE(Heap_Destroy(other), 0);
  // Compared with the count taken just before, as the number of live heaps depends on what else
  // exists at that time.
  EXPECT_EQ(win::test::LiveHeapCount(), heaps - 1);
  (void)array;
  EXPECT_EQ(Heap_AllocSize(mine), 12);
  EXPECT_EQ(Heap_GetCount(heap), 1);
}

// Makes a heap of its own, since it destroys it. The heap is filled with small blocks, a locked
// block, an array with a locked record and a large block, to show that locks, which stop Heap_Free
// on a block, do not stop Heap_Destroy.
TEST(Heap32ContractHeaps, DestroyTakesEverythingOfTheHeap) {
  size_t heaps = win::test::LiveHeapCount();
  HMHeap h = Heap_Create(0);
  ASSERT_NE(h, 0u);
  // Sizes run from 0 to 299 and start over, so blocks of no bytes are among them.
  for (int i = 0; i < 1000; ++i) ASSERT_NE(Heap_Alloc(h, uint32_t(i % 300)), 0u);
  HMHandle locked = Heap_Alloc(h, 64);
  Heap_Lock(locked);
  HMHandle array = Heap_RecordAlloc(h, 100, 4, 32);
  Heap_RecordLock(array, 50);
  HMHandle big = Heap_Alloc(h, 200000);
  ASSERT_NE(big, 0u);
  EXPECT_NE(Heap_Destroy(h), 0);
  EXPECT_EQ(win::test::LiveHeapCount(), heaps);
}

// The pairs cover growing from nothing, an unchanged size, growth by a single byte, and crossing
// 65536 in both directions.
TEST_F(Heap32Contract, ReallocKeepsTheBytesThatStayAndZeroesTheRest) {
  struct Case {
    uint32_t from, to;
  } cases[] = {{0, 16}, {10, 10}, {100, 10}, {16, 70000}, {70000, 5}, {1, 4096}, {300, 301}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    HMHandle b = Heap_Alloc(heap, c.from);
    ASSERT_NE(b, 0u);
    auto *bytes = static_cast<uint8_t *>(Heap_GetAddress(b));
    // Neighbouring bytes differ by 7, so contents shifted by one place would not compare equal.
    for (uint32_t i = 0; i < c.from; ++i) bytes[i] = uint8_t(i * 7 + 1);
    Heap_Lock(b);
    HMHandle r = Heap_Realloc(heap, b, c.to);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(r % 2, 0u);
    // Fetched again because the block may have moved, which would leave the old pointer dangling.
    bytes = static_cast<uint8_t *>(Heap_GetAddress(r));
    for (uint32_t i = 0; i < c.to; ++i) ASSERT_EQ(bytes[i], i < c.from ? uint8_t(i * 7 + 1) : 0) << i;
    // The cast cuts the expected size to 16 bits as the call does: 70000 is expected as 4464,
    // while the heap's total below stays 70000.
    EXPECT_EQ(Heap_AllocSize(r), uint16_t(c.to));
    EXPECT_EQ(Heap_GetSize(heap), int32_t(c.to));
    EXPECT_EQ(Heap_GetCount(heap), 1);
    EXPECT_EQ(Heap_LockCount(r), 1);  // the lock travels with the block
    EXPECT_EQ(Heap_Lock(r), Heap_GetAddress(r));
    EXPECT_EQ(Heap_Unlock(r), 1);
    EXPECT_EQ(Heap_Unlock(r), 1);
    // Each case has to end with an empty heap, as the totals above are compared with this one
    // block's size.
    EXPECT_NE(Heap_Free(r), 0);
  }
}

// A block shrunk and grown again within its room, or moved by growing past it: whatever
// grows is zero, whatever stays keeps its bytes, with serialisation on and off.
TEST_F(Heap32Contract, ReallocShrunkThenRegrownZeroesWhatGrewBack) {
  // The first three rows end within or just beyond the first size, and {48, 47, 48} leaves a
  // single byte to be cleared. {200, 17, 900} and {64, 64, 2000} go far beyond it, the latter
  // without shrinking first.
  struct Case {
    uint32_t first, shrunk, regrown;
  } cases[] = {{100, 10, 100}, {100, 1, 112}, {48, 47, 48}, {200, 17, 900}, {1000, 3, 1024}, {64, 64, 2000}};
  for (int serialised = 0; serialised < 2; ++serialised) {
    // The first pass switches serialisation off and the second switches it on again, so the heap
    // is left as a new one starts.
    Heap_Serialize(heap, serialised);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::to_string(c.first) + " -> " + std::to_string(c.shrunk) + " -> " + std::to_string(c.regrown));
      HMHandle b = Heap_Alloc(heap, c.first);
      ASSERT_NE(b, 0u);
      // Fills the block with a nonzero byte. Without it, the part given up and taken back would be
      // zero anyway and the test could not notice a missing clear.
      std::memset(Heap_GetAddress(b), 0xEE, c.first);
      b = Heap_Realloc(heap, b, c.shrunk);
      ASSERT_NE(b, 0u);
      b = Heap_Realloc(heap, b, c.regrown);
      ASSERT_NE(b, 0u);
      auto *bytes = static_cast<uint8_t *>(Heap_GetAddress(b));
      // For {100, 10, 100}, bytes 0 to 9 must still be 0xEE. Bytes 10 to 99 were 0xEE before the
      // shrink and must now be 0.
      for (uint32_t i = 0; i < c.regrown; ++i) ASSERT_EQ(bytes[i], i < c.shrunk ? 0xEE : 0) << i;
      EXPECT_EQ(Heap_AllocSize(b), uint16_t(c.regrown));
      EXPECT_EQ(Heap_GetSize(heap), int32_t(c.regrown));
      EXPECT_NE(Heap_Free(b), 0);
    }
  }
}

// The checks are repeated after each refusal, on the block and on the array, so that a call which
// fails halfway is noticed at the row that did it.
TEST_F(Heap32Contract, AFailedReallocLeavesTheBlockAsItWas) {
  HMHandle b = Heap_Alloc(heap, 8);
  std::memcpy(Heap_GetAddress(b), "abcdefgh", 8);
  Heap_Lock(b);
  HMHandle array = Heap_RecordAlloc(heap, 1, 4, 32);
  struct Case {
    const char *what;
    HMHeap heap;
    HMHandle handle;
    uint32_t size;
  } cases[] = {{"new size 0", heap, b, 0},          {"null heap", 0, b, 100},
               {"record array", heap, array, 100},   {"array handle without bit 0", heap, array - 1, 100},
               {"odd value", heap, b + 1, 100},      {"inside the block", heap, b + 16, 100}};
  for (const Case &c : cases) {
    EXPECT_EQ(Heap_Realloc(c.heap, c.handle, c.size), 0u) << c.what;
    EXPECT_EQ(Heap_AllocSize(b), 8) << c.what;
    EXPECT_EQ(Heap_LockCount(b), 1) << c.what;
    EXPECT_EQ(std::memcmp(Heap_GetAddress(b), "abcdefgh", 8), 0) << c.what;
    // 8 bytes of the block plus one record of 4, and below, one block plus one record.
    EXPECT_EQ(Heap_GetSize(heap), 12) << c.what;
    EXPECT_EQ(Heap_GetCount(heap), 2) << c.what;
    EXPECT_EQ(Heap_RecordCount(array), 1u) << c.what;
  }
}

// Bit 0 of the argument is the new setting, and the old one is returned. 5 and -1 are both odd, so
// the calls after them return 1. The rows build on each other, starting from the 1 of a new heap.
TEST_F(Heap32Contract, SerializeSwitchesBitZero) {
  struct Case {
    int32_t to, previous;
  } cases[] = {{0, 1}, {0, 0}, {5, 0}, {-1, 1}, {1, 1}, {0, 1}, {0, 0}, {1, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(Heap_Serialize(heap, c.to), c.previous) << c.to;
    // A block is allocated and freed after each switch, as those calls are the ones the setting
    // affects.
    HMHandle b = Heap_Alloc(heap, 40);  // storage calls work either way
    ASSERT_NE(b, 0u);
    EXPECT_NE(Heap_Free(b), 0);
  }
}

TEST_F(Heap32Contract, BlockLockCountIsReadAsSixteenBits) {
  HMHandle b = Heap_Alloc(heap, 4);
  // 65536 is the smallest number of locks whose low 16 bits are all zero.
  for (int i = 0; i < 65536; ++i) ASSERT_EQ(Heap_Lock(b), Heap_GetAddress(b));
  EXPECT_EQ(Heap_LockCount(b), 0);  // 65536 locks: the low 16 bits
  EXPECT_EQ(Heap_Free(b), 0);       // but the block is locked
  EXPECT_EQ(Heap_Unlock(b), 1);
  // One unlock brings the full count from 65536 to 65535, which fits in 16 bits and so is reported
  // unchanged.
  EXPECT_EQ(Heap_LockCount(b), 65535);
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(Heap_Unlock(b), 1);
  // The block is unlocked by now, so another unlock returns 0. The free that follows shows that
  // the full count reached exactly 0.
  EXPECT_EQ(Heap_Unlock(b), 0);
  EXPECT_NE(Heap_Free(b), 0);
}

// Bit 0 tells the two kinds apart: a block's handle is its address, while an array's handle is the
// address of its records plus 1. That holds for empty blocks and arrays too.
TEST_F(Heap32Contract, BlockAndArrayHandlesDiffer) {
  for (uint32_t n : {0u, 1u, 3u, 100u}) {
    HMHandle b = Heap_Alloc(heap, n);
    HMHandle r = Heap_RecordAlloc(heap, n, 3, 0);
    EXPECT_EQ(b & 1, 0u) << n;
    EXPECT_EQ(r & 1, 1u) << n;
    EXPECT_EQ(Heap_RecordHandle(b), 0) << n;
    EXPECT_EQ(Heap_RecordHandle(r), 1) << n;
    EXPECT_EQ(Heap_GetAddress(b), reinterpret_cast<void *>(b)) << n;
    EXPECT_EQ(Heap_GetAddress(r), reinterpret_cast<void *>(r - 1)) << n;
    // For an array the size is that of its records together: 100 records of 3 bytes give 300.
    EXPECT_EQ(Heap_AllocSize(r), uint16_t(n * 3)) << n;
    EXPECT_EQ(Heap_RecordFree(heap, b), 0) << n;  // each kind refuses the other's calls
    EXPECT_EQ(Heap_Free(r), 0) << n;
    EXPECT_EQ(Heap_RecordFree(heap, r), 1) << n;
    EXPECT_NE(Heap_Free(b), 0) << n;
  }
  EXPECT_EQ(Heap_GetCount(heap), 0);
}

// ---- record arrays --------------------------------------------------------------------------

TEST_F(Heap32Contract, RecordCallsUseTheArraysOwnHeapWhateverHeapIsNamed) {
  HMHeap other = Heap_Create(0);
  ASSERT_NE(other, 0u);
  // The heap argument of the record calls is tried as null and as a different live heap. Neither
  // may fail a call or receive any of the records.
  for (HMHeap named : {HMHeap(0), other}) {
    SCOPED_TRACE(named == 0 ? "null heap" : "another heap");
    HMHandle h = make({1, 2});
    uint32_t v = 9;
    h = Heap_RecordInsert(named, h, -1, 1, &v);
    ASSERT_NE(h, 0u);
    h = Heap_RecordExpand(named, h, 1, 2, &v);
    ASSERT_NE(h, 0u);
    h = Heap_RecordCopy(named, h, 1, 1, h, -1);
    ASSERT_NE(h, 0u);
    // From {1, 2}, the insert appends a 9, the expand puts two 9s in front to give {9, 9, 1, 2,
    // 9}, and the copy appends record 1, another 9.
    EXPECT_EQ(values(h), (V{9, 9, 1, 2, 9, 9}));
    h = Heap_RecordResize(named, h, 8);
    ASSERT_NE(h, 0u);
    // Two zero records from the resize bring the array to 8 records of 4 bytes, counted in the
    // heap that made it.
    EXPECT_EQ(Heap_GetCount(heap), 8);
    EXPECT_EQ(Heap_GetSize(heap), 32);
    EXPECT_EQ(Heap_GetCount(other), 0);
    EXPECT_EQ(Heap_GetSize(other), 0);
    EXPECT_EQ(Heap_RecordFree(named, h), 1);
    EXPECT_EQ(Heap_GetCount(heap), 0);
    EXPECT_EQ(Heap_GetSize(heap), 0);
  }
  EXPECT_NE(Heap_Destroy(other), 0);
}

// Heap_AllocSize is the product cut to 16 bits: 2 x 65535 = 131070 gives 65534, and 16384 x 4 =
// 65536 gives 0 although the array is not empty. Count, record size and the heap's total must be
// right all the same.
TEST_F(Heap32Contract, RecordSizesAndCountsBeyondSixteenBits) {
  struct Case {
    uint32_t count;
    uint16_t size;
    uint16_t allocSize;
  } cases[] = {{70000, 1, 4464}, {1, 65535, 65535}, {2, 65535, 65534}, {16384, 4, 0}, {0, 65535, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " x " + std::to_string(c.size));
    HMHandle h = Heap_RecordAlloc(heap, c.count, c.size, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Heap_RecordCount(h), c.count);
    EXPECT_EQ(Heap_RecordSize(h), c.size);
    EXPECT_EQ(Heap_AllocSize(h), c.allocSize);
    EXPECT_EQ(Heap_GetCount(heap), int32_t(c.count));
    EXPECT_EQ(Heap_GetSize(heap), int32_t(c.count * c.size));
    if (c.count > 0) {
      auto *last = static_cast<uint8_t *>(Heap_RecordGetAddress(h, int32_t(c.count)));
      ASSERT_NE(last, nullptr);
      // Reads the last byte of the last record, to show that the storage reaches the full product
      // and not the shortened size.
      EXPECT_EQ(last[c.size - 1], 0);
      // That byte is not the start of its record unless the record size is 1, and it must still
      // lead back to the last record's index.
      EXPECT_EQ(Heap_RecordGetIndex(h, last + c.size - 1), int32_t(c.count));
    }
    EXPECT_EQ(Heap_RecordFree(heap, h), 1);
  }
}

TEST_F(Heap32Contract, SingleRecordsCopyExactlyTheRecordSize) {
  HMHandle h = patterned(3, 6);
  const uint8_t in[6] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
  EXPECT_EQ(Heap_RecordSet(h, 2, in), 1);
  uint8_t out[8];
  // The buffer is 2 bytes longer than a record and prefilled, so that a copy running past 6 bytes
  // shows up in out[6] or out[7].
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(Heap_RecordGet(h, 2, out), 1);
  EXPECT_EQ(std::memcmp(out, in, 6), 0);
  EXPECT_EQ(out[6], 0xEE);  // nothing beyond the record size is written
  EXPECT_EQ(out[7], 0xEE);
  EXPECT_EQ(Heap_RecordGet(h, 1, out), 1);
  // Byte 5 of record 1 and byte 0 of record 3 lie directly beside record 2, so they would be hit
  // first if the set wrote too far either way.
  EXPECT_EQ(out[5], 0x15);  // the neighbours are untouched
  EXPECT_EQ(Heap_RecordGet(h, 3, out), 1);
  EXPECT_EQ(out[0], 0x30);
  auto *r1 = static_cast<uint8_t *>(Heap_GetAddress(h));
  // Records lie back to back without padding: with 6 bytes each, record 3 starts 12 bytes after
  // record 1.
  EXPECT_EQ(Heap_RecordGetAddress(h, 2), r1 + 6);
  EXPECT_EQ(Heap_RecordGetAddress(h, 3), r1 + 12);
  EXPECT_EQ(Heap_RecordLock(h, 3), r1 + 12);
}

// Valid indexes run from 1 to the count. Unlike in the inserting calls, -1 is no shorthand for the
// end here, and an empty array has no valid index.
TEST_F(Heap32Contract, SingleRecordIndexesAreOneBased) {
  HMHandle h = make({1, 2, 3});
  HMHandle empty = Heap_RecordAlloc(heap, 0, 4, 32);
  uint32_t v = 0;
  struct Case {
    HMHandle array;
    int32_t index;
    bool valid;
  } cases[] = {{h, 1, true},      {h, 3, true},      {h, 0, false},    {h, 4, false},  {h, -1, false},
               {h, INT32_MIN, false}, {h, INT32_MAX, false}, {empty, 1, false}, {empty, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(Heap_RecordGet(c.array, c.index, &v), c.valid ? 1 : 0);
    // For a valid index this writes back the value just read, so the array keeps its contents for
    // the later rows.
    EXPECT_EQ(Heap_RecordSet(c.array, c.index, &v), c.valid ? 1 : 0);
    EXPECT_EQ(Heap_RecordGetAddress(c.array, c.index) != nullptr, c.valid);
    EXPECT_EQ(Heap_RecordLock(c.array, c.index) != nullptr, c.valid);
    EXPECT_EQ(Heap_RecordUnlock(c.array, c.index), c.valid ? 1 : 0);
  }
  // For valid indexes the lock and unlock above cancel out, and for the others neither may touch
  // the total.
  EXPECT_EQ(Heap_RecordLockCount(h), 0u);
}

// Takes one lock more than 65536, so a total kept or returned in 16 bits would read 1. In
// contrast, Heap_LockCount on a block gives just the low 16 bits.
TEST_F(Heap32Contract, RecordLockTotalIsThirtyTwoBits) {
  HMHandle h = make({1, 2});
  for (int i = 0; i < 65537; ++i) ASSERT_NE(Heap_RecordLock(h, 1), nullptr);
  EXPECT_EQ(Heap_RecordLockCount(h), 65537u);
  // The array has one total for its records: an unlock through record 2 takes away a lock that was
  // set through record 1.
  EXPECT_EQ(Heap_RecordUnlock(h, 2), 1);  // not locked: the total still drops
  EXPECT_EQ(Heap_RecordLockCount(h), 65536u);
  EXPECT_EQ(Heap_RecordFree(heap, h), 1);  // record locks never refuse anything
}

TEST_F(Heap32Contract, DeletingAndShrinkingGiveUpOneLockPerRecord) {
  struct Case {
    const char *what;
    // Takes the handle by reference, since the resizing rows replace it with the one returned.
    std::function<void(HMHandle &)> run;
    V left;
    uint32_t lockTotal;
  } cases[] = {
      {"delete 2 from 2", [](HMHandle &h) { EXPECT_EQ(Heap_RecordDelete(h, 2, 2), 1); }, {1, 4, 5}, 1},
      {"delete 1 from 5", [](HMHandle &h) { EXPECT_EQ(Heap_RecordDelete(h, 5, 1), 1); }, {1, 2, 3, 4}, 2},
      {"delete 1 from 1", [](HMHandle &h) { EXPECT_EQ(Heap_RecordDelete(h, 1, 1), 1); }, {2, 3, 4, 5}, 2},
      {"delete 0 from 3", [](HMHandle &h) { EXPECT_EQ(Heap_RecordDelete(h, 3, 0), 1); }, {1, 2, 3, 4, 5}, 3},
      {"delete the rest from 2", [](HMHandle &h) { EXPECT_EQ(Heap_RecordDelete(h, 2, -1), 1); }, {1}, 0},
      {"delete 9 from 4", [](HMHandle &h) { EXPECT_EQ(Heap_RecordDelete(h, 4, 9), 1); }, {1, 2, 3}, 1},
      {"delete all 5 from 1", [](HMHandle &h) { EXPECT_EQ(Heap_RecordDelete(h, 1, 5), 1); }, {}, 0},
      {"delete the rest from 1", [](HMHandle &h) { EXPECT_EQ(Heap_RecordDelete(h, 1, -7), 1); }, {}, 0},
      {"resize to 3", [](HMHandle &h) { h = Heap_RecordResize(0, h, 3); }, {1, 2, 3}, 1},
      {"resize to 4", [](HMHandle &h) { h = Heap_RecordResize(0, h, 4); }, {1, 2, 3, 4}, 2},
      {"resize to 0", [](HMHandle &h) { h = Heap_RecordResize(0, h, 0); }, {}, 0},
      {"resize to 7", [](HMHandle &h) { h = Heap_RecordResize(0, h, 7); }, {1, 2, 3, 4, 5, 0, 0}, 3},
  };
  // Each row starts with three locks, and the total falls by the number of records removed but not
  // below 0. Deleting 2 leaves 1, and deleting records 2 to 5 takes 4 from 3 and leaves 0. Which
  // record held the locks does not matter: removing the unlocked record 5 still costs one. A count
  // of 9 from record 4 removes the two records there are, leaving 1.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    HMHandle h = make({1, 2, 3, 4, 5});
    for (int i = 0; i < 3; ++i) Heap_RecordLock(h, 1);  // record 1 holds three locks
    HMHandle before = h;
    // Kept for the comparison below, where shrinking must leave the storage where it is.
    void *address = Heap_GetAddress(h);
    c.run(h);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(values(h), c.left);
    EXPECT_EQ(Heap_RecordLockCount(h), c.lockTotal);
    // Leaves out the row that resizes to 7, the one that grows the array and so may move it.
    if (c.left.size() <= 5) {
      EXPECT_EQ(h, before);  // deleting and shrinking keep the handle and the storage
      EXPECT_EQ(Heap_GetAddress(h), address);
    }
    EXPECT_EQ(Heap_GetCount(heap), int32_t(c.left.size()));
    // The 4-byte records that were removed leave the heap's total at once, even though the array
    // keeps its storage.
    EXPECT_EQ(Heap_GetSize(heap), int32_t(c.left.size() * 4));
    EXPECT_EQ(Heap_RecordFree(heap, h), 1);
  }
}

TEST_F(Heap32Contract, InsertAndExpandIndexAndCountRules) {
  uint32_t v = 7;
  // In the table, index 1 to 3 inserts in front of that record, and 4 or more appends, as does any
  // negative index. Index 0 is refused even with a count of 0, and so is any negative count. With
  // a valid index, a count of 0 succeeds and changes nothing.
  struct Case {
    bool expand;
    int32_t index, count;
    bool refused;
    V after;
  } cases[] = {
      {false, 1, 1, false, {7, 1, 2, 3}},     {false, 3, 1, false, {1, 2, 7, 3}},
      {false, 4, 1, false, {1, 2, 3, 7}},     {false, 5, 1, false, {1, 2, 3, 7}},
      {false, -1, 1, false, {1, 2, 3, 7}},    {false, INT32_MAX, 1, false, {1, 2, 3, 7}},
      {false, -2, 1, false, {1, 2, 3, 7}},    {false, INT32_MIN, 1, false, {1, 2, 3, 7}},  // any negative: behind the last
      {false, 2, 0, false, {1, 2, 3}},        {false, -1, 0, false, {1, 2, 3}},
      {false, 0, 1, true, {1, 2, 3}},         {false, 0, 0, true, {1, 2, 3}},
      {false, 1, -1, true, {1, 2, 3}},        {false, -1, INT32_MIN, true, {1, 2, 3}},
      {false, 1, INT32_MAX, true, {1, 2, 3}},  // beyond the array's limit
      {true, 1, 2, false, {7, 7, 1, 2, 3}},   {true, 4, 3, false, {1, 2, 3, 7, 7, 7}},
      {true, 9, 1, false, {1, 2, 3, 7}},      {true, -1, 2, false, {1, 2, 3, 7, 7}},
      {true, 2, 0, false, {1, 2, 3}},         {true, 0, 0, true, {1, 2, 3}},
      {true, 0, 2, true, {1, 2, 3}},          {true, 2, -1, true, {1, 2, 3}},
      {true, 1, INT32_MAX, true, {1, 2, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.expand ? "expand" : "insert") + " at " + std::to_string(c.index) + " count " +
                 std::to_string(c.count));
    HMHandle h = make({1, 2, 3});
    // Expand repeats one template record, so the address of v serves any count. Insert reads as
    // many consecutive records as the count says, so v is passed for a count of 1 and null
    // otherwise.
    HMHandle r = c.expand ? Heap_RecordExpand(heap, h, c.index, c.count, &v)
                          : Heap_RecordInsert(heap, h, c.index, c.count, c.count == 1 ? &v : nullptr);
    if (c.refused) {
      EXPECT_EQ(r, 0u);
      // A refused call returns 0 and leaves the old array in place, so the checks after this block
      // go on with the old handle.
      r = h;
    } else {
      ASSERT_NE(r, 0u);
      EXPECT_EQ(r & 1, 1u);
      if (c.count == 0) {
        // Inserting nothing must not move the array, so the caller's handle is returned as it was.
        EXPECT_EQ(r, h);
      }
      if (r != h) {
        EXPECT_EQ(Heap_RecordHandle(h), 0);  // the old handle is gone when it moved
      }
    }
    EXPECT_EQ(values(r), c.after);
    EXPECT_EQ(Heap_GetCount(heap), int32_t(c.after.size()));
    // Frees through the handle that is valid at this point, so that the next row finds the heap
    // empty.
    EXPECT_EQ(Heap_RecordFree(heap, r), 1);
  }
}

TEST_F(Heap32Contract, InsertCopiesConsecutiveRecordsOrZeros) {
  const uint32_t src[3] = {11, 12, 13};
  HMHandle h = make({1, 2});
  // The three source records go in front of record 2 in their own order, giving 1, 11, 12, 13, 2.
  h = Heap_RecordInsert(heap, h, 2, 3, src);
  EXPECT_EQ(values(h), (V{1, 11, 12, 13, 2}));
  h = Heap_RecordInsert(heap, h, 1, 2, nullptr);
  EXPECT_EQ(values(h), (V{0, 0, 1, 11, 12, 13, 2}));
  // A null template gives zeros, just as a null source does for insert. Index 3 is the record
  // holding 1, so the zeros land right in front of it.
  h = Heap_RecordExpand(heap, h, 3, 2, nullptr);
  EXPECT_EQ(values(h), (V{0, 0, 0, 0, 1, 11, 12, 13, 2}));
  HMHandle empty = Heap_RecordAlloc(heap, 0, 4, 32);
  empty = Heap_RecordInsert(heap, empty, 1, 3, src);  // index 1 of an empty array: behind the last
  EXPECT_EQ(values(empty), (V{11, 12, 13}));
}

// The rows show which check comes first. A count of 0 returns the target handle as given, provided
// both handles are odd, and looks at neither array nor index: 0x12345 and 0x777 are accepted there
// although they are no arrays. With another count, both arrays, equal record sizes, the first
// index and the target index have to be right.
TEST_F(Heap32Contract, CopyChecksInItsOwnOrder) {
  HMHandle src = make({1, 2, 3});
  HMHandle dst = make({10, 20});
  HMHandle narrow = Heap_RecordAlloc(heap, 3, 2, 32);
  HMHandle empty = Heap_RecordAlloc(heap, 0, 4, 32);
  HMHandle block = Heap_Alloc(heap, 16);
  struct Case {
    const char *what;
    HMHandle source;
    int32_t first, count;
    HMHandle target;
    int32_t at;
    // Besides the marker 1, this is the value to expect: the target itself, or 0 for a refusal. 1
    // cannot be mistaken for a real array, because taking off bit 0 would leave a null address.
    HMHandle result;  // 1: a new target handle
    V after;          // the target's records afterwards
  } cases[] = {
      {"count 0: the target, before anything resolves", 0x12345, 99, 0, dst, 0, dst, {10, 20}},
      {"count 0 with an odd garbage target", 0x12345, 1, 0, 0x777, 1, 0x777, {10, 20}},
      {"count 0 but an even source", block, 1, 0, dst, 1, 0, {10, 20}},
      {"count 0 but an even target", src, 1, 0, block, 1, 0, {10, 20}},
      {"different record sizes", narrow, 1, 1, dst, 1, 0, {10, 20}},
      {"first 0", src, 0, 1, dst, 1, 0, {10, 20}},
      {"first -1", src, -1, 1, dst, 1, 0, {10, 20}},
      {"first beyond the source", src, 4, 1, dst, 1, 0, {10, 20}},
      {"an empty source", empty, 1, -1, dst, 1, 0, {10, 20}},
      {"target index 0", src, 1, 1, dst, 0, 0, {10, 20}},
      {"one record to the front", src, 2, 1, dst, 1, 1, {2, 10, 20}},
      {"to the end, appended", src, 2, -1, dst, -1, 1, {10, 20, 2, 3}},
      {"any negative count: to the end", src, 2, -5, dst, 1, 1, {2, 3, 10, 20}},
      {"a count beyond the source", src, 1, 50, dst, 2, 1, {10, 1, 2, 3, 20}},
      {"a target index beyond the end", src, 3, 1, dst, 9, 1, {10, 20, 3}},
      {"a negative target index other than -1", src, 1, 1, dst, -3, 1, {10, 20, 1}},
      {"into an empty target", src, 1, 2, empty, 1, 1, {1, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    HMHandle target = c.target;
    // A successful copy may move its target and so end the handle in the table. Working on a copy
    // keeps dst and empty valid for the rows after it.
    if (c.result == 1) {  // a fresh copy of the target, so that every row starts the same
      target = c.target == empty ? Heap_RecordAlloc(heap, 0, 4, 32) : make(values(c.target));
    }
    // The copied records go in front of the one at the target index. With first 1 and count 50 the
    // source has just three to give, so into {10, 20} at 2 the result is {10, 1, 2, 3, 20}. First
    // 2 with a negative count takes records 2 and 3.
    HMHandle r = Heap_RecordCopy(heap, c.source, c.first, c.count, target, c.at);
    if (c.result == 1) {
      ASSERT_NE(r, 0u);
      EXPECT_EQ(values(r), c.after);
      EXPECT_EQ(Heap_RecordFree(heap, r), 1);
    } else {
      EXPECT_EQ(r, c.result);
      // Checks dst even where the row names another target, so that a refused call cannot have
      // changed it unnoticed.
      EXPECT_EQ(values(dst), c.after);
    }
  }
  EXPECT_EQ(values(src), (V{1, 2, 3}));
  // The records of src, dst, narrow and empty plus the one block, 9 in all: the targets made for
  // single rows have been freed.
  EXPECT_EQ(Heap_GetCount(heap), 3 + 2 + 3 + 0 + 1);
}

TEST_F(Heap32Contract, LookupRules) {
  // Five records of 6 bytes: byte j of record i is i * 16 + j; record 4 repeats record 2.
  HMHandle h = patterned(5, 6);
  const uint8_t rec2[6] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25};
  ASSERT_EQ(Heap_RecordSet(h, 4, rec2), 1);
  // Bytes 4 and 5 of record 3. Offsets in a lookup start at 1, so the matching rows use offset 5.
  const uint8_t tail3[2] = {0x34, 0x35};
  // Bytes 2 to 4 of record 5, which a lookup finds at offset 3 with length 3.
  const uint8_t mid5[3] = {0x52, 0x53, 0x54};
  struct Case {
    const char *what;
    // first and count choose the window of records, offset and length the part of each record to
    // compare. The result is an index in the whole array and not in the window: starting at 3, the
    // repeat of record 2 is found as 4.
    int32_t first, count, offset, length;
    const void *key;
    int32_t found;
  } cases[] = {
      {"whole record", 1, -1, 1, 6, rec2, 2},
      {"whole record, length to the end", 1, -1, 1, -1, rec2, 2},
      {"from record 3 on", 3, -1, 1, -1, rec2, 4},
      {"a window that ends before the match", 3, 1, 1, -1, rec2, 0},
      {"a window that reaches it", 3, 2, 1, -1, rec2, 4},
      {"a count beyond the end", 3, 100, 1, -1, rec2, 4},
      {"any negative count and length: to the end", 3, -9, 1, -4, rec2, 4},
      {"the last record only", 5, 1, 3, 3, mid5, 5},
      {"offset 5, to the end", 1, -1, 5, -1, tail3, 3},
      {"offset 5, a length beyond the record", 1, -1, 5, 50, tail3, 3},
      {"a field in the middle", 1, -1, 3, 3, mid5, 5},
      {"the key's first bytes only", 1, -1, 1, 2, rec2, 2},
      {"no match", 1, -1, 2, 2, tail3, 0},
      {"first beyond the count", 6, -1, 1, -1, rec2, 0},
      {"first 0", 0, -1, 1, -1, rec2, 0},
      {"first negative", -1, -1, 1, -1, rec2, 0},
      {"count 0", 1, 0, 1, -1, rec2, 0},
      {"length 0", 1, -1, 1, 0, rec2, 0},
      {"offset 0", 1, -1, 0, -1, rec2, 0},
      {"offset negative", 1, -1, -2, -1, rec2, 0},
      {"offset beyond the record", 1, -1, 7, 1, rec2, 0},
      {"no key", 1, -1, 1, -1, nullptr, 0},
  };
  // A negative count or length means up to the end, and one that is too large is cut off there.
  // With offset 5 and length 50, just 2 bytes are compared, which is all that tail3 holds. The key
  // must match at the given offset: tail3 at offset 2 finds nothing. Zero for first, count, offset
  // or length, a window past the end and a null key give 0.
  for (const auto &c : cases) EXPECT_EQ(Heap_RecordLookup(h, c.first, c.count, c.offset, c.length, c.key), c.found) << c.what;
}

// Compares full 4-byte values, where the first match in the window wins: 6 is found at 2 from the
// start, but at 4 from record 3 on.
TEST_F(Heap32Contract, LookupOfWholeFourByteRecords) {
  HMHandle h = make({5, 6, 7, 6, 5});
  struct Case {
    int32_t first, count, offset, length;
    uint32_t key;
    int32_t found;
  } cases[] = {{1, -1, 1, 4, 6, 2}, {3, -1, 1, 4, 6, 4}, {1, -1, 1, -1, 5, 1}, {2, -1, 1, 100, 5, 5},
               {2, 3, 1, 4, 5, 0},  {5, 1, 1, 4, 5, 5},  {1, -1, 1, 4, 8, 0},  {1, -1, 2, -1, 0, 1}};
  // The window of three from record 2 holds 6, 7, 6, so 5 is not found. The last row compares
  // bytes 2 to 4 with zeros; on a little-endian machine a small number has its value in byte 1, so
  // record 1, a 5, already matches.
  for (const auto &c : cases)
    EXPECT_EQ(Heap_RecordLookup(h, c.first, c.count, c.offset, c.length, &c.key), c.found)
        << c.first << " " << c.count << " " << c.offset << " " << c.length << " key " << c.key;
  HMHandle empty = Heap_RecordAlloc(heap, 0, 4, 32);
  uint32_t key = 0;
  // A key of 0 must not match the zeroed storage behind an array without records.
  EXPECT_EQ(Heap_RecordLookup(empty, 1, -1, 1, 4, &key), 0);
}

TEST_F(Heap32Contract, GetIndexOfAddresses) {
  HMHandle h = patterned(3, 6);
  auto *r1 = static_cast<const uint8_t *>(Heap_GetAddress(h));
  struct Case {
    // Measured in bytes from record 1. With 6-byte records, 0 to 5 belong to record 1, 6 to 11 to
    // record 2 and 12 to 17 to record 3. 18 is the first byte behind them and gives 0, as does
    // anything in front.
    ptrdiff_t offset;
    int32_t index;
  } cases[] = {{-1, 0}, {-16, 0}, {0, 1}, {5, 1}, {6, 2}, {11, 2}, {12, 3}, {17, 3}, {18, 0}, {1000, 0}};
  for (const Case &c : cases) EXPECT_EQ(Heap_RecordGetIndex(h, r1 + c.offset), c.index) << c.offset;
  EXPECT_EQ(Heap_RecordGetIndex(h, nullptr), 0);
  HMHandle empty = Heap_RecordAlloc(heap, 0, 6, 8);
  // An empty array still has an address, but no record lies there, so the address has no index.
  EXPECT_EQ(Heap_RecordGetIndex(empty, Heap_GetAddress(empty)), 0);
}

TEST_F(Heap32Contract, SourcesOverlappingTheStorageOutsideItsRecordsAreRefused) {
  // An array with spare room: appends fit without moving.
  HMHandle h = make({1, 2, 3, 4});
  uint32_t v = 5;
  h = Heap_RecordInsert(heap, h, -1, 1, &v);
  // The insert may have moved the array, so the handle is replaced first and the record address is
  // taken further down.
  ASSERT_NE(h, 0u);
  ASSERT_EQ(Heap_RecordDelete(h, 5, 1), 1);  // record 5's old place is now spare room
  // Stays valid through the loop, because each call there is refused and leaves the storage in
  // place.
  auto *r1 = static_cast<const uint8_t *>(Heap_GetAddress(h));
  struct Case {
    const char *what;
    bool expand;
    // For insert, the source covers count records: two from r1 + 12 reach byte 20, but the four
    // records end at 16. For expand it is a single record whatever the count, so the template at
    // r1 + 14 covers bytes 14 to 17 and crosses the end too.
    int32_t index, count;
    const void *src;
  } cases[] = {
      {"straddling the last record", false, -1, 2, r1 + 12},
      {"one byte past the last record", false, 2, 1, r1 + 13},
      {"in the spare room, appending", false, -1, 1, r1 + 16},
      {"in the spare room, inserting", false, 1, 1, r1 + 16},
      {"in front of record 1", false, -1, 1, r1 - 4},
      {"template in the spare room", true, -1, 2, r1 + 16},
      {"template straddling the last record", true, 1, 1, r1 + 14},
      {"template in front of record 1", true, 1, 1, r1 - 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    HMHandle r = c.expand ? Heap_RecordExpand(heap, h, c.index, c.count, c.src)
                          : Heap_RecordInsert(heap, h, c.index, c.count, c.src);
    EXPECT_EQ(r, 0u);
    // Read back after each refusal, to show that no record was shifted to make room before the
    // source was checked.
    EXPECT_EQ(values(h), (V{1, 2, 3, 4}));
    EXPECT_EQ(Heap_GetCount(heap), 4);
  }
  // Where record 1 of an empty array would be is no record either.
  for (uint16_t size : {uint16_t(4), uint16_t(100), uint16_t(40000)}) {
    // Repeated with large records as well. The address passed is where record 1 would go, so the
    // source lies in the array's own storage although there is no record to copy.
    HMHandle empty = Heap_RecordAlloc(heap, 0, size, 0);
    EXPECT_EQ(Heap_RecordInsert(heap, empty, -1, 1, Heap_GetAddress(empty)), 0u) << size;
    EXPECT_EQ(Heap_RecordExpand(heap, empty, 1, 3, Heap_GetAddress(empty)), 0u) << size;
    EXPECT_EQ(Heap_RecordCount(empty), 0u) << size;
    EXPECT_EQ(Heap_RecordFree(heap, empty), 1);
  }
  // Wholly inside the records is fine, read as the records were before the call.
  h = Heap_RecordInsert(heap, h, -1, 1, r1 + 12);
  ASSERT_NE(h, 0u);
  // The source was record 4, whose value 4 now stands at the end a second time. r1 must not be
  // used from here on, as the insert may have moved the records.
  EXPECT_EQ(values(h), (V{1, 2, 3, 4, 4}));
}

}  // namespace
