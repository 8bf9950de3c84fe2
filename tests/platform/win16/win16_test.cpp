// The emulated 16-bit memory services as the heap manager uses them: segments and their
// selectors, local heaps with even handles and lock counts, reallocation, compaction, the
// tool-help walk, far pointers, and the budget and failure hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "win16/memory.h"
#include "win16/test_hooks.h"

using namespace w16;

namespace {

// Runs the emulated memory calls against process-wide state and checks after each test that
// nothing is left over. SetUp notes the number of live segments, and tests put the segments they
// want freed for them into owned. TearDown unlocks and frees these first, then clears the failure,
// limit, stress and poison hooks, and last compares the segment count with the noted one. A local
// heap lives inside its segment, so its blocks go with the segment, even locked ones.
class Win16Test : public ::testing::Test {
 protected:
  void SetUp() override { segmentsBefore = test::LiveSegments(); }
  void TearDown() override {
    for (HGLOBAL16 h : owned) {
      while (GlobalUnlock(h)) {
      }
      EXPECT_EQ(GlobalFree(h), 0);
    }
    test::ResetFailures();
    test::SetGlobalLimit(0);
    test::SetStressMode(false);
    test::SetPoisonMode(false);
    EXPECT_EQ(test::CheckInvariants(), nullptr);
    EXPECT_EQ(test::LiveSegments(), segmentsBefore);
  }
  // A segment of `bytes` with a local heap from 16 to its end.
  SEL heapSegment(uint32_t bytes) {
    HGLOBAL16 h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    EXPECT_NE(h, 0);
    owned.push_back(h);
    // The last argument is the offset of the last byte, not a length. That is why a full segment
    // of 65536 bytes works: 65535 still fits into 16 bits.
    EXPECT_TRUE(LocalInit(h, 16, uint16_t(GlobalSize(h) - 1)));
    // The global handle is itself the selector, so callers can use it for both.
    return h;
  }
  // Returns a host pointer to the block's bytes. The lock is held just long enough to learn the
  // offset, and a count the block already had is kept. The pointer goes stale when the block
  // moves, so fetch it again after a call that may compact or reallocate.
  uint8_t *bytesOf(SEL sel, HLOCAL16 h) {
    uint16_t off = LocalLock(sel, h);
    LocalUnlock(sel, h);
    return static_cast<uint8_t *>(FarToPtr(MakeFar(sel, off), LocalSize(sel, h)));
  }
  std::vector<HGLOBAL16> owned;
  size_t segmentsBefore = 0;
};

TEST_F(Win16Test, SegmentsAreZeroRoundedAndNamedBySelectors) {
  // Sizes round up to 16 bytes, so 17 becomes 32 and 65535 becomes the full 65536. The two calls
  // after the loop show the limits: 0 and 65537 are refused.
  struct Case {
    uint32_t asked, size;
  } cases[] = {{1, 16}, {17, 32}, {4096, 4096}, {65535, 65536}, {65536, 65536}};
  for (const Case &c : cases) {
    HGLOBAL16 h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, c.asked);
    ASSERT_NE(h, 0);
    EXPECT_EQ(h & 7, 7) << "selector shape";
    EXPECT_EQ(GlobalSize(h), c.size);
    auto *p = static_cast<uint8_t *>(FarToPtr(MakeFar(h, 0), c.size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    for (uint32_t i = 0; i < c.size; ++i) ASSERT_EQ(p[i], 0);
    EXPECT_EQ(GlobalFree(h), 0);
  }
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0), 0);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 65537), 0);
}

TEST_F(Win16Test, GlobalLocksAndFree) {
  HGLOBAL16 h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
  EXPECT_EQ(GlobalLock(h), MakeFar(h, 0));
  EXPECT_EQ(GlobalLock(h), MakeFar(h, 0));
  // With no other flags set, the value is the bare lock count, 2 after two locks.
  EXPECT_EQ(GlobalFlags(h), 2);
  // GlobalFree returns 0 on success and the handle itself on refusal, the reverse of what a truth
  // test suggests.
  EXPECT_EQ(GlobalFree(h), h) << "a locked segment is refused";
  // The result tells whether locks remain: nonzero with one left, 0 when the last one goes, and 0
  // again when there was none.
  EXPECT_NE(GlobalUnlock(h), 0);
  EXPECT_EQ(GlobalUnlock(h), 0);
  EXPECT_EQ(GlobalUnlock(h), 0) << "not locked";
  EXPECT_EQ(GlobalFree(h), 0);
  EXPECT_EQ(GlobalSize(h), 0u) << "the selector is retired";
  EXPECT_EQ(GlobalLock(h), 0u);
  EXPECT_EQ(GlobalFree(h), h);
  HGLOBAL16 next = GlobalAlloc(GMEM_MOVEABLE, 100);
  EXPECT_NE(next, h) << "selectors come back late";
  GlobalFree(next);
  // 8 lacks the three low bits that selectors carry, while 0xFFFF has them but names no segment,
  // so the shape alone must not be enough.
  for (HGLOBAL16 bad : {HGLOBAL16(0), HGLOBAL16(8), HGLOBAL16(0xFFFF)}) {
    EXPECT_EQ(GlobalSize(bad), 0u);
    EXPECT_EQ(GlobalLock(bad), 0u);
    EXPECT_EQ(GlobalFlags(bad), GMEM_INVALID_HANDLE);
  }
}

TEST_F(Win16Test, FarPointersAreBoundsChecked) {
  HGLOBAL16 h = GlobalAlloc(GMEM_MOVEABLE, 64);
  owned.push_back(h);
  EXPECT_NE(FarToPtr(MakeFar(h, 0), 64), nullptr);
  EXPECT_NE(FarToPtr(MakeFar(h, 63), 1), nullptr);
  // Offset 63 is the last byte of the segment, so one byte from there is allowed and two are not.
  EXPECT_EQ(FarToPtr(MakeFar(h, 63), 2), nullptr);
  EXPECT_EQ(FarToPtr(MakeFar(h, 64), 1), nullptr);
  EXPECT_EQ(FarToPtr(MakeFar(h + 8, 0), 1), nullptr);
  EXPECT_EQ(FarToPtr(0, 0), nullptr);
  auto *p = static_cast<uint8_t *>(FarToPtr(MakeFar(h, 0), 64));
  EXPECT_EQ(PtrToFar(p + 10), MakeFar(h, 10));
  // The address just past the end belongs to no segment, though p + 63 would still convert.
  EXPECT_EQ(PtrToFar(p + 64), 0u);
  int local = 0;
  EXPECT_EQ(PtrToFar(&local), 0u);
  std::memcpy(p, "abcdef", 6);
  // Source 0 to 3 and target 2 to 5 overlap. A plain forward byte copy would give ababab; the
  // expected ababcd needs the source to be read as it was before the copy.
  EXPECT_TRUE(hmemcpy(MakeFar(h, 2), MakeFar(h, 0), 4));
  EXPECT_EQ(std::memcmp(p, "ababcd", 6), 0);
  // 60 + 8 passes the end at 64, so the copy is refused.
  EXPECT_FALSE(hmemcpy(MakeFar(h, 60), MakeFar(h, 0), 8));
}

TEST_F(Win16Test, LocalInitRefusesBadRanges) {
  HGLOBAL16 h = GlobalAlloc(GMEM_MOVEABLE, 4096);
  owned.push_back(h);
  // The end offset is inclusive: 4096 is one past the last byte, and 4095 is accepted below. The
  // refused calls leave no heap behind, or that later call would fail as a second one.
  EXPECT_FALSE(LocalInit(h, 16, 4096)) << "beyond the segment";
  EXPECT_FALSE(LocalInit(h, 100, 50));
  EXPECT_FALSE(LocalInit(h, 16, 30)) << "no room for the heap's own overhead";
  EXPECT_FALSE(LocalInit(0x1234, 16, 100));
  EXPECT_TRUE(LocalInit(h, 16, 4095));
  EXPECT_FALSE(LocalInit(h, 16, 4095)) << "one heap per segment";
  EXPECT_EQ(GlobalFlags(h), 0) << "LocalInit does not lock the segment";
}

TEST_F(Win16Test, LocalBlocksHaveEvenHandlesAndAlignedZeroBytes) {
  SEL sel = heapSegment(4096);
  HLOCAL16 a = LocalAlloc(sel, LMEM_MOVEABLE | LMEM_ZEROINIT, 10);
  HLOCAL16 zero = LocalAlloc(sel, LMEM_MOVEABLE | LMEM_ZEROINIT, 0);
  ASSERT_NE(a, 0);
  ASSERT_NE(zero, 0) << "a zero-size block is valid";
  EXPECT_EQ(a % 2, 0);
  EXPECT_EQ(zero % 2, 0);
  // The request of 10 becomes 16, and LocalSize reports the rounded size rather than the one asked
  // for.
  EXPECT_EQ(LocalSize(sel, a), 16) << "rounded up to 8";
  EXPECT_EQ(LocalSize(sel, zero), 0);
  uint16_t off = LocalLock(sel, a);
  EXPECT_EQ(off % 8, 0);
  EXPECT_GE(off, 16 + kLocalHeapOverhead);
  EXPECT_EQ(LocalHandle(sel, off), a);
  // LocalHandle finds a block by its exact start; an offset inside the block does not count.
  EXPECT_EQ(LocalHandle(sel, off + 1), 0);
  EXPECT_NE(LocalLock(sel, zero), LocalLock(sel, a)) << "distinct offsets";
  EXPECT_EQ(test::LiveLocalBlocks(sel), 2u);
}

TEST_F(Win16Test, LockCountsStopAt255AndLockedBlocksStay) {
  SEL sel = heapSegment(4096);
  HLOCAL16 h = LocalAlloc(sel, LMEM_MOVEABLE | LMEM_ZEROINIT, 8);
  for (int i = 0; i < 255; ++i) ASSERT_NE(LocalLock(sel, h), 0);
  // The count has to stop at 255. Wrapping round to 0 would make a block with 256 holders look
  // unlocked and free to move.
  EXPECT_EQ(LocalLock(sel, h), 0) << "the 256th lock is refused";
  EXPECT_EQ(LocalFlags(sel, h) & LMEM_LOCKCOUNT, 255);
  EXPECT_EQ(LocalFree(sel, h), h) << "a locked block is refused";
  // 254 unlocks leave one lock, so each of them returns nonzero; the next one returns 0.
  for (int i = 0; i < 254; ++i) ASSERT_NE(LocalUnlock(sel, h), 0);
  EXPECT_EQ(LocalUnlock(sel, h), 0) << "now unlocked";
  EXPECT_EQ(LocalUnlock(sel, h), 0);
  EXPECT_EQ(LocalFree(sel, h), 0);
  EXPECT_EQ(LocalFree(sel, h), h) << "already freed";
  EXPECT_EQ(LocalLock(sel, h), 0);
  EXPECT_EQ(LocalLock(sel, 3), 0) << "odd handles are never blocks";
  EXPECT_EQ(LocalFlags(sel, h), LMEM_INVALID_HANDLE);
}

TEST_F(Win16Test, FullSegmentHolds65000Bytes) {
  SEL sel = heapSegment(65536);
  HLOCAL16 h = LocalAlloc(sel, LMEM_MOVEABLE | LMEM_ZEROINIT, 65000);
  ASSERT_NE(h, 0);
  // From offset 16 there are 65520 bytes. Taking away 65000 leaves 520 before any overhead, so 600
  // cannot fit even after compaction.
  EXPECT_EQ(LocalAlloc(sel, LMEM_MOVEABLE | LMEM_ZEROINIT, 600), 0) << "no room left";
  EXPECT_NE(bytesOf(sel, h), nullptr);
}

TEST_F(Win16Test, FreedHandlesComeBackLate) {
  SEL sel = heapSegment(4096);
  HLOCAL16 first = LocalAlloc(sel, LMEM_MOVEABLE, 8);
  LocalFree(sel, first);
  HLOCAL16 again = LocalAlloc(sel, LMEM_MOVEABLE, 8);
  // A different handle matters because the old one must keep failing instead of quietly naming the
  // new block.
  EXPECT_NE(again, first);
  EXPECT_EQ(LocalLock(sel, first), 0) << "a stale handle stays invalid";
}

TEST_F(Win16Test, ReallocGrowsInPlaceMovesWhenUnlockedAndRefusesWhenLocked) {
  SEL sel = heapSegment(4096);
  HLOCAL16 a = LocalAlloc(sel, LMEM_MOVEABLE | LMEM_ZEROINIT, 16);
  std::memcpy(bytesOf(sel, a), "0123456789abcdef", 16);
  uint16_t before = LocalLock(sel, a);
  LocalUnlock(sel, a);
  EXPECT_EQ(LocalReAlloc(sel, a, 40, LMEM_MOVEABLE | LMEM_ZEROINIT), a);
  EXPECT_EQ(LocalLock(sel, a), before) << "grown in place";
  LocalUnlock(sel, a);
  EXPECT_EQ(LocalSize(sel, a), 40);
  // Placed to take away the room behind a, so that the next growth cannot happen in place.
  HLOCAL16 b = LocalAlloc(sel, LMEM_MOVEABLE | LMEM_ZEROINIT, 8);  // right behind a
  LocalLock(sel, a);
  // A locked block may not move, because its holder has the offset. The call returns 0 and leaves
  // size and lock as they were.
  EXPECT_EQ(LocalReAlloc(sel, a, 80, LMEM_MOVEABLE | LMEM_ZEROINIT), 0) << "locked, no room behind";
  EXPECT_EQ(LocalSize(sel, a), 40);
  LocalUnlock(sel, a);
  // The same call succeeds once the block is unlocked. It moves, but the handle stays the same, so
  // holders of the handle notice nothing.
  EXPECT_EQ(LocalReAlloc(sel, a, 80, LMEM_MOVEABLE | LMEM_ZEROINIT), a);
  EXPECT_NE(LocalLock(sel, a), before) << "moved";
  LocalUnlock(sel, a);
  uint8_t *p = bytesOf(sel, a);
  EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);
  // The zero-init flag covers the bytes gained by this growth, from the old size 40 up to 80.
  for (int i = 40; i < 80; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(LocalReAlloc(sel, a, 8, LMEM_MOVEABLE), a) << "shrinks in place";
  EXPECT_EQ(LocalSize(sel, a), 8);
  // Size 0 is refused here, unlike in LocalAlloc, and the block keeps its 8 bytes.
  EXPECT_EQ(LocalReAlloc(sel, a, 0, LMEM_MOVEABLE), 0);
  EXPECT_EQ(LocalSize(sel, a), 8);
  EXPECT_EQ(LocalReAlloc(sel, a, 8000, LMEM_MOVEABLE), 0) << "no room anywhere";
  EXPECT_EQ(LocalSize(sel, a), 8);
  EXPECT_EQ(std::memcmp(bytesOf(sel, a), "01234567", 8), 0);
  (void)b;
}

TEST_F(Win16Test, CompactMovesOnlyUnlockedBlocksAndHandlesKeepResolving) {
  SEL sel = heapSegment(4096);
  HLOCAL16 h[4];
  // Each block gets its own letter, so that the checks after compaction can tell whether the
  // contents moved along with the handle.
  for (int i = 0; i < 4; ++i) {
    h[i] = LocalAlloc(sel, LMEM_MOVEABLE | LMEM_ZEROINIT, 32);
    std::memset(bytesOf(sel, h[i]), 'a' + i, 32);
  }
  uint16_t lockedAt = LocalLock(sel, h[2]);
  uint16_t lastAt = LocalLock(sel, h[3]);
  LocalUnlock(sel, h[3]);
  // Freeing the two lowest blocks opens a gap of at least 64 bytes below the locked h[2].
  LocalFree(sel, h[0]);
  LocalFree(sel, h[1]);
  uint16_t largest = LocalCompact(sel, 0xFFFF);
  EXPECT_GT(largest, 3000);
  EXPECT_EQ(LocalLock(sel, h[2]), lockedAt) << "the locked block stayed";
  // Takes back just the lock from the check before it; the one taken before compaction still pins
  // h[2].
  LocalUnlock(sel, h[2]);
  uint16_t nowAt = LocalLock(sel, h[3]);
  LocalUnlock(sel, h[3]);
  EXPECT_EQ(nowAt, lastAt) << "nothing below h[3] moved it: the locked block is in the way";
  EXPECT_EQ(bytesOf(sel, h[2])[0], 'c');
  // Drops the last lock on h[2], so now both remaining blocks can slide into the gap.
  LocalUnlock(sel, h[2]);
  LocalCompact(sel, 0xFFFF);
  EXPECT_LT(LocalLock(sel, h[3]), lastAt) << "slid down once unlocked";
  LocalUnlock(sel, h[3]);
  EXPECT_EQ(bytesOf(sel, h[3])[31], 'd');
  EXPECT_EQ(test::CheckInvariants(), nullptr);
}

TEST_F(Win16Test, WalkListsEveryBlockWithItsLockCount) {
  SEL sel = heapSegment(4096);
  HLOCAL16 a = LocalAlloc(sel, LMEM_MOVEABLE, 8);
  HLOCAL16 b = LocalAlloc(sel, LMEM_MOVEABLE, 24);
  LocalLock(sel, b);
  LocalLock(sel, b);
  // The structure carries its own size in its first field, which is filled in before the call.
  LOCALINFO info{sizeof(LOCALINFO), 0};
  ASSERT_TRUE(LocalInfo(&info, sel));
  EXPECT_EQ(info.wcItems, 2);
  LOCALENTRY e{};
  e.dwSize = sizeof e;
  // The walk goes a, then b, and ends with false. The entry also carries the position, since
  // LocalNext takes nothing else.
  ASSERT_TRUE(LocalFirst(&e, sel));
  EXPECT_EQ(e.hHandle, a);
  EXPECT_EQ(e.wFlags, LF_MOVEABLE);
  EXPECT_EQ(e.wcLock, 0);
  ASSERT_TRUE(LocalNext(&e));
  EXPECT_EQ(e.hHandle, b);
  EXPECT_EQ(e.wSize, 24);
  EXPECT_EQ(e.wcLock, 2);
  EXPECT_FALSE(LocalNext(&e));
  LOCALENTRY unsized{};
  EXPECT_FALSE(LocalFirst(&unsized, sel)) << "dwSize must be set";
  LocalUnlock(sel, b);
  LocalUnlock(sel, b);
}

TEST_F(Win16Test, BudgetAndCountdownsFailCleanly) {
  // The limit is a total over all live segments, so it is set relative to what is live now. The
  // first allocation uses up the 8192 bytes exactly and even 16 more fail.
  test::SetGlobalLimit(test::LiveSegmentBytes() + 8192);
  HGLOBAL16 a = GlobalAlloc(GMEM_MOVEABLE, 8192);
  EXPECT_NE(a, 0);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 16), 0) << "over the budget";
  GlobalFree(a);
  // 0 means no limit.
  test::SetGlobalLimit(0);

  // The countdown starts here: the first call passes, the second fails and the third passes again.
  test::FailGlobalAlloc(2);
  HGLOBAL16 first = GlobalAlloc(GMEM_MOVEABLE, 16);
  EXPECT_NE(first, 0);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 16), 0);
  EXPECT_EQ(test::FailuresInjected(), 1);
  HGLOBAL16 third = GlobalAlloc(GMEM_MOVEABLE, 16);
  EXPECT_NE(third, 0) << "fails once";
  GlobalFree(first);
  GlobalFree(third);

  SEL sel = heapSegment(4096);
  // Armed after heapSegment, so that the next LocalAlloc is the one that fails.
  test::FailLocalAlloc(1);
  EXPECT_EQ(LocalAlloc(sel, LMEM_MOVEABLE, 8), 0);
  HLOCAL16 h = LocalAlloc(sel, LMEM_MOVEABLE, 8);
  EXPECT_NE(h, 0);
  test::FailLocalReAlloc(1);
  EXPECT_EQ(LocalReAlloc(sel, h, 16, LMEM_MOVEABLE), 0);
  // A failed reallocation leaves the block with its old size.
  EXPECT_EQ(LocalSize(sel, h), 8);
  test::FailAnyAllocation(1);
  EXPECT_EQ(LocalAlloc(sel, LMEM_MOVEABLE, 8), 0);
  EXPECT_EQ(test::LiveLocalBlocks(sel), 1u);
  // Unlike the one-time countdowns, this one keeps failing from the second call on, and it counts
  // local and global allocations together, until ResetFailures.
  test::FailAnyAllocationFrom(2);
  EXPECT_NE(LocalAlloc(sel, LMEM_MOVEABLE, 8), 0);
  EXPECT_EQ(LocalAlloc(sel, LMEM_MOVEABLE, 8), 0);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 16), 0) << "and every call after it";
  test::ResetFailures();
  EXPECT_NE(LocalAlloc(sel, LMEM_MOVEABLE, 8), 0);
}

TEST_F(Win16Test, StressModeCompactsOnEveryAllocation) {
  test::SetStressMode(true);
  SEL sel = heapSegment(4096);
  HLOCAL16 a = LocalAlloc(sel, LMEM_MOVEABLE, 64);
  HLOCAL16 b = LocalAlloc(sel, LMEM_MOVEABLE, 64);
  uint16_t bAt = LocalLock(sel, b);
  LocalUnlock(sel, b);
  LocalFree(sel, a);
  // The 8 bytes would fit into the hole left by a, so b has no need to move for space. It moves
  // because stress mode compacts anyway, which brings out code that keeps an offset without a
  // lock.
  LocalAlloc(sel, LMEM_MOVEABLE, 8);
  EXPECT_LT(LocalLock(sel, b), bAt) << "the unlocked block slid down";
  LocalUnlock(sel, b);
}

TEST_F(Win16Test, PoisonModeFillsFreedBlocks) {
  test::SetPoisonMode(true);
  SEL sel = heapSegment(4096);
  HLOCAL16 a = LocalAlloc(sel, LMEM_MOVEABLE | LMEM_ZEROINIT, 16);
  // Taken before the free, because the handle can no longer be locked afterwards. The segment
  // itself stays, so the old bytes can still be read.
  uint8_t *p = bytesOf(sel, a);
  LocalFree(sel, a);
  EXPECT_EQ(p[0], 0xDD);
  HLOCAL16 b = LocalAlloc(sel, LMEM_MOVEABLE | LMEM_ZEROINIT, 16);
  EXPECT_EQ(bytesOf(sel, b)[0], 0) << "zero-init still zeroes";
}

TEST_F(Win16Test, LibraryDataSegmentIsAFullHeap) {
  // The segment comes with its local heap ready, so LocalAlloc works on it without LocalInit.
  SEL ds = CreateLibraryDS();
  ASSERT_NE(ds, 0);
  owned.push_back(ds);
  EXPECT_EQ(GlobalSize(ds), 65536u);
  std::vector<HLOCAL16> cells;
  // Allocates until the heap is full. A 4-byte request takes 8 after rounding, so 65536 bytes hold
  // fewer than 8192 cells; the check asks for over 4000 to leave room for overhead.
  for (;;) {
    HLOCAL16 h = LocalAlloc(ds, LMEM_MOVEABLE | LMEM_ZEROINIT, 4);
    if (!h) break;
    cells.push_back(h);
  }
  EXPECT_GT(cells.size(), 4000u);
}

TEST_F(Win16Test, RandomOperationsKeepTheInvariants) {
  SEL sel = heapSegment(16384);
  std::vector<HLOCAL16> live;
  // A fixed seed makes each run the same, so a failing step number can be reproduced.
  uint32_t seed = 7;
  // The low bits of such a generator repeat with short periods, so they are shifted out before the
  // remainders are taken.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int step = 0; step < 3000; ++step) {
    switch (next() % 5) {
      case 0:
      case 1:
        // Two of five cases allocate, so the heap tends to fill up; a refused allocation is fine
        // and just adds nothing. A size of 0 is among the requests.
        if (HLOCAL16 h = LocalAlloc(sel, LMEM_MOVEABLE | LMEM_ZEROINIT, uint16_t(next() % 300))) live.push_back(h);
        break;
      case 2:
        if (!live.empty()) {
          size_t i = next() % live.size();
          // A locked block refuses to be freed and must stay in the list.
          if (LocalFree(sel, live[i]) == 0) live.erase(live.begin() + ptrdiff_t(i));
        }
        break;
      case 3:
        // The result can be ignored: success keeps the handle and failure keeps the block, so the
        // list stays right either way. Adding 1 avoids the refused size 0.
        if (!live.empty()) LocalReAlloc(sel, live[next() % live.size()], uint16_t(1 + next() % 400), LMEM_MOVEABLE);
        break;
      case 4:
        if (!live.empty()) {
          HLOCAL16 h = live[next() % live.size()];
          // Toggles the lock, so a block holds at most one. A mix of pinned and movable blocks is
          // what compaction has to cope with.
          if (LocalFlags(sel, h)) LocalUnlock(sel, h);
          else LocalLock(sel, h);
        }
        if (next() % 20 == 0) LocalCompact(sel, 0xFFFF);
        break;
    }
    // Checked after each step, so a broken heap is reported at the operation that broke it.
    ASSERT_EQ(test::CheckInvariants(), nullptr) << "step " << step;
  }
  for (HLOCAL16 h : live) {
    while (LocalUnlock(sel, h)) {
    }
  }
}

}  // namespace
