// Record arrays through the exports: the chunked layout's edge cases, single records, chunk
// locks, inserts in their three forms, copies (also of an array into itself), deletes refused
// by record locks, resizes, lookups, arrays larger than 64 KB, and the errors pushed.
#include <cstring>
#include <numeric>

#include "heap16_fixture.h"

using namespace heap16test;

namespace {

// Most tests give record i the value i, so comparing values(h) with an expected list shows a lost,
// repeated or misplaced record at once. Record indexes start at 1 while the vectors start at 0, so
// values(h)[2] is record 3. A call that changes an array returns the handle to go on with, or 0
// when it refuses, except for delete, which returns 1 or 0 and leaves the caller's handle in use.
class Heap16Records : public HeapTest {
 protected:
  // Allocates the n records in one call and then fills them, so the allocation chooses the chunk
  // sizes: numbered(40) is a single chunk of 40, where appended(40) is one of 32 and one of 8.
  HMHandle numbered(uint32_t n, uint16_t perChunk = 32) {
    HMHandle h = HEAP_RECORDALLOC(heap, n, 4, perChunk);
    EXPECT_NE(h, 0u);
    for (uint32_t i = 1; i <= n; ++i) HEAP_RECORDSET(h, int32_t(i), &i);
    return h;
  }
  // Appended one at a time: chunks of 32 records (a full chunk holding the records per chunk
  // is never rebuilt, so each further record starts a new chunk).
  HMHandle appended(uint32_t n) {
    HMHandle h = HEAP_RECORDALLOC(heap, 0, 4, 32);
    for (uint32_t i = 1; i <= n; ++i) h = HEAP_RECORDINSERT(heap, h, -1, 1, &i);
    EXPECT_EQ(HEAP_RECORDCOUNT(h), n);
    return h;
  }
  // Checks each read as it goes, so a record that is counted but can't be read fails here. The
  // result is a copy and stays comparable after the array changes.
  static std::vector<uint32_t> values(HMHandle h) {
    std::vector<uint32_t> out(HEAP_RECORDCOUNT(h));
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(HEAP_RECORDGET(h, int32_t(i + 1), &out[i]), 1);
    return out;
  }
  // Both ends are included: range(1, 3) is {1, 2, 3}, and a from above to gives an empty vector.
  static std::vector<uint32_t> range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> v;
    for (uint32_t i = from; i <= to; ++i) v.push_back(i);
    return v;
  }
};

TEST_F(Heap16Records, EmptyArrayHasAHeaderAndNoChunk) {
  HMHandle h = HEAP_RECORDALLOC(heap, 0, 4, 32);
  ASSERT_NE(h, 0u);
  // Bit 0 set is what tells an array handle from a plain block handle.
  EXPECT_EQ(h & 1, 1u);
  EXPECT_EQ(HEAP_RECORDCOUNT(h), 0u);
  EXPECT_EQ(HEAP_RECORDSIZE(h), 4);
  EXPECT_EQ(HEAP_RECORDBLOCKSIZE(h), 32);
  // The 76 header bytes occupy 80, and the size checks in the next tests use that 80 as the
  // header's share.
  EXPECT_EQ(HEAP_ALLOCSIZE(h), 80u) << "the 76-byte header alone";
  EXPECT_EQ(HEAP_RECORDGETADDRESS(h, 1), nullptr);
}

TEST_F(Heap16Records, ShortChunksAreRoundedUpTo32Places) {
  HMHandle h = HEAP_RECORDALLOC(heap, 10, 4, 0);
  EXPECT_EQ(HEAP_RECORDBLOCKSIZE(h), 32) << "raised to 32";
  // 80 + 32 * 4 = 208 bytes, although the ten records need only 40 of the 128 in the chunk.
  EXPECT_EQ(HEAP_ALLOCSIZE(h), 80u + 32 * 4) << "one chunk of 32 places, 22 free";
  uint32_t v = 11;
  // Record 11 goes into one of the 22 free places, so neither the handle nor the allocated size
  // may change.
  EXPECT_EQ(HEAP_RECORDINSERT(heap, h, -1, 1, &v), h) << "a free place takes the record";
  EXPECT_EQ(HEAP_ALLOCSIZE(h), 80u + 32 * 4);
}

TEST_F(Heap16Records, LargeArraysSplitInto65000ByteChunks) {
  HMHandle h = HEAP_RECORDALLOC(heap, 20000, 4, 32);
  ASSERT_NE(h, 0u);
  // A chunk takes at most 65000 bytes: 65000 / 4 = 16250 records in the first, and the other 3750
  // need 15000 bytes. A chunk of more than 32 records gets no spare places here.
  EXPECT_EQ(HEAP_ALLOCSIZE(h), 80u + 16250 * 4 + 3750 * 4) << "16250 and 3750 records, none free";
  EXPECT_EQ(HEAP_RECORDCOUNT(h), 20000u);
  uint32_t v = 0;
  EXPECT_EQ(HEAP_RECORDGET(h, 20000, &v), 1);
  // The record was never set, so reading 0 shows that a new array starts zeroed, in its last chunk
  // too.
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Heap16Records, ArraysBeyond64KilobytesKeepEveryRecord) {
  constexpr uint32_t kRecords = 100000;  // 400,000 bytes over seven chunks
  HMHandle h = numbered(kRecords, 1000);
  EXPECT_EQ(values(h), range(1, kRecords));
  uint32_t key = 77777;
  // The arguments after the handle are the first record, the number of records (-1 for the rest),
  // the offset in the record counted from 1, the length and the key. Record 77777 lies in the
  // fifth chunk, so the search has to add up the records of the four chunks before it (4 * 16250 =
  // 65000).
  EXPECT_EQ(HEAP_RECORDLOOKUP(h, 1, -1, 1, 4, &key), 77777);
  // Record 65001 is the first of the fifth chunk, where a slip of one at a chunk boundary would
  // show.
  EXPECT_EQ(HEAP_RECORDGETINDEX(h, HEAP_RECORDGETADDRESS(h, 65001)), 65001);
  struct Wide {
    char bytes[3000];
  };
  // 65000 / 3000 gives 21 whole records, so a chunk uses 63000 bytes and 100 records need five
  // chunks.
  HMHandle w = HEAP_RECORDALLOC(heap, 100, sizeof(Wide), 32);  // 300,000 bytes, 21 per chunk
  ASSERT_NE(w, 0u);
  Wide one{};
  for (int i = 1; i <= 100; ++i) {
    std::memset(one.bytes, i, sizeof one.bytes);
    ASSERT_EQ(HEAP_RECORDSET(w, i, &one), 1);
  }
  // Reading starts after every record has been written, and looks at the first and last byte, so a
  // record overlapping its neighbour would show the neighbour's number.
  for (int i = 1; i <= 100; ++i) {
    ASSERT_EQ(HEAP_RECORDGET(w, i, &one), 1);
    EXPECT_EQ(one.bytes[0], char(i));
    EXPECT_EQ(one.bytes[2999], char(i));
  }
  EXPECT_GT(HEAP_ALLOCSIZE(w), 300000u);
}

TEST_F(Heap16Records, InsertIntoAFullChunkReplacesItInOrder) {
  HMHandle h = numbered(32);  // one full chunk
  uint32_t v[2] = {100, 101};
  // The index names the record to insert before: 100 and 101 become records 5 and 6, and the old
  // record 5 becomes record 7. With all 32 places taken the chunk has to be replaced, which must
  // keep the order on both sides of the gap.
  HMHandle after = HEAP_RECORDINSERT(heap, h, 5, 2, v);
  ASSERT_NE(after, 0u);
  std::vector<uint32_t> want = {1, 2, 3, 4, 100, 101};
  for (uint32_t i = 5; i <= 32; ++i) want.push_back(i);
  EXPECT_EQ(values(after), want);
}

TEST_F(Heap16Records, InsertAtAChunksFirstRecordPutsNewChunksBeforeIt) {
  HMHandle h = appended(64);  // two full chunks of 32
  uint32_t v = 500;
  // Record 33 is the first of the second chunk, so nothing has to be split: the new record belongs
  // between the two full chunks.
  HMHandle after = HEAP_RECORDINSERT(heap, h, 33, 1, &v);
  std::vector<uint32_t> want = range(1, 32);
  want.push_back(500);
  for (uint32_t i = 33; i <= 64; ++i) want.push_back(i);
  EXPECT_EQ(values(after), want);
  // A null source inserts zeroed records. The three zeroes become records 1 to 3, and the old
  // record 1 is then record 4, at position 3 of the vector.
  after = HEAP_RECORDINSERT(heap, after, 1, 3, nullptr);
  EXPECT_EQ(values(after)[0], 0u);
  EXPECT_EQ(values(after)[3], 1u);
}

TEST_F(Heap16Records, InsertEdgeCases) {
  HMHandle h = numbered(3);
  EXPECT_EQ(HEAP_RECORDINSERT(heap, h, 0, 1, nullptr), 0u) << "index 0";
  EXPECT_EQ(HEAP_RECORDINSERT(heap, h, 1, -1, nullptr), 0u) << "negative count";
  EXPECT_EQ(HEAP_RECORDINSERT(heap, h, 2, 0, nullptr), h) << "nothing to insert";
  // With three records the last regular insert position is 4; 9 is taken as that and not refused,
  // unlike index 0 above.
  h = HEAP_RECORDINSERT(heap, h, 9, 2, nullptr);  // above count + 1: behind the last
  EXPECT_EQ(values(h), (std::vector<uint32_t>{1, 2, 3, 0, 0}));
  uint32_t t = 9;
  // Expand repeats one source record, where insert reads as many consecutive records as it adds.
  // Three nines go in before record 2.
  h = HEAP_RECORDEXPAND(heap, h, 2, 3, &t);
  EXPECT_EQ(values(h), (std::vector<uint32_t>{1, 9, 9, 9, 2, 3, 0, 0}));
  // The refusals for index 0 and for the negative count report through the return value alone.
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Heap16Records, InsertFromInsideTheSameArrayReadsItFirst) {
  HMHandle h = numbered(32);
  // The insert replaces the full chunk this pointer leads into, so the source has to be read
  // before the old chunk is released.
  const void *src = HEAP_RECORDGETADDRESS(h, 1);  // records 1 and 2, in the chunk about to go
  h = HEAP_RECORDINSERT(heap, h, 2, 2, src);
  std::vector<uint32_t> want = {1, 1, 2};
  for (uint32_t i = 2; i <= 32; ++i) want.push_back(i);
  EXPECT_EQ(values(h), want);
  // The array now has 34 records, the last one holding 32. Forty copies of it go in front, which
  // moves the old record 1 to position 40 of the vector.
  h = HEAP_RECORDEXPAND(heap, h, 1, 40, HEAP_RECORDGETADDRESS(h, 34));
  EXPECT_EQ(values(h)[0], 32u);
  EXPECT_EQ(values(h)[39], 32u);
  EXPECT_EQ(values(h)[40], 1u);
}

TEST_F(Heap16Records, SourcesInsideTheArrayMustBeItsRecords) {
  HMHandle h = appended(40);  // chunks of 32 and of 8 records (32 places)
  const uint32_t before = HEAP_RECORDCOUNT(h);
  // A source is read as one contiguous run, but records 31 to 33 lie in two chunks: 31 and 32 end
  // the first, and 33 starts the second.
  EXPECT_EQ(HEAP_RECORDINSERT(heap, h, 1, 3, HEAP_RECORDGETADDRESS(h, 31)), 0u) << "runs past its chunk";
  // Record 40 is the last one in use. The place behind it belongs to the chunk but holds no
  // record, so it can't serve as a source.
  EXPECT_EQ(HEAP_RECORDINSERT(heap, h, 1, 2, HEAP_RECORDGETADDRESS(h, 40)), 0u) << "runs into free places";
  EXPECT_EQ(HEAP_RECORDCOUNT(h), before);
  // Records 31 and 32 end exactly at the chunk's end, the furthest a source may reach.
  h = HEAP_RECORDINSERT(heap, h, 1, 2, HEAP_RECORDGETADDRESS(h, 31));
  ASSERT_NE(h, 0u);
  EXPECT_EQ(values(h)[0], 31u);
  EXPECT_EQ(values(h)[1], 32u);
  // The two records just inserted in front moved the old record 40 to index 42.
  h = HEAP_RECORDEXPAND(heap, h, -1, 5, HEAP_RECORDGETADDRESS(h, 42));
  EXPECT_EQ(values(h).back(), 40u);
}

TEST_F(Heap16Records, CopyInsertsAndClips) {
  HMHandle src = numbered(5);
  HMHandle dst = HEAP_RECORDALLOC(heap, 5, 4, 32);
  for (uint32_t i = 1; i <= 5; ++i) {
    uint32_t v = 10 * i;
    HEAP_RECORDSET(dst, int32_t(i), &v);
  }
  EXPECT_EQ(HEAP_RECORDCOPY(heap, src, 9, 0, dst, 99), dst) << "count 0 whatever the indexes";
  // Takes two records from record 1 of the source and inserts them before record 3 of the target,
  // whose own records move up and are not overwritten.
  dst = HEAP_RECORDCOPY(heap, src, 1, 2, dst, 3);
  EXPECT_EQ(values(dst), (std::vector<uint32_t>{10, 20, 1, 2, 30, 40, 50}));
  // From record 4 the source has two records left, so 100 is cut to 2; the target index -1
  // appends.
  dst = HEAP_RECORDCOPY(heap, src, 4, 100, dst, -1);
  EXPECT_EQ(values(dst), (std::vector<uint32_t>{10, 20, 1, 2, 30, 40, 50, 4, 5}));
  HMHandle wide = HEAP_RECORDALLOC(heap, 2, 8, 32);
  EXPECT_EQ(HEAP_RECORDCOPY(heap, src, 1, 1, wide, 1), 0u) << "record sizes differ";
  EXPECT_EQ(HEAP_RECORDCOPY(heap, src, 6, 1, dst, 1), 0u) << "first beyond the source";
  // Clearing bit 0 turns the target into a plain block handle, which is refused.
  EXPECT_EQ(HEAP_RECORDCOPY(heap, src, 1, 1, dst & ~HMHandle(1), 1), 0u);
}

TEST_F(Heap16Records, CopyIntoItselfCopiesWhatItHeld) {
  HMHandle h = numbered(32);
  // How much to copy is settled by what the array held before the call: 32 records go in before
  // record 3, giving 2 + 32 + 30 = 64. Reading while inserting would pick up records just added.
  h = HEAP_RECORDCOPY(heap, h, 1, -1, h, 3);
  std::vector<uint32_t> want = {1, 2};
  for (uint32_t i = 1; i <= 32; ++i) want.push_back(i);
  for (uint32_t i = 3; i <= 32; ++i) want.push_back(i);
  EXPECT_EQ(values(h), want);
}

TEST_F(Heap16Records, ChunkLocksCountRecordLocks) {
  HMHandle h = numbered(40);
  EXPECT_EQ(HEAP_RECORDLOCK(h, 3), HEAP_RECORDGETADDRESS(h, 3));
  EXPECT_EQ(HEAP_RECORDLOCKCOUNT(h), 1u);
  // Locks are counted by chunk, not by record. All 40 records share one chunk, so unlocking record
  // 7 ends the lock taken through record 3.
  EXPECT_EQ(HEAP_RECORDUNLOCK(h, 7), 1) << "the same chunk holds the lock";
  EXPECT_EQ(HEAP_RECORDUNLOCK(h, 7), 0);
  EXPECT_EQ(Errors(), (std::vector<PushedError>{{2501, kMessages[4], "KVHEAP.DLL", 0xFFFFFFFE, 0x300}}));
  EH_StackReset();
  // In other calls -1 stands for the end or the rest of the array; here it is refused like any
  // index out of range.
  EXPECT_EQ(HEAP_RECORDUNLOCK(h, -1), 0) << "not a caller's way to unpin chunks";
  EXPECT_EQ(HEAP_RECORDUNLOCK(h, 41), 0);
  EXPECT_EQ(Locations(), (std::vector<uint32_t>{2502, 2502}));
  EXPECT_EQ(Errors()[0].message, kMessages[5]);
  EXPECT_EQ(HEAP_RECORDLOCK(h, 0), nullptr);
  EXPECT_EQ(HEAP_RECORDLOCK(h, 41), nullptr);
}

TEST_F(Heap16Records, DeleteIsRefusedByRecordLocksExceptForEverything) {
  HMHandle h = appended(64);  // chunks of 32
  // Pins the second chunk, records 33 to 64.
  HEAP_RECORDLOCK(h, 40);
  EXPECT_EQ(HEAP_RECORDDELETE(h, 35, 2), 0);
  // Records 30 to 34 begin in the unlocked chunk and reach into the locked one. The whole call is
  // refused, so 30 to 32 must stay too. It pushes 3102, where the range inside a single locked
  // chunk pushed 3101.
  EXPECT_EQ(HEAP_RECORDDELETE(h, 30, 5), 0);
  EXPECT_EQ(Locations(), (std::vector<uint32_t>{3101, 3102}));
  EXPECT_EQ(Errors()[0].message, kMessages[3]);
  EXPECT_EQ(values(h), range(1, 64)) << "nothing changed";
  EXPECT_EQ(HEAP_RECORDDELETE(h, 2, 3), 1) << "the first chunk holds no lock";
  std::vector<uint32_t> want = {1};
  for (uint32_t i = 5; i <= 64; ++i) want.push_back(i);
  EXPECT_EQ(values(h), want);
  // Deleting everything goes through in spite of the lock on record 40, and the lock count goes
  // back to 0 with the chunks.
  EXPECT_EQ(HEAP_RECORDDELETE(h, 1, -1), 1);
  EXPECT_EQ(HEAP_RECORDCOUNT(h), 0u);
  EXPECT_EQ(HEAP_RECORDLOCKCOUNT(h), 0u);
}

TEST_F(Heap16Records, DeleteEdgeCasesKeepTheHandle) {
  HMHandle h = appended(70);
  EXPECT_EQ(HEAP_RECORDDELETE(h, 1, 0), 1);
  EXPECT_EQ(HEAP_RECORDDELETE(h, 0, 1), 0);
  // 71 is one above the count: a valid place to insert, but no record to delete.
  EXPECT_EQ(HEAP_RECORDDELETE(h, 71, 1), 0);
  // The chunks hold 32, 32 and 6 records, so records 33 to 64 are exactly the second. The
  // remaining chunks must join up, with 65 following 32.
  EXPECT_EQ(HEAP_RECORDDELETE(h, 33, 32), 1) << "a whole middle chunk";
  std::vector<uint32_t> want = range(1, 32);
  want.push_back(65);
  for (uint32_t i = 66; i <= 70; ++i) want.push_back(i);
  EXPECT_EQ(values(h), want);
  EXPECT_EQ(HEAP_RECORDDELETE(h, 2, -1), 1);
  EXPECT_EQ(values(h), std::vector<uint32_t>{1});
}

TEST_F(Heap16Records, ResizeZeroesWhatGrowsEvenInReusedPlaces) {
  HMHandle h = numbered(20);
  EXPECT_EQ(HEAP_RECORDRESIZE(heap, h, 20), h);
  EXPECT_EQ(HEAP_RECORDRESIZE(heap, h, -1), 0u);
  h = HEAP_RECORDRESIZE(heap, h, 5);
  EXPECT_EQ(values(h), range(1, 5));
  // Shrinking to 5 left the old values 6 to 10 in the chunk's free places. Growing again has to
  // clear them, or they would come back as records.
  h = HEAP_RECORDRESIZE(heap, h, 10);  // takes back the places records 6 to 10 held
  EXPECT_EQ(values(h), (std::vector<uint32_t>{1, 2, 3, 4, 5, 0, 0, 0, 0, 0}));
  h = HEAP_RECORDRESIZE(heap, h, 0);
  EXPECT_EQ(HEAP_RECORDCOUNT(h), 0u);
  h = HEAP_RECORDRESIZE(heap, h, 100);
  EXPECT_EQ(values(h), std::vector<uint32_t>(100, 0));
}

TEST_F(Heap16Records, LookupFollowsTheWindowAndFieldRules) {
  struct Rec {
    uint8_t b[4];
  };
  HMHandle h = HEAP_RECORDALLOC(heap, 0, 4, 32);
  // Record i + 1 holds the bytes i, i + 1, i % 5 and 7. The first two differ from record to
  // record, while the last two repeat every five records, so a search on them depends on where the
  // window starts.
  for (uint8_t i = 0; i < 50; ++i) {
    Rec r{{i, uint8_t(i + 1), uint8_t(i % 5), 7}};
    h = HEAP_RECORDINSERT(heap, h, -1, 1, &r);
  }
  Rec key{{10, 11, 0, 7}};
  EXPECT_EQ(HEAP_RECORDLOOKUP(h, 1, -1, 1, 4, &key), 11);
  EXPECT_EQ(HEAP_RECORDLOOKUP(h, 12, -1, 1, 4, &key), 0);
  EXPECT_EQ(HEAP_RECORDLOOKUP(h, 51, -1, 1, 4, &key), 0) << "first beyond the count";
  const uint8_t tail[2] = {3, 7};
  // Offset 3 with length -1 compares bytes 3 and 4. The first record with 3 and 7 there is i = 3,
  // which is record 4.
  EXPECT_EQ(HEAP_RECORDLOOKUP(h, 1, -1, 3, -1, tail), 4) << "the last two bytes";
  // The window covers records 5 to 14. Record 4 matches but lies before it, so the answer is i =
  // 8, record 9, counted from the start of the array and not of the window.
  EXPECT_EQ(HEAP_RECORDLOOKUP(h, 5, 10, 3, 1, tail), 9);
  // Three records from record 1 end just before the match at record 4.
  EXPECT_EQ(HEAP_RECORDLOOKUP(h, 1, 3, 3, 1, tail), 0) << "outside the window";
  EXPECT_EQ(HEAP_RECORDLOOKUP(h, 1, -1, 5, 1, tail), 0) << "offset beyond the record";
  EXPECT_EQ(HEAP_RECORDLOOKUP(h, 1, 0, 1, 4, &key), 0);
  EXPECT_EQ(HEAP_RECORDLOOKUP(h, 1, -1, 1, 0, &key), 0);
  EXPECT_EQ(HEAP_RECORDLOOKUP(h, 1, -1, 1, 4, nullptr), 0);
}

TEST_F(Heap16Records, AddressesIndexesAndTheHeader) {
  HMHandle h = numbered(40);
  const auto *header = static_cast<const uint8_t *>(HEAP_GETADDRESS(h));
  uint32_t count;
  std::memcpy(&count, header, 4);
  EXPECT_EQ(count, 40u) << "the header's first field";
  auto *third = static_cast<uint8_t *>(HEAP_RECORDGETADDRESS(h, 3));
  // An address inside a record counts as that record, not just its first byte.
  EXPECT_EQ(HEAP_RECORDGETINDEX(h, third + 1), 3);
  EXPECT_EQ(HEAP_RECORDGETINDEX(h, HEAP_RECORDGETADDRESS(h, 1)), 1);
  EXPECT_EQ(HEAP_RECORDGETINDEX(h, static_cast<uint8_t *>(HEAP_RECORDGETADDRESS(h, 1)) - 1), 0);
  EXPECT_EQ(HEAP_RECORDGETINDEX(h, HEAP_RECORDGETADDRESS(h, 33)), 33);
  void *locked = HEAP_LOCK(h & ~HMHandle(1));
  // This export takes the header's address instead of a handle, and answers only while the
  // header's block is locked; the same kind of call after the unlock gives null.
  EXPECT_EQ(HEAPRECORDGETADDRESS(locked, 35), HEAP_RECORDGETADDRESS(h, 35));
  EXPECT_EQ(HEAPRECORDGETADDRESS(locked, 41), nullptr);
  HEAP_UNLOCK(h & ~HMHandle(1));
  EXPECT_EQ(HEAPRECORDGETADDRESS(header, 1), nullptr) << "not locked";
  // An address that belongs to no heap must give null as well.
  int stack = 0;
  EXPECT_EQ(HEAPRECORDGETADDRESS(&stack, 1), nullptr);
}

TEST_F(Heap16Records, HandleTestIsBitZero) {
  // The test looks at bit 0 alone and doesn't ask whether an array exists: 3 passes although it
  // names none, which is why the queries below must answer 0 for it.
  EXPECT_EQ(HEAP_RECORDHANDLE(3), 1);
  EXPECT_EQ(HEAP_RECORDHANDLE(2), 0);
  EXPECT_EQ(HEAP_RECORDHANDLE(0), 0);
  EXPECT_EQ(HEAP_RECORDCOUNT(3), 0u);
  EXPECT_EQ(HEAP_RECORDSIZE(3), 0);
  EXPECT_EQ(HEAP_RECORDBLOCKSIZE(3), 0);
  EXPECT_TRUE(Errors().empty()) << "these push nothing";
}

TEST_F(Heap16Records, BadArraysPushTheirHeaderRow) {
  uint32_t v = 0;
  HEAP_RECORDGET(3, 1, &v);
  HEAP_RECORDSET(3, 1, &v);
  HEAP_RECORDGETADDRESS(3, 1);
  HEAP_RECORDLOCK(3, 1);
  HEAP_RECORDUNLOCK(3, 1);
  HEAP_RECORDLOCKCOUNT(3);
  HEAP_RECORDGETINDEX(3, &v);
  HEAP_RECORDLOOKUP(3, 1, 1, 1, 4, &v);
  HEAP_RECORDDELETE(3, 1, 1);
  HEAP_RECORDRESIZE(heap, 3, 5);
  HEAP_RECORDFREE(heap, 3);
  HEAP_ALLOCSIZE(3);
  // The list follows the order of the calls above. A location divided by 100 is the number of the
  // export that pushed it, and each export pushes exactly one entry.
  EXPECT_EQ(Locations(),
            (std::vector<uint32_t>{1600, 2300, 2800, 1900, 2500, 2000, 1700, 2900, 3100, 2200, 1501, 2600}));
  for (const PushedError &e : Errors()) EXPECT_EQ(e.errorClass, 8u);
}

TEST_F(Heap16Records, BlocksThatAreNotArrayHeadersAreRefused) {
  // The three fills give the would-be header different contents, such as a record count of 0,
  // 0x11111111 or 0xFFFFFFFF in its first field.
  for (uint8_t fill : {uint8_t(0), uint8_t(0x11), uint8_t(0xFF)}) {
    HMHandle block = HEAP_ALLOC(heap, 300);
    std::memset(HEAP_GETADDRESS(block), fill, 300);
    // Setting bit 0 makes a real block pass for an array handle, so the refusal has to come from
    // the block's contents.
    const HMHandle fake = block | 1;
    uint32_t v = 0;
    EXPECT_EQ(HEAP_RECORDGET(fake, 1, &v), 0);
    EXPECT_EQ(HEAP_RECORDSET(fake, 1, &v), 0);
    EXPECT_EQ(HEAP_RECORDCOUNT(fake), 0u);
    EXPECT_EQ(HEAP_RECORDLOOKUP(fake, 1, -1, 1, 4, &v), 0);
    EXPECT_EQ(HEAP_RECORDINSERT(heap, fake, 1, 1, &v), 0u);
    EXPECT_EQ(HEAP_RECORDDELETE(fake, 1, 1), 0);
    EXPECT_EQ(HEAP_RECORDCOPY(heap, fake, 1, 1, fake, 1), 0u);
    EXPECT_EQ(HEAP_ALLOCSIZE(fake), 0u);
    EXPECT_EQ(HEAP_RECORDGETINDEX(fake, HEAP_GETADDRESS(block)), 0);
    EXPECT_EQ(HEAP_RECORDFREE(heap, fake), 0);
    // The refused calls, HEAP_RECORDFREE among them, must not have released the block, or this
    // free would fail.
    EXPECT_EQ(HEAP_FREE(block), 1) << "left as it was";
  }
}

TEST_F(Heap16Records, RecordSizesThatNoChunkHoldsAreRefused) {
  EXPECT_EQ(HEAP_RECORDALLOC(heap, 1, 0, 32), 0u);
  EXPECT_EQ(HEAP_RECORDALLOC(heap, 1, 65001, 32), 0u);
  EXPECT_EQ(Locations(), (std::vector<uint32_t>{1302, 1302}));
  // 65000 bytes is the largest record, since a record never spans two chunks; the three records
  // take three chunks.
  HMHandle big = HEAP_RECORDALLOC(heap, 3, 65000, 32);
  ASSERT_NE(big, 0u) << "one record per chunk";
  EXPECT_EQ(HEAP_RECORDCOUNT(big), 3u);
}

TEST_F(Heap16Records, FreeRemovesTheArrayAndItsChunks) {
  HMHandle a = numbered(100);
  HMHandle b = numbered(10);
  HEAP_RECORDLOCK(a, 5);
  // The heap counts arrays here, not their chunks or headers.
  EXPECT_EQ(HEAP_GETCOUNT(heap), 2);
  EXPECT_EQ(HEAP_RECORDFREE(heap, a), 1) << "locked records do not prevent it";
  EXPECT_EQ(HEAP_GETCOUNT(heap), 1);
  EXPECT_EQ(values(b), range(1, 10));
  EXPECT_EQ(HEAP_COMPACT(heap, 1), 1);
  EXPECT_EQ(values(b), range(1, 10));
}

TEST_F(Heap16Records, CompactMovesChunksWithoutRecordLocksAndKeepsTheirRecords) {
  std::vector<HMHandle> arrays;
  for (int i = 0; i < 6; ++i) arrays.push_back(numbered(50));
  HEAP_RECORDLOCK(arrays[5], 1);
  // Taken before the frees and the compaction, to be compared with the address afterwards.
  void *pinned = HEAP_RECORDGETADDRESS(arrays[5], 1);
  // Freeing arrays 0, 2 and 4 leaves gaps between the survivors, so compaction has something to
  // close.
  for (int i = 0; i < 5; i += 2) HEAP_RECORDFREE(heap, arrays[i]);
  EXPECT_EQ(HEAP_COMPACT(heap, 1), 1);
  EXPECT_EQ(HEAP_RECORDGETADDRESS(arrays[5], 1), pinned) << "a record lock pins its chunk";
  for (int i = 1; i < 6; i += 2) EXPECT_EQ(values(arrays[i]), range(1, 50));
  EXPECT_EQ(HEAP_GETCOUNT(heap), 3);
}

TEST_F(Heap16Records, ManyArraysGrowTheArrayList) {
  std::vector<HMHandle> arrays;
  for (int i = 0; i < 300; ++i) arrays.push_back(numbered(3));
  EXPECT_EQ(HEAP_GETCOUNT(heap), 300);
  // Freeing every second array thins out the list. The last array made must still be found through
  // its handle.
  for (int i = 0; i < 300; i += 2) EXPECT_EQ(HEAP_RECORDFREE(heap, arrays[size_t(i)]), 1);
  EXPECT_EQ(HEAP_GETCOUNT(heap), 150);
  EXPECT_EQ(values(arrays[299]), range(1, 3));
}

TEST_F(Heap16Records, CopyWhoseChunkCannotBeAllocatedChangesNothing) {
  HMHandle src = numbered(16000);
  HMHandle dst = numbered(32);
  // Records 1 to 32 fill their chunk, so the copy needs a new one of (16000 + 32) * 4 = 64,128
  // bytes.
  w16::test::FailGlobalAlloc(1);  // the new chunk of 64,128 bytes needs a segment of its own
  EXPECT_EQ(HEAP_RECORDCOPY(heap, src, 1, -1, dst, 5), 0u);
  // Oldest entry first: the allocation that failed, then the copy that asked for it. Both arrays
  // are read afterwards to show that nothing was moved before the chunk was secured.
  EXPECT_EQ(Errors(), (std::vector<PushedError>{{210, kMessages[1], "KVHEAP.DLL", 0xFFFFFFFE, 0x300},
                                                {3023, "Heap_Alloc", "KVHEAP.DLL", 0xFFFFFFFF, 0x100}}));
  EXPECT_EQ(values(src), range(1, 16000));
  EXPECT_EQ(values(dst), range(1, 32));
}

TEST_F(Heap16Records, StressModeKeepsEveryArrayIntact) {
  w16::test::SetStressMode(true);
  HMHandle a = numbered(200, 64);
  HMHandle b = numbered(100);
  uint32_t v = 7;
  // Each round goes on with the handle just returned. After 50 rounds a has 200 + 50 records and b
  // has 100 + 100.
  for (int i = 0; i < 50; ++i) {
    a = HEAP_RECORDINSERT(heap, a, 3, 1, &v);
    b = HEAP_RECORDEXPAND(heap, b, -1, 2, &v);
  }
  EXPECT_EQ(HEAP_RECORDCOUNT(a), 250u);
  // Each insert went in at index 3, so record 3 is the newest 7, while the last record is still
  // the original 200.
  EXPECT_EQ(values(a)[2], 7u);
  EXPECT_EQ(values(a).back(), 200u);
  EXPECT_EQ(values(b)[99], 100u);
  EXPECT_EQ(values(b).back(), 7u);
}

}  // namespace
