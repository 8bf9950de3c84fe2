// Heaps and blocks through the exports: segment sizes, allocation over the segments, the
// refusal of sizes above 65000 before any truncation, segments sized for their block,
// locks and unlocks, reallocation, compaction, counts, destruction, and the errors pushed.
#include <cstring>

#include <win16/memory.h>

#include "heap16_fixture.h"

using namespace heap16test;

namespace {

// A heap value is a far pointer to a four-byte cell that holds the header's handle. The cell is
// read anew on each call because the header can move while the heap value stays the same.
uint32_t HeaderHandleOf(HMHeap heap) {
  uint32_t h;
  std::memcpy(&h, w16::FarToPtr(w16::FARPTR(heap), 4), 4);
  return h;
}

// Every export balances its locks on the heap header.
void ExpectHeaderUnlocked(HMHeap heap) {
  const uint32_t h = HeaderHandleOf(heap);
  // The upper word is the selector and the lower word the local handle. A result of 0 means no
  // locks, and it also rules out a freed header, whose flags would read LMEM_INVALID_HANDLE.
  EXPECT_EQ(w16::LocalFlags(w16::SEL(h >> 16), w16::HLOCAL16(h & 0xFFFF)), 0);
}

TEST(Heap16Fixed, VersionAndMaximum) {
  EXPECT_EQ(HEAP_GETAPIVERSION(), 14);
  EXPECT_EQ(HEAP_GETMAXALLOCATION(), 65000u);
}

TEST(Heap16Fixed, FailingAllocWithoutErrorStackKeepsTheCountAtMinusOne) {
  HMHeap heap = HEAP_CREATE(0);
  ASSERT_NE(heap, 0u);
  EXPECT_EQ(HEAP_ALLOC(heap, 70000), 0u);
  EXPECT_EQ(EH_GetNumErrors(), -1);
  EXPECT_EQ(HEAP_DESTROY(heap), 1);
}

class Heap16Create : public ErrorStackTest {};

// One segment serves an initial size up to 64860; a single byte more adds a second segment of
// 4096. For 200000 the heap takes three full segments and one of 8192.
TEST_F(Heap16Create, SegmentsFollowTheInitialSize) {
  struct Case {
    uint32_t initial;
    int32_t bytes;
    size_t segments;
  } cases[] = {{0, 4096, 1}, {100000, 65536 + 36864, 2}, {64860, 65536, 1}, {64861, 65536 + 4096, 2},
               {200000, 3 * 65536 + 8192, 4}};
  for (const Case &c : cases) {
    const size_t before = w16::test::LiveSegments();
    HMHeap heap = HEAP_CREATE(c.initial);
    ASSERT_NE(heap, 0u) << c.initial;
    EXPECT_EQ(HEAP_GETSIZE(heap), c.bytes) << c.initial;
    EXPECT_EQ(w16::test::LiveSegments() - before, c.segments) << c.initial;
    EXPECT_EQ(HEAP_GETCOUNT(heap), 0);
    ExpectHeaderUnlocked(heap);
    EXPECT_EQ(HEAP_DESTROY(heap), 1);
    EXPECT_EQ(w16::test::LiveSegments(), before) << "nothing of the heap is left";
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Heap16Create, RefusedWithoutMemoryAndLeavesNothing) {
  const size_t before = w16::test::LiveSegments();
  // The argument tells which of the coming global allocations fails. Here it is the very first, so
  // no segment exists yet.
  w16::test::FailGlobalAlloc(1);
  EXPECT_EQ(HEAP_CREATE(0), 0u);
  EXPECT_EQ(Locations(), std::vector<uint32_t>{400});
  EXPECT_EQ(Errors()[0].message, kMessages[1]);
  EXPECT_EQ(Errors()[0].errorClass, 0xFFFFFFFEu);
  EH_StackReset();
  // The first segment is obtained and the second is refused, so the heap must give the first one
  // back. The separate location 410 tells this case from the one above.
  w16::test::FailGlobalAlloc(2);
  EXPECT_EQ(HEAP_CREATE(100000), 0u);
  EXPECT_EQ(Locations(), std::vector<uint32_t>{410});
  EXPECT_EQ(w16::test::LiveSegments(), before);
  EH_StackReset();
  EXPECT_EQ(HEAP_CREATE(0xFFFFFFFFu), 0u) << "more segments than a header can list";
  EXPECT_EQ(Locations(), std::vector<uint32_t>{400});
  EXPECT_EQ(w16::test::LiveSegments(), before);
}

class Heap16Blocks : public HeapTest {};

TEST_F(Heap16Blocks, BlocksAreEvenZeroedAndAddressedByLocking) {
  HMHandle b = HEAP_ALLOC(heap, 100);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(b & 1, 0u);
  auto *p = static_cast<uint8_t *>(HEAP_LOCK(b));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(HEAP_GETADDRESS(b), p);
  // Still one: asking for the address takes no lock of its own.
  EXPECT_EQ(HEAP_LOCKCOUNT(b), 1);
  EXPECT_GE(HEAP_ALLOCSIZE(b), 100u);
  EXPECT_EQ(HEAP_UNLOCK(b), 1);
  HMHandle zero = HEAP_ALLOC(heap, 0);
  EXPECT_NE(zero, 0u) << "size 0 gives a block";
  EXPECT_EQ(HEAP_ALLOCSIZE(zero), 0u);
  EXPECT_EQ(HEAP_GETCOUNT(heap), 2);
  ExpectHeaderUnlocked(heap);
}

// Unlocking answers whether the block is now free of locks, not whether a lock was removed: the
// count goes 2, 1, 0 and the answers are 0, 1 and again 1. Freeing is refused while any lock
// remains.
TEST_F(Heap16Blocks, TwoLocksNeedTwoUnlocksBeforeFree) {
  HMHandle b = HEAP_ALLOC(heap, 8);
  HEAP_LOCK(b);
  HEAP_LOCK(b);
  EXPECT_EQ(HEAP_FREE(b), 0);
  EXPECT_EQ(HEAP_UNLOCK(b), 0) << "locks remain";
  EXPECT_EQ(HEAP_UNLOCK(b), 1) << "unlocked now";
  EXPECT_EQ(HEAP_UNLOCK(b), 1) << "a block that is not locked reads as unlocked";
  EXPECT_EQ(HEAP_FREE(b), 1);
  EXPECT_EQ(HEAP_FREE(b), 0);
  EXPECT_TRUE(Errors().empty()) << "these functions push nothing";
}

TEST_F(Heap16Blocks, BadValuesAreRefusedWithoutTouchingMemory) {
  // The values cover zero, an odd number, a selector that belongs to no heap and a value wider
  // than 32 bits.
  for (HMHandle bad : {HMHandle(0), HMHandle(3), HMHandle(0x12345678), HMHandle(0xFFFFFFFFFFull)}) {
    EXPECT_EQ(HEAP_FREE(bad), 0);
    EXPECT_EQ(HEAP_LOCK(bad), nullptr);
    EXPECT_EQ(HEAP_UNLOCK(bad), 0) << "not reported as unlocked";
    EXPECT_EQ(HEAP_LOCKCOUNT(bad), 0);
    // The low bit is cleared for this call, so 3 is tried as 2.
    EXPECT_EQ(HEAP_GETADDRESS(bad & ~HMHandle(1)), nullptr);
    EXPECT_EQ(HEAP_REALLOC(heap, bad, 10), 0u);
  }
  EXPECT_EQ(HEAP_ALLOCSIZE(0), 0u);
  EXPECT_EQ(HEAP_LOCK(heap), nullptr) << "a heap cell is not a block";
  EXPECT_TRUE(Errors().empty());
  // The last value lies in the heap's own segment but not on its cell, so a valid selector alone
  // must not be enough.
  for (HMHeap bad : {HMHeap(0), HMHeap(0x12345678), heap + 8}) {
    EH_StackReset();
    EXPECT_EQ(HEAP_ALLOC(bad, 10), 0u);
    EXPECT_EQ(HEAP_GETCOUNT(bad), 0);
    EXPECT_EQ(HEAP_GETSIZE(bad), 0);
    EXPECT_EQ(HEAP_COMPACT(bad, 1), 0);
    EXPECT_EQ(HEAP_DESTROY(bad), 0);
    // The five locations follow the order of the five calls, one error from each.
    EXPECT_EQ(Locations(), (std::vector<uint32_t>{200, 900, 3400, 300, 500}));
  }
}

// Cut to 16 bits, 65546 would become 10 and 70000 would become 4464, and the caller would get a
// far smaller block than it asked for. The check therefore has to come before the narrowing.
TEST_F(Heap16Blocks, SizesAbove65000AreRefusedBeforeTruncation) {
  const int32_t size = HEAP_GETSIZE(heap);
  for (uint32_t big : {65001u, 65536u, 65536u + 10, 70000u, 0xFFFFFFFFu}) {
    EH_StackReset();
    EXPECT_EQ(HEAP_ALLOC(heap, big), 0u) << big;
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], (PushedError{201, kMessages[1], "KVHEAP.DLL", 0xFFFFFFFE, 0x300}));
  }
  EXPECT_EQ(HEAP_GETSIZE(heap), size) << "no segment added";
  EXPECT_NE(HEAP_ALLOC(heap, 65000), 0u) << "65000 always fits a fresh segment";
}

// Segments grow in steps of 4096 and need some room beyond the block: 4056 bytes still fit a
// segment of 4096, while 4057 need 8192. That is also why a block of exactly 4096 takes 8192.
TEST_F(Heap16Blocks, NewSegmentsAreSizedForTheirBlock) {
  struct Case {
    uint32_t block;
    int32_t segment;
  } cases[] = {{5000, 8192}, {61441, 65536}, {65000, 65536}, {4096, 8192}, {8192, 12288}, {61440, 65536},
               {4000, 4096}, {4056, 4096}, {4057, 8192}};
  for (const Case &c : cases) {
    HMHeap fresh = HEAP_CREATE(0);
    HEAP_ALLOC(fresh, 3000);  // the first segment has no room for the block
    const int32_t before = HEAP_GETSIZE(fresh);
    HMHandle b = HEAP_ALLOC(fresh, c.block);
    ASSERT_NE(b, 0u) << c.block;
    EXPECT_EQ(HEAP_GETSIZE(fresh) - before, c.segment) << c.block;
    EXPECT_TRUE(Errors().empty());
    ExpectHeaderUnlocked(fresh);
    HEAP_DESTROY(fresh);
  }
}

TEST_F(Heap16Blocks, AllocationGoesDownFromTheCurrentSegment) {
  HMHandle small = HEAP_ALLOC(heap, 100);
  HMHandle big = HEAP_ALLOC(heap, 65000);  // a second segment, full, now current
  ASSERT_NE(big, 0u);
  // The upper 16 bits of a handle are the segment's selector, so comparing them shows whether two
  // blocks share a segment.
  EXPECT_NE(big >> 16, small >> 16);
  HMHandle next = HEAP_ALLOC(heap, 600);  // does not fit the current one: the one below
  EXPECT_EQ(next >> 16, small >> 16);
  const int32_t size = HEAP_GETSIZE(heap);
  HMHandle after = HEAP_ALLOC(heap, 4000);  // fits neither: a segment of 4 KB
  EXPECT_EQ(HEAP_GETSIZE(heap), size + 4096);
  EXPECT_NE(after >> 16, small >> 16);
}

TEST_F(Heap16Blocks, NoSegmentMemoryPushes210) {
  // Two blocks of 3000 cannot share the first 4096 bytes, so the next call has to ask for a
  // segment and meets the refusal.
  HEAP_ALLOC(heap, 3000);
  w16::test::FailGlobalAlloc(1);
  EXPECT_EQ(HEAP_ALLOC(heap, 3000), 0u);
  EXPECT_EQ(Errors(), (std::vector<PushedError>{{210, kMessages[1], "KVHEAP.DLL", 0xFFFFFFFE, 0x300}}));
  ExpectHeaderUnlocked(heap);
}

// If the block fails even in the segment made for it, the call gives up instead of adding segment
// after segment. The empty segment stays in the heap, and the next call uses it without a new one.
TEST_F(Heap16Blocks, AllocationTriesTheSegmentMadeForItOnce) {
  HEAP_ALLOC(heap, 3000);
  const size_t segments = w16::test::LiveSegments();
  // The 1st local allocation is the full first segment's refusal, the 2nd the new segment's.
  w16::test::FailLocalAlloc(2);
  EXPECT_EQ(HEAP_ALLOC(heap, 3000), 0u);
  EXPECT_EQ(Locations(), std::vector<uint32_t>{210});
  EXPECT_EQ(w16::test::LiveSegments(), segments + 1) << "one segment added, kept for later";
  w16::test::ResetFailures();
  EH_StackReset();
  EXPECT_NE(HEAP_ALLOC(heap, 3000), 0u) << "and used then";
  EXPECT_EQ(w16::test::LiveSegments(), segments + 1);
}

TEST_F(Heap16Blocks, AllocationTriesEachSegmentOnce) {
  const HMHandle inFirst = HEAP_ALLOC(heap, 3000);
  const HMHandle inSecond = HEAP_ALLOC(heap, 3000);  // the current segment now, not the header's
  ASSERT_NE(inFirst >> 16, inSecond >> 16);
  const size_t segments = w16::test::LiveSegments();
  // The 1st local allocation is the full current segment's refusal, the 2nd the first
  // segment's, the 3rd the new segment's.
  w16::test::FailLocalAlloc(3);
  // A second try in either old segment would use up the third local allocation, and the new
  // segment would then succeed.
  EXPECT_EQ(HEAP_ALLOC(heap, 3000), 0u);
  EXPECT_EQ(Locations(), std::vector<uint32_t>{210});
  EXPECT_EQ(w16::test::LiveSegments(), segments + 1);
  ExpectHeaderUnlocked(heap);
}

TEST_F(Heap16Blocks, NoSegmentIsLeftBehindWhenTheTableCannotGrow) {
  // The loop ends with the first block placed outside the header's segment. By then that segment
  // is full and the heap has two segments; the 14 blocks below bring it to 16.
  while (HEAP_ALLOC(heap, 8) >> 16 == HeaderHandleOf(heap) >> 16) {  // the header cannot grow in place
  }
  for (int i = 0; i < 14; ++i) ASSERT_NE(HEAP_ALLOC(heap, 61441), 0u);  // 16 segments: the table is full
  const size_t segments = w16::test::LiveSegments();
  const int32_t count = HEAP_GETCOUNT(heap);
  // The order matters here: the new segment is obtained before the header is enlarged to list it.
  // When the enlargement fails, that segment must be released, or nothing would refer to it any
  // more.
  w16::test::FailGlobalAlloc(2);  // the new segment comes, the header's new one does not
  EXPECT_EQ(HEAP_ALLOC(heap, 61441), 0u);
  EXPECT_EQ(Locations(), std::vector<uint32_t>{211});
  EXPECT_EQ(w16::test::LiveSegments(), segments);
  EXPECT_EQ(HEAP_GETCOUNT(heap), count);
  ExpectHeaderUnlocked(heap);
  // The forced failure is used up, so the same request now succeeds and shows that the heap was
  // left intact.
  EXPECT_NE(HEAP_ALLOC(heap, 61441), 0u);
}

TEST_F(Heap16Blocks, ReallocKeepsTheHandleInPlaceAndMovesWithTheBytes) {
  HMHandle b = HEAP_ALLOC(heap, 16);
  std::memcpy(HEAP_LOCK(b), "0123456789abcdef", 16);
  HEAP_UNLOCK(b);
  EXPECT_EQ(HEAP_REALLOC(heap, b, 16), b) << "same size";
  EXPECT_EQ(HEAP_REALLOC(heap, b, 200), b) << "grown in its segment";
  // The refusal leaves the block alone, as its size of 200 on the next line shows.
  EXPECT_EQ(HEAP_REALLOC(heap, b, 0), 0u) << "size 0 is refused";
  EXPECT_EQ(HEAP_ALLOCSIZE(b), 200u);
  HMHandle filler = HEAP_ALLOC(heap, 3000);
  ASSERT_NE(filler, 0u);
  // The caller must take the returned handle, because a move frees the old block and its handle no
  // longer resolves.
  HMHandle moved = HEAP_REALLOC(heap, b, 5000);  // cannot stay in the 4 KB segment
  ASSERT_NE(moved, 0u);
  EXPECT_NE(moved, b);
  auto *p = static_cast<const uint8_t *>(HEAP_GETADDRESS(moved));
  EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);
  // Bytes from the old size of 200 onward are new and must read as zero.
  for (int i = 200; i < 5000; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(HEAP_LOCKCOUNT(b), 0);
  EXPECT_EQ(HEAP_GETADDRESS(b), nullptr) << "the old block is gone";
  EXPECT_TRUE(Errors().empty());
}

// The growth to 3000 does not fit beside the 2500-byte block, so the contents go to a new block.
// The old one is locked and cannot be freed, which leaves two blocks: the caller has to unlock and
// free the old one itself.
TEST_F(Heap16Blocks, ReallocOfALockedBlockThatMustMoveKeepsTheOldOne) {
  HMHandle b = HEAP_ALLOC(heap, 1000);
  void *held = HEAP_LOCK(b);
  HEAP_ALLOC(heap, 2500);
  HMHandle moved = HEAP_REALLOC(heap, b, 3000);
  ASSERT_NE(moved, 0u);
  EXPECT_NE(moved, b);
  EXPECT_EQ(HEAP_GETADDRESS(b), held) << "still there for the caller that holds it";
  EXPECT_EQ(HEAP_UNLOCK(b), 1);
  EXPECT_EQ(HEAP_FREE(b), 1);
}

// The failed inner allocation pushes 210 first, then the reallocation adds 3600 with the name of
// the routine that failed. The original block keeps its 3000 bytes.
TEST_F(Heap16Blocks, ReallocWithoutMemoryPushes3600AfterTheAllocationsError) {
  HMHandle b = HEAP_ALLOC(heap, 3000);
  w16::test::FailGlobalAlloc(1);
  EXPECT_EQ(HEAP_REALLOC(heap, b, 6000), 0u);
  EXPECT_EQ(Errors(), (std::vector<PushedError>{{210, kMessages[1], "KVHEAP.DLL", 0xFFFFFFFE, 0x300},
                                                {3600, "Heap_Alloc", "KVHEAP.DLL", 0xFFFFFFFF, 0x100}}));
  EXPECT_EQ(HEAP_ALLOCSIZE(b), 3000u);
}

TEST_F(Heap16Blocks, CompactGivesEmptySegmentsBack) {
  HMHandle first = HEAP_ALLOC(heap, 3000);
  HMHandle second = HEAP_ALLOC(heap, 30000);
  ASSERT_NE(second >> 16, first >> 16);
  const int32_t size = HEAP_GETSIZE(heap);
  EXPECT_EQ(HEAP_FREE(second), 1);
  EXPECT_EQ(HEAP_COMPACT(heap, 0), 1);
  EXPECT_EQ(HEAP_GETSIZE(heap), size) << "kept without the release flag";
  EXPECT_EQ(HEAP_COMPACT(heap, 1), 1);
  // The block of 30000 had a segment of 32768 to itself, eight steps of 4096, and exactly that
  // amount goes back.
  EXPECT_EQ(HEAP_GETSIZE(heap), size - 32768);
  EXPECT_EQ(HEAP_LOCKCOUNT(first), 0);
  EXPECT_NE(HEAP_ALLOC(heap, 100), 0u) << "still usable";
  ExpectHeaderUnlocked(heap);
}

TEST_F(Heap16Blocks, CompactMovesUnlockedBlocksOnly) {
  HMHandle a = HEAP_ALLOC(heap, 500), b = HEAP_ALLOC(heap, 500), c = HEAP_ALLOC(heap, 500);
  std::memset(HEAP_GETADDRESS(c), 'c', 500);
  void *locked = HEAP_LOCK(b);
  void *cAt = HEAP_GETADDRESS(c);
  // Freeing the first block opens a gap below b. Compaction may not close it by moving b, because
  // a locked block's address is held by someone.
  HEAP_FREE(a);
  HEAP_UNLOCK(b);
  HEAP_LOCK(b);
  HEAP_COMPACT(heap, 0);
  EXPECT_EQ(HEAP_GETADDRESS(b), locked);
  HEAP_UNLOCK(b);
  HEAP_FREE(b);
  HEAP_COMPACT(heap, 0);
  // The handle of c stays valid while its address changes, so an address taken without a lock must
  // be fetched again after a compaction.
  EXPECT_NE(HEAP_GETADDRESS(c), cAt) << "slid down";
  EXPECT_EQ(static_cast<const char *>(HEAP_GETADDRESS(c))[499], 'c');
}

TEST_F(Heap16Blocks, CountIsBlocksPlusArrays) {
  HEAP_ALLOC(heap, 10);
  HMHandle array = HEAP_RECORDALLOC(heap, 100, 4, 32);
  ASSERT_NE(array, 0u);
  EXPECT_EQ(HEAP_GETCOUNT(heap), 2);
  // At 4 bytes each, 50,000 records take 200,000 bytes, more than one segment can hold, yet the
  // array still counts as one.
  HEAP_RECORDALLOC(heap, 50000, 4, 32);
  EXPECT_EQ(HEAP_GETCOUNT(heap), 3);
}

TEST_F(Heap16Blocks, TheSeventeenthSegmentEnlargesTheHeader) {
  const uint32_t header = HeaderHandleOf(heap);
  EXPECT_EQ(w16::LocalSize(w16::SEL(header >> 16), w16::HLOCAL16(header & 0xFFFF)), 144);  // 140 rounded
  // Two blocks of 61441 cannot share a segment of 65536, so each brings its own. With the first
  // segment that makes 17, one more than the initial table lists.
  for (int i = 0; i < 16; ++i) ASSERT_NE(HEAP_ALLOC(heap, 61441), 0u);
  // The handle is read again, since enlarging the header may have replaced it.
  const uint32_t now = HeaderHandleOf(heap);
  EXPECT_EQ(w16::LocalSize(w16::SEL(now >> 16), w16::HLOCAL16(now & 0xFFFF)), 272);  // 268 rounded
  ExpectHeaderUnlocked(heap);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Heap16Blocks, HeaderMovesToANewSegmentWhenItCannotGrowInPlace) {
  // Fill the header's segment so that the header cannot grow where it is.
  while (HEAP_ALLOC(heap, 8) >> 16 == HeaderHandleOf(heap) >> 16) {
  }
  const uint32_t before = HeaderHandleOf(heap);
  for (int i = 0; i < 16; ++i) ASSERT_NE(HEAP_ALLOC(heap, 61441), 0u);
  // The heap value held by the caller is unchanged, but its cell now names the new header. Code
  // that kept the old header's handle across an allocation would be using a freed one.
  EXPECT_NE(HeaderHandleOf(heap), before);
  EXPECT_EQ(w16::LocalFlags(w16::SEL(before >> 16), w16::HLOCAL16(before & 0xFFFF)), w16::LMEM_INVALID_HANDLE)
      << "the old header is freed";
  ExpectHeaderUnlocked(heap);
  EXPECT_NE(HEAP_ALLOC(heap, 10), 0u);
}

}  // namespace
