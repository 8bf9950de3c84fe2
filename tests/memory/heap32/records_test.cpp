// Record arrays through the exports: the documented edge cases, the mended faults (records
// inserted from the array itself, record size 0, deletion never moving storage, spare room)
// and values that are not record-array handles.
#include "heap_fixture.h"

#include <cstring>
#include <vector>

namespace {

// Each test builds an array in the fixture's heap, puts it through a few exported calls and reads
// the content back with values(), so a record that was lost, shifted or overwritten shows up as a
// different list. Records, insert positions and byte offsets are numbered from 1. Calls that may
// grow an array return the handle to go on with, and the tests store it back because the storage
// may have moved; a refusal is 0 and leaves the array usable under its old handle. Heap_GetCount
// and Heap_GetSize are checked beside the content, since the heap counts records, not arrays, and
// adds up their bytes.
class Heap32Records : public HeapTest {
 protected:
  // An array of 4-byte records holding the given values.
  HMHandle make(const std::vector<uint32_t> &values) {
    HMHandle h = Heap_RecordAlloc(heap, uint32_t(values.size()), 4, 32);
    // An ASSERT macro returns without a value and so cannot stand in a function that returns a
    // handle. After a failure here the loop still runs, and each Heap_RecordSet on the 0 handle
    // reports its own refusal.
    EXPECT_NE(h, 0u);
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(Heap_RecordSet(h, int32_t(i + 1), &values[i]), 1);
    return h;
  }
  static std::vector<uint32_t> values(HMHandle h) {
    // A refused handle counts 0 records, so the list comes out empty and the caller's comparison
    // fails without a record being read.
    std::vector<uint32_t> out(Heap_RecordCount(h));
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(Heap_RecordGet(h, int32_t(i + 1), &out[i]), 1);
    return out;
  }
};

using V = std::vector<uint32_t>;

TEST_F(Heap32Records, EmptyArray) {
  HMHandle h = Heap_RecordAlloc(heap, 0, 4, 32);
  ASSERT_NE(h, 0u);
  // The lowest bit marks an array handle. The storage address is the handle with that bit cleared,
  // as the address check below spells out.
  EXPECT_EQ(h & 1, 1u);
  EXPECT_EQ(Heap_RecordHandle(h), 1);
  EXPECT_EQ(Heap_RecordCount(h), 0u);
  EXPECT_EQ(Heap_AllocSize(h), 0);
  EXPECT_EQ(Heap_GetAddress(h), reinterpret_cast<void *>(h & ~uintptr_t(1)));
  // The array exists, but with no records it adds nothing to the heap's count.
  EXPECT_EQ(Heap_GetCount(heap), 0);
  EXPECT_EQ(Heap_RecordFree(heap, h), 1);
}

TEST_F(Heap32Records, SizesAndCounts) {
  HMHandle h = Heap_RecordAlloc(heap, 2, 4, 32);
  EXPECT_EQ(Heap_RecordSize(h), 4);
  EXPECT_EQ(Heap_RecordBlockSize(h), 32);
  EXPECT_EQ(Heap_AllocSize(h), 8);
  EXPECT_EQ(Heap_GetCount(heap), 2);
  EXPECT_EQ(Heap_GetSize(heap), 8);
  // Record 1 starts right at the array's address; nothing lies between them.
  EXPECT_EQ(Heap_GetAddress(h), Heap_RecordGetAddress(h, 1));
  // Records nobody has set yet read as zero.
  EXPECT_EQ(values(h), (V{0, 0}));
  EXPECT_EQ(Heap_RecordFree(heap, h), 1);
  EXPECT_EQ(Heap_GetCount(heap), 0);
  EXPECT_EQ(Heap_GetSize(heap), 0);
}

TEST_F(Heap32Records, AllocRefusals) {
  EXPECT_EQ(Heap_RecordAlloc(heap, 4, 0, 32), 0u);  // record size 0 is refused
  EXPECT_EQ(Heap_RecordAlloc(0, 4, 4, 32), 0u);
  // The records alone would take 0x7FFFFFFF * 2 = 0xFFFFFFFE bytes. The count below stays 0
  // because none of the three refusals leaves anything behind.
  EXPECT_EQ(Heap_RecordAlloc(heap, 0x7FFFFFFFu, 2, 32), 0u);  // beyond the 32-bit byte total
  EXPECT_EQ(Heap_GetCount(heap), 0);
}

TEST_F(Heap32Records, InsertPositions) {
  struct Case {
    int32_t index;
    // Only compared with 0. The handle that comes back cannot be known beforehand, so 1 stands for
    // any handle that is not 0.
    HMHandle expected;  // 0: refused
  } cases[] = {{-1, 1}, {3, 1}, {7, 1}, {-5, 1}, {0, 0}};
  // With two records, 3 is the place right behind the last one. Positions further out (7) and all
  // the negative ones tried append as well; only 0 is refused.
  for (const Case &c : cases) {
    HMHandle h = make({1, 2});
    HMHandle r = Heap_RecordInsert(heap, h, c.index, 3, nullptr);
    if (c.expected == 0) {
      EXPECT_EQ(r, 0u) << c.index;
      EXPECT_EQ(values(h), (V{1, 2}));
    } else {
      ASSERT_NE(r, 0u) << c.index;
      EXPECT_EQ(values(r), (V{1, 2, 0, 0, 0})) << c.index;
      // The loop frees whichever handle is current: the returned one after an insertion, the old
      // one after a refusal.
      h = r;
    }
    Heap_RecordFree(heap, h);
  }
  EXPECT_EQ(Heap_GetCount(heap), 0);
}

TEST_F(Heap32Records, InsertCounts) {
  HMHandle h = make({1, 2});
  // A count of -1 does not mean "all" here, as it does for copy and delete.
  EXPECT_EQ(Heap_RecordInsert(heap, h, 1, -1, nullptr), 0u);
  // Inserting nothing hands back the same handle, but the position is still checked: the next
  // call, with position 0, is refused even for 0 records.
  EXPECT_EQ(Heap_RecordInsert(heap, h, 1, 0, nullptr), h);
  EXPECT_EQ(Heap_RecordInsert(heap, h, 0, 0, nullptr), 0u);
  uint32_t src[2] = {7, 8};
  // New records go in front of the record at the given position: 7 and 8 land before record 2,
  // which moves to position 4.
  h = Heap_RecordInsert(heap, h, 2, 2, src);
  EXPECT_EQ(values(h), (V{1, 7, 8, 2}));
  EXPECT_EQ(Heap_GetCount(heap), 4);
  EXPECT_EQ(Heap_GetSize(heap), 16);
}

TEST_F(Heap32Records, InsertBeforeALockedRecordMovesItsLock) {
  HMHandle h = make({10, 20});
  ASSERT_NE(Heap_RecordLock(h, 1), nullptr);
  uint32_t v = 5;
  h = Heap_RecordInsert(heap, h, 1, 1, &v);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(values(h), (V{5, 10, 20}));
  // The total covers the whole array, so it is still 1 although the locked record, 10, now sits at
  // position 2.
  EXPECT_EQ(Heap_RecordLockCount(h), 1u);
  // Unlocking record 1 (new, unlocked) lowers the total but no record count; record 2 keeps
  // its lock, which a delete of record 2 then gives up.
  EXPECT_EQ(Heap_RecordUnlock(h, 1), 1);
  EXPECT_EQ(Heap_RecordLockCount(h), 0u);
  ASSERT_NE(Heap_RecordLock(h, 3), nullptr);
  EXPECT_EQ(Heap_RecordLockCount(h), 1u);
}

TEST_F(Heap32Records, ExpandWithATemplate) {
  HMHandle h = make({1, 2, 3});
  uint32_t t = 9;
  // Expand repeats a single template record, where an insertion reads as many source records as it
  // adds: three 9s go in before record 2.
  h = Heap_RecordExpand(heap, h, 2, 3, &t);
  EXPECT_EQ(values(h), (V{1, 9, 9, 9, 2, 3}));
  h = Heap_RecordExpand(heap, h, -1, 2, nullptr);
  EXPECT_EQ(values(h), (V{1, 9, 9, 9, 2, 3, 0, 0}));
  // The two refused results are not stored in h, which stays valid. The heap then counts 3 + 3 + 2
  // = 8 records.
  EXPECT_EQ(Heap_RecordExpand(heap, h, 0, 1, &t), 0u);
  EXPECT_EQ(Heap_RecordExpand(heap, h, 1, -2, &t), 0u);
  EXPECT_EQ(Heap_GetCount(heap), 8);
}

TEST_F(Heap32Records, InsertFromInsideTheSameArrayReadsTheSourceFirst) {
  HMHandle h = make({1, 2, 3, 4});  // no spare room: the insertion moves the storage
  // The source, records 3 and 4, lies in the very storage the call replaces, so it has to be read
  // before that storage is given up.
  h = Heap_RecordInsert(heap, h, 1, 2, Heap_RecordGetAddress(h, 3));
  ASSERT_NE(h, 0u);
  EXPECT_EQ(values(h), (V{3, 4, 1, 2, 3, 4}));
  // A source that straddles the insertion point.
  h = Heap_RecordInsert(heap, h, 3, 2, Heap_RecordGetAddress(h, 2));
  EXPECT_EQ(values(h), (V{3, 4, 4, 1, 1, 2, 3, 4}));
  // A template inside the array, behind the insertion point.
  h = Heap_RecordExpand(heap, h, 1, 3, Heap_RecordGetAddress(h, 8));
  EXPECT_EQ(values(h), (V{4, 4, 4, 3, 4, 4, 1, 1, 2, 3, 4}));
}

TEST_F(Heap32Records, CopyBetweenArrays) {
  HMHandle src = make({1, 2, 3});
  HMHandle dst = make({10, 20, 30, 40, 50});
  EXPECT_EQ(Heap_RecordCopy(heap, src, 99, 0, dst, 0), dst);  // count 0: nothing is checked
  // Copying inserts and overwrites nothing: source records 2 and 3 go in before record 3 of the
  // target, and 30 moves back by two.
  dst = Heap_RecordCopy(heap, src, 2, 2, dst, 3);
  EXPECT_EQ(values(dst), (V{10, 20, 2, 3, 30, 40, 50}));
  // A count of -1 takes everything from the first record on, and position -1 appends.
  dst = Heap_RecordCopy(heap, src, 1, -1, dst, -1);
  EXPECT_EQ(values(dst), (V{10, 20, 2, 3, 30, 40, 50, 1, 2, 3}));
  // The count is cut to what the source has: from record 3 of 3 only one record is left, so 100
  // copies one.
  dst = Heap_RecordCopy(heap, src, 3, 100, dst, 1);
  EXPECT_EQ(values(dst), (V{3, 10, 20, 2, 3, 30, 40, 50, 1, 2, 3}));
  EXPECT_EQ(values(src), (V{1, 2, 3}));
  // 3 in the source, and 5 + 2 + 3 + 1 = 11 in the target.
  EXPECT_EQ(Heap_GetCount(heap), 14);
}

TEST_F(Heap32Records, CopyRefusals) {
  HMHandle src = make({1, 2, 3});
  HMHandle dst = make({10});
  HMHandle wide = Heap_RecordAlloc(heap, 2, 8, 32);
  HMHandle block = Heap_Alloc(heap, 16);
  struct Case {
    HMHandle source;
    int32_t first;
    HMHandle target;
    int32_t at;
  } cases[] = {{src, 1, wide, -1}, {src, 0, dst, -1}, {src, 4, dst, -1}, {src, 1, dst, 0},
               {block, 1, dst, -1}, {src, 1, block, -1}, {src & ~uintptr_t(1), 1, dst, -1}, {0, 1, dst, -1}};
  for (const Case &c : cases) EXPECT_EQ(Heap_RecordCopy(heap, c.source, c.first, 1, c.target, c.at), 0u);
  EXPECT_EQ(values(dst), (V{10}));
  // Three records in src, one in dst, two in wide, and the plain block, which counts once whatever
  // its size.
  EXPECT_EQ(Heap_GetCount(heap), 3 + 1 + 2 + 1);
}

TEST_F(Heap32Records, CopyWithinOneArrayCopiesTheRecordsAsTheyWere) {
  HMHandle h = make({1, 2, 3, 4, 5});
  // Records 2 to 4 (2, 3, 4) go in before record 3, in the middle of the copied range, and still
  // arrive unchanged.
  h = Heap_RecordCopy(heap, h, 2, 3, h, 3);
  EXPECT_EQ(values(h), (V{1, 2, 2, 3, 4, 3, 4, 5}));
  // "All" means the 8 records present when the call starts; the end that moves while appending
  // does not extend the range, so the result is 16 records.
  h = Heap_RecordCopy(heap, h, 1, -1, h, -1);
  EXPECT_EQ(values(h), (V{1, 2, 2, 3, 4, 3, 4, 5, 1, 2, 2, 3, 4, 3, 4, 5}));
}

TEST_F(Heap32Records, DeleteKeepsTheHandle) {
  HMHandle h = make({1, 2, 3, 4, 5});
  void *first = Heap_GetAddress(h);
  EXPECT_EQ(Heap_RecordDelete(h, 2, 2), 1);
  EXPECT_EQ(values(h), (V{1, 4, 5}));
  EXPECT_EQ(Heap_RecordDelete(h, 1, 0), 1);
  EXPECT_EQ(values(h), (V{1, 4, 5}));
  // A count of -1 deletes up to the end: records 2 and 3 here.
  EXPECT_EQ(Heap_RecordDelete(h, 2, -1), 1);
  EXPECT_EQ(values(h), (V{1}));
  EXPECT_EQ(Heap_GetAddress(h), first);
  // Count and size follow the remaining record, even though the storage has stayed where it was.
  EXPECT_EQ(Heap_GetCount(heap), 1);
  EXPECT_EQ(Heap_GetSize(heap), 4);
}

TEST_F(Heap32Records, DeleteEverythingDropsEveryLock) {
  HMHandle h = make({1, 2, 3});
  Heap_RecordLock(h, 1);
  Heap_RecordLock(h, 1);
  Heap_RecordLock(h, 3);
  EXPECT_EQ(Heap_RecordLockCount(h), 3u);
  EXPECT_EQ(Heap_RecordDelete(h, 3, 1), 1);  // gives up one lock
  EXPECT_EQ(Heap_RecordLockCount(h), 2u);
  // Record 1 holds the two remaining locks, so deleting it takes the total from 2 to 0.
  EXPECT_EQ(Heap_RecordDelete(h, 1, -1), 1);
  EXPECT_EQ(Heap_RecordCount(h), 0u);
  EXPECT_EQ(Heap_RecordLockCount(h), 0u);
  // An array with no records left is still an array, unlike one that was freed.
  EXPECT_EQ(Heap_RecordHandle(h), 1);
  h = Heap_RecordInsert(heap, h, -1, 1, nullptr);  // and it grows again
  EXPECT_EQ(values(h), (V{0}));
}

TEST_F(Heap32Records, DeleteRefusals) {
  HMHandle h = make({1, 2});
  // For a delete, index -1 is not the end, as it is for an insertion, but simply out of range.
  for (int32_t index : {0, 3, -1}) EXPECT_EQ(Heap_RecordDelete(h, index, 1), 0) << index;
  EXPECT_EQ(Heap_RecordDelete(h & ~uintptr_t(1), 1, 1), 0);
  EXPECT_EQ(values(h), (V{1, 2}));
}

TEST_F(Heap32Records, Resize) {
  HMHandle h = make({1, 2});
  EXPECT_EQ(Heap_RecordResize(heap, h, 2), h);
  EXPECT_EQ(Heap_RecordResize(heap, h, -1), 0u);
  h = Heap_RecordResize(heap, h, 5);
  EXPECT_EQ(values(h), (V{1, 2, 0, 0, 0}));
  EXPECT_EQ(Heap_GetSize(heap), 20);
  EXPECT_EQ(Heap_RecordResize(heap, h, 1), h);  // shrinking never moves
  EXPECT_EQ(values(h), (V{1}));
  h = Heap_RecordResize(heap, h, 3);  // the bytes that come back are zero
  // Record 2 held the value 2 before the array shrank; growing again must show 0 there, not that
  // old value.
  EXPECT_EQ(values(h), (V{1, 0, 0}));
  Heap_RecordLock(h, 2);
  EXPECT_EQ(Heap_RecordResize(heap, h, 0), h);
  EXPECT_EQ(Heap_RecordCount(h), 0u);
  EXPECT_EQ(Heap_RecordLockCount(h), 0u);
  EXPECT_EQ(Heap_GetCount(heap), 0);
}

TEST_F(Heap32Records, Lookup) {
  HMHandle h = make({0x01020304, 0x0A0B0C0D, 0x01020304, 0x11220C0D});
  uint32_t key = 0x01020304;
  EXPECT_EQ(Heap_RecordLookup(h, 1, -1, 1, 4, &key), 1);
  EXPECT_EQ(Heap_RecordLookup(h, 2, -1, 1, 4, &key), 3);
  // The search covers one record from record 2 on, so the match in record 3 is out of reach.
  EXPECT_EQ(Heap_RecordLookup(h, 2, 1, 1, 4, &key), 0);
  EXPECT_EQ(Heap_RecordLookup(h, 1, -1, 1, -1, &key), 1);
  EXPECT_EQ(Heap_RecordLookup(h, 5, -1, 1, 4, &key), 0);
  uint16_t low = 0x0C0D;  // little-endian: bytes 1-2 of each record are its low half
  // Record 4 has the same low half, 0x0C0D; the earlier record wins.
  EXPECT_EQ(Heap_RecordLookup(h, 1, -1, 1, 2, &low), 2);
  uint16_t high = 0x1122;  // offset 3, to the end: the last two bytes
  EXPECT_EQ(Heap_RecordLookup(h, 1, -1, 3, -1, &high), 4);
  EXPECT_EQ(Heap_RecordLookup(h, 1, -1, 3, 100, &high), 4);
  struct Case {
    int32_t first, count, offset, length;
    const void *key;
  } refused[] = {{1, 0, 1, 4, &key}, {1, -1, 1, 0, &key}, {0, -1, 1, 4, &key}, {1, -1, 0, 4, &key},
                 {1, -1, 5, 1, &key}, {1, -1, 1, 4, nullptr}, {-3, -1, 1, 4, &key}};
  for (const Case &c : refused) EXPECT_EQ(Heap_RecordLookup(h, c.first, c.count, c.offset, c.length, c.key), 0);
}

TEST_F(Heap32Records, LookupOverManyRecordsFindsTheFirstMatch) {
  HMHandle h = Heap_RecordAlloc(heap, 1000, 4, 32);
  for (int32_t i = 1; i <= 1000; ++i) {
    uint32_t v = uint32_t(i % 250);
    Heap_RecordSet(h, i, &v);
  }
  for (uint32_t key : {0u, 1u, 17u, 249u, 250u}) {
    // The values run 1 to 249, then 0, four times over: 0 first appears in record 250, 17 in
    // record 17, and 250 nowhere.
    int32_t expected = key == 0 ? 250 : key < 250 ? int32_t(key) : 0;
    EXPECT_EQ(Heap_RecordLookup(h, 1, -1, 1, 4, &key), expected) << key;
  }
  uint32_t key = 17;
  // The next 17 after record 17 is in record 267, as 267 % 250 = 17. The second search covers
  // records 18 to 266 and stops just short of it.
  EXPECT_EQ(Heap_RecordLookup(h, 18, -1, 1, 4, &key), 267);
  EXPECT_EQ(Heap_RecordLookup(h, 18, 249, 1, 4, &key), 0);
}

TEST_F(Heap32Records, SingleRecordsAndLocks) {
  HMHandle h = make({1, 2, 3});
  uint32_t v = 0;
  for (int32_t bad : {0, 4, -1}) {
    EXPECT_EQ(Heap_RecordGet(h, bad, &v), 0);
    EXPECT_EQ(Heap_RecordSet(h, bad, &v), 0);
    EXPECT_EQ(Heap_RecordGetAddress(h, bad), nullptr);
    EXPECT_EQ(Heap_RecordLock(h, bad), nullptr);
    EXPECT_EQ(Heap_RecordUnlock(h, bad), 0);
  }
  EXPECT_EQ(Heap_RecordGet(h, 1, nullptr), 0);
  EXPECT_EQ(Heap_RecordSet(h, 1, nullptr), 0);
  EXPECT_EQ(Heap_RecordUnlock(h, 2), 1);  // not locked: still 1
  EXPECT_EQ(Heap_RecordLock(h, 2), Heap_RecordGetAddress(h, 2));
  EXPECT_EQ(Heap_RecordLock(h, 3), Heap_RecordGetAddress(h, 3));
  // The unlock of record 2 above met a total of 0 and left it there, so two locks make exactly 2.
  EXPECT_EQ(Heap_RecordLockCount(h), 2u);
  EXPECT_EQ(Heap_RecordUnlock(h, 1), 1);  // record 1 has no lock, the total still drops
  EXPECT_EQ(Heap_RecordLockCount(h), 1u);
  EXPECT_EQ(Heap_RecordFree(heap, h), 1);  // locked records do not prevent it
  EXPECT_EQ(Heap_GetCount(heap), 0);
}

TEST_F(Heap32Records, GetIndex) {
  HMHandle h = make({1, 2, 3, 4});
  auto *r1 = static_cast<char *>(Heap_RecordGetAddress(h, 1));
  auto *r3 = static_cast<char *>(Heap_RecordGetAddress(h, 3));
  EXPECT_EQ(Heap_RecordGetIndex(h, r3 + 1), 3);
  EXPECT_EQ(Heap_RecordGetIndex(h, r1), 1);
  EXPECT_EQ(Heap_RecordGetIndex(h, r1 - 1), 0);
  // Four records of 4 bytes fill offsets 0 to 15. Offset 16 is already outside, while offset 15
  // still belongs to record 4.
  EXPECT_EQ(Heap_RecordGetIndex(h, r1 + 16), 0);
  EXPECT_EQ(Heap_RecordGetIndex(h, r1 + 15), 4);
  EXPECT_EQ(Heap_RecordGetIndex(h, nullptr), 0);
}

TEST_F(Heap32Records, OneAtATimeAppendsUseSpareRoom) {
  HMHandle h = Heap_RecordAlloc(heap, 1, 4, 32);
  int moves = 0;
  for (uint32_t i = 0; i < 100000; ++i) {
    HMHandle next = Heap_RecordInsert(heap, h, -1, 1, &i);
    ASSERT_NE(next, 0u);
    // A changed handle is the sign that the storage moved, as the handle is made from its address.
    if (next != h) ++moves;
    h = next;
  }
  EXPECT_LE(moves, 40);  // geometric growth: the storage moves O(log n) times
  EXPECT_EQ(Heap_RecordCount(h), 100001u);
  uint32_t v = 0;
  Heap_RecordGet(h, 100001, &v);
  EXPECT_EQ(v, 99999u);
  // 100001 records of 4 bytes; the spare room is not counted.
  EXPECT_EQ(Heap_GetSize(heap), 400004);
}

TEST_F(Heap32Records, ValuesThatAreNotRecordArrays) {
  HMHandle block = Heap_Alloc(heap, 32);
  HMHandle array = make({1, 2});
  alignas(16) unsigned char local[64] = {};
  // The list mixes small numbers, a plain block with and without the lowest bit, an array handle
  // lacking it, an odd address inside the array, one on the stack, and the heap's own handle with
  // the bit set. The bit alone must not make a value pass.
  std::vector<uintptr_t> bad = {0, 1, 3, 17, block, block | 1, array & ~uintptr_t(1), array + 16,
                                   reinterpret_cast<uintptr_t>(local + 33), UINTPTR_MAX, heap | 1};
  uint32_t v = 0;
  for (uintptr_t x : bad) {
    SCOPED_TRACE(x);
    EXPECT_EQ(Heap_RecordHandle(x), 0);
    EXPECT_EQ(Heap_RecordCount(x), 0u);
    EXPECT_EQ(Heap_RecordSize(x), 0);
    EXPECT_EQ(Heap_RecordBlockSize(x), 0);
    EXPECT_EQ(Heap_RecordLockCount(x), 0u);
    EXPECT_EQ(Heap_RecordGet(x, 1, &v), 0);
    EXPECT_EQ(Heap_RecordSet(x, 1, &v), 0);
    EXPECT_EQ(Heap_RecordGetAddress(x, 1), nullptr);
    EXPECT_EQ(Heap_RecordGetIndex(x, &v), 0);
    EXPECT_EQ(Heap_RecordLock(x, 1), nullptr);
    EXPECT_EQ(Heap_RecordUnlock(x, 1), 0);
    EXPECT_EQ(Heap_RecordInsert(heap, x, -1, 1, &v), 0u);
    EXPECT_EQ(Heap_RecordExpand(heap, x, -1, 1, &v), 0u);
    EXPECT_EQ(Heap_RecordCopy(heap, x, 1, 1, array, -1), 0u);
    EXPECT_EQ(Heap_RecordCopy(heap, array, 1, 1, x, -1), 0u);
    EXPECT_EQ(Heap_RecordDelete(x, 1, 1), 0);
    EXPECT_EQ(Heap_RecordResize(heap, x, 4), 0u);
    EXPECT_EQ(Heap_RecordLookup(x, 1, -1, 1, 4, &v), 0);
    EXPECT_EQ(Heap_RecordFree(heap, x), 0);
  }
  // The good array took part in both copies and must be unchanged. The count of 3, two records and
  // the block, shows that no free got through.
  EXPECT_EQ(values(array), (V{1, 2}));
  EXPECT_EQ(Heap_GetCount(heap), 3);
  EXPECT_EQ(Heap_RecordFree(heap, array), 1);
  EXPECT_EQ(Heap_RecordHandle(array), 0);  // released
  EXPECT_EQ(Heap_RecordCount(array), 0u);
}

}  // namespace
