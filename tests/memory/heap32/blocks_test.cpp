// Heaps and blocks through the exports: the main paths, the documented edge cases, and
// values that are not handles of this library.
#include "heap_fixture.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Heap32Blocks = HeapTest;

// 65000 is a reported figure and no hard limit: other tests here allocate 70000 bytes and expect
// success.
TEST(Heap32, VersionAndLimits) {
  EXPECT_EQ(Heap_GetAPIVersion(), 20);
  EXPECT_EQ(Heap_GetMaxAllocation(), 65000u);
}

// The initial size is no block: even a heap created with 1 MiB starts with a count and a byte
// total of 0.
TEST(Heap32, CreateAndDestroy) {
  for (uint32_t initial : {0u, 5000u, 1u << 20}) {
    HMHeap h = Heap_Create(initial);
    ASSERT_NE(h, 0u) << initial;
    EXPECT_EQ(Heap_GetCount(h), 0);
    EXPECT_EQ(Heap_GetSize(h), 0);
    EXPECT_EQ(Heap_Compact(h), 1);
    EXPECT_NE(Heap_Destroy(h), 0);
  }
}

// A block of no bytes is still a real block. It has a nonzero, even handle equal to its address,
// adds 1 to the heap's count, and has to be freed.
TEST_F(Heap32Blocks, SizeZeroBlock) {
  HMHandle b = Heap_Alloc(heap, 0);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(b % 2, 0u);
  EXPECT_EQ(Heap_AllocSize(b), 0);
  EXPECT_EQ(Heap_GetAddress(b), reinterpret_cast<void *>(b));
  EXPECT_EQ(Heap_GetCount(heap), 1);
  EXPECT_NE(Heap_Free(b), 0);
}

// Sizes run from one byte to beyond 16 bits. The loop goes by the requested size, since
// Heap_AllocSize would give 4464 for the last one. The final memset shows that the full length can
// be written.
TEST_F(Heap32Blocks, BlocksAreZeroFilledAndAligned) {
  for (uint32_t size : {1u, 7u, 16u, 100u, 4096u, 70000u}) {
    HMHandle b = Heap_Alloc(heap, size);
    ASSERT_NE(b, 0u);
    auto *bytes = static_cast<unsigned char *>(Heap_GetAddress(b));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 16, 0u);
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(bytes[i], 0) << size;
    std::memset(bytes, 0xFF, size);
  }
}

// Two locks need two unlocks before a free succeeds. The free is tried at 2 locks and at 1, and
// refused both times. The third unlock returns 0 and leaves the count at 0, so a surplus unlock
// does not drive it below zero and block the free.
TEST_F(Heap32Blocks, LocksMustBeBalancedBeforeFree) {
  HMHandle b = Heap_Alloc(heap, 24);
  EXPECT_EQ(Heap_Lock(b), Heap_GetAddress(b));
  EXPECT_EQ(Heap_Lock(b), Heap_GetAddress(b));
  EXPECT_EQ(Heap_LockCount(b), 2);
  EXPECT_EQ(Heap_Free(b), 0);
  static_cast<char *>(Heap_GetAddress(b))[23] = 'x';  // still usable
  EXPECT_EQ(Heap_GetCount(heap), 1);
  EXPECT_EQ(Heap_Unlock(b), 1);
  EXPECT_EQ(Heap_Free(b), 0);
  EXPECT_EQ(Heap_Unlock(b), 1);
  EXPECT_EQ(Heap_Unlock(b), 0);
  EXPECT_EQ(Heap_LockCount(b), 0);
  EXPECT_NE(Heap_Free(b), 0);
  EXPECT_EQ(Heap_GetCount(heap), 0);
}

// The block's size comes back in 16 bits, 70000 - 65536 = 4464, while the heap's total is wide
// enough for the full 70000.
TEST_F(Heap32Blocks, SizesAboveTheMaximumAreAllowedAndReportedIn16Bits) {
  HMHandle b = Heap_Alloc(heap, 70000);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(Heap_AllocSize(b), 4464);
  EXPECT_EQ(Heap_GetSize(heap), 70000);
}

TEST_F(Heap32Blocks, CountsFollowAllocAndFree) {
  HMHandle a = Heap_Alloc(heap, 10);
  HMHandle b = Heap_Alloc(heap, 20);
  EXPECT_EQ(Heap_GetCount(heap), 2);
  EXPECT_EQ(Heap_GetSize(heap), 30);
  EXPECT_NE(Heap_Free(a), 0);
  EXPECT_EQ(Heap_GetCount(heap), 1);
  EXPECT_EQ(Heap_GetSize(heap), 20);
  EXPECT_NE(Heap_Free(b), 0);
}

// Growing may or may not move the block, so the test takes both outcomes and goes on with the
// returned handle c. The first 8 bytes and the lock must come along, and bytes 8 to 4999 must be
// zero.
TEST_F(Heap32Blocks, ReallocKeepsBytesAndZeroFillsGrowth) {
  HMHandle b = Heap_Alloc(heap, 8);
  std::memcpy(Heap_GetAddress(b), "ABCDEFGH", 8);
  Heap_Lock(b);  // a locked block may move too
  HMHandle c = Heap_Realloc(heap, b, 5000);
  ASSERT_NE(c, 0u);
  auto *bytes = static_cast<unsigned char *>(Heap_GetAddress(c));
  EXPECT_EQ(std::memcmp(bytes, "ABCDEFGH", 8), 0);
  for (int i = 8; i < 5000; ++i) ASSERT_EQ(bytes[i], 0);
  EXPECT_EQ(Heap_LockCount(c), 1);
  EXPECT_EQ(Heap_GetSize(heap), 5000);
  // Equal handles mean the block grew in place, and then b is still valid and must not be tested
  // as stale.
  if (c != b) {
    EXPECT_EQ(Heap_GetAddress(b), nullptr);  // the old handle is gone
    EXPECT_EQ(Heap_Free(b), 0);
  }
  // Shrinking works with the lock from above still held, and the heap's total drops to the new
  // size.
  HMHandle d = Heap_Realloc(heap, c, 4);
  ASSERT_NE(d, 0u);
  EXPECT_EQ(Heap_AllocSize(d), 4);
  EXPECT_EQ(Heap_GetSize(heap), 4);
}

// The refused cases are a new size of 0, a null heap, a record array's handle, a null handle and a
// block handle with bit 0 set.
TEST_F(Heap32Blocks, ReallocRefusals) {
  HMHandle b = Heap_Alloc(heap, 12);
  HMHandle r = Heap_RecordAlloc(heap, 2, 4, 32);
  struct Case {
    HMHeap heap;
    HMHandle handle;
    uint32_t size;
  } cases[] = {{heap, b, 0}, {0, b, 20}, {heap, r, 20}, {heap, 0, 20}, {heap, b | 1, 20}};
  for (const Case &c : cases) EXPECT_EQ(Heap_Realloc(c.heap, c.handle, c.size), 0u);
  EXPECT_EQ(Heap_AllocSize(b), 12);
  // The 12 bytes of the block plus 2 records of 4 bytes: no refused call changed the total.
  EXPECT_EQ(Heap_GetSize(heap), 20);
}

// The heap argument does not move the block: growing it from 10 to 30 bytes with the other heap
// named still counts the 30 bytes in the heap that allocated it.
TEST_F(Heap32Blocks, ReallocCountsInTheBlocksOwnHeap) {
  HMHeap other = Heap_Create(0);
  HMHandle b = Heap_Alloc(heap, 10);
  HMHandle c = Heap_Realloc(other, b, 30);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(Heap_GetSize(heap), 30);
  EXPECT_EQ(Heap_GetSize(other), 0);
  EXPECT_NE(Heap_Destroy(other), 0);
}

// Each call returns the setting before it, starting from 1 on a new heap. 7 switches it on just as
// 1 does, which the following call shows by returning 1. A null heap returns 0.
TEST_F(Heap32Blocks, SerializeReportsThePreviousSetting) {
  EXPECT_EQ(Heap_Serialize(heap, 0), 1);
  EXPECT_EQ(Heap_Serialize(heap, 0), 0);
  HMHandle b = Heap_Alloc(heap, 64);  // storage calls now skip the lock
  ASSERT_NE(b, 0u);
  EXPECT_EQ(Heap_Compact(heap), 1);
  EXPECT_EQ(Heap_Serialize(heap, 7), 0);
  EXPECT_EQ(Heap_Serialize(heap, 1), 1);
  EXPECT_NE(Heap_Free(b), 0);
  EXPECT_EQ(Heap_Serialize(0, 1), 0);
}

TEST_F(Heap32Blocks, RecordArrayHandlesAreNotBlocks) {
  HMHandle r = Heap_RecordAlloc(heap, 3, 4, 32);
  ASSERT_NE(r, 0u);
  EXPECT_EQ(Heap_Lock(r), nullptr);
  EXPECT_EQ(Heap_Unlock(r), 0);
  EXPECT_EQ(Heap_Free(r), 0);
  EXPECT_EQ(Heap_LockCount(r), 0);
  EXPECT_EQ(Heap_RecordCount(r), 3u);
}

// The targets go from a small growth to several megabytes, so that the block may be resized in
// different ways. After each, two locks must be left: the free is refused until two unlocks have
// succeeded.
TEST_F(Heap32Blocks, ALockedBlockThatMovesKeepsItsLocks) {
  for (uint32_t to : {100u, 5000u, 70000u, 3000000u}) {
    SCOPED_TRACE(to);
    HMHandle b = Heap_Alloc(heap, 40);
    ASSERT_NE(Heap_Lock(b), nullptr);
    ASSERT_NE(Heap_Lock(b), nullptr);
    HMHandle moved = Heap_Realloc(heap, b, to);
    ASSERT_NE(moved, 0u);
    EXPECT_EQ(Heap_LockCount(moved), 2);
    EXPECT_EQ(Heap_Free(moved), 0);
    EXPECT_EQ(Heap_Unlock(moved), 1);
    EXPECT_EQ(Heap_Unlock(moved), 1);
    // The old handle can be asked for its lock count just when the block really moved; otherwise
    // it is the same live block.
    if (moved != b) {
      EXPECT_EQ(Heap_LockCount(b), 0);
    }
    EXPECT_NE(Heap_Free(moved), 0);
  }
  EXPECT_EQ(Heap_GetCount(heap), 0);
}

// Nothing is allocated between the free and the later calls, as a new block could get the same
// address and make the old value valid again.
TEST_F(Heap32Blocks, StaleHandlesAreRefused) {
  HMHandle b = Heap_Alloc(heap, 40);
  ASSERT_NE(Heap_Free(b), 0);
  EXPECT_EQ(Heap_Free(b), 0);
  EXPECT_EQ(Heap_Lock(b), nullptr);
  EXPECT_EQ(Heap_GetAddress(b), nullptr);
  EXPECT_EQ(Heap_GetCount(heap), 0);
}

TEST_F(Heap32Blocks, ValuesThatAreNotHandlesGiveTheFailureResult) {
  alignas(16) unsigned char local[64] = {};
  void *foreign = std::malloc(64);
  HMHandle block = Heap_Alloc(heap, 32);
  // The list mixes small numbers, aligned addresses on the stack and from malloc, the top of the
  // address range, an odd and an inner address of a real block, and a heap handle. The aligned
  // ones matter because a test of the low bits does not sort them out.
  std::vector<uintptr_t> values = {0,
                                   1,
                                   2,
                                   16,
                                   0x1000,
                                   reinterpret_cast<uintptr_t>(local + 32),
                                   reinterpret_cast<uintptr_t>(foreign),
                                   UINTPTR_MAX,
                                   UINTPTR_MAX - 15,
                                   block | 1,
                                   block + 16,
                                   heap};
  for (uintptr_t v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(Heap_Free(v), 0);
    EXPECT_EQ(Heap_Lock(v), nullptr);
    EXPECT_EQ(Heap_Unlock(v), 0);
    EXPECT_EQ(Heap_LockCount(v), 0);
    EXPECT_EQ(Heap_GetAddress(v), nullptr);
    EXPECT_EQ(Heap_AllocSize(v), 0);
    EXPECT_EQ(Heap_Realloc(heap, v, 8), 0u);
    // The fixture's heap is a valid argument for the heap calls, and Heap_Destroy would take it
    // away along with the block checked below.
    if (v != heap) {
      EXPECT_EQ(Heap_GetCount(v), 0);
      EXPECT_EQ(Heap_GetSize(v), 0);
      EXPECT_EQ(Heap_Serialize(v, 1), 0);
      EXPECT_EQ(Heap_Compact(v), 0);
      EXPECT_EQ(Heap_Alloc(v, 8), 0u);
      EXPECT_EQ(Heap_Destroy(v), 0);
    }
  }
  // The real block survived the calls on values close to it, with its count and size unchanged.
  EXPECT_EQ(Heap_GetCount(heap), 1);
  EXPECT_EQ(Heap_AllocSize(block), 32);
  std::free(foreign);
}

TEST_F(Heap32Blocks, AValueAtTheStartOfAMappingIsRefusedUnread) {
  // Two pages, the first unmapped again: nothing may be read in front of the second.
  void *map = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(munmap(map, 4096), 0);
  // The second page stays mapped and the one before it is gone, so reading a header in front of
  // this address would end the test with a fault. The same value with bit 0 set looks like a
  // record array's handle and puts the record calls through the same trial.
  uintptr_t page = reinterpret_cast<uintptr_t>(map) + 4096;
  EXPECT_EQ(Heap_Free(page), 0);
  EXPECT_EQ(Heap_GetAddress(page), nullptr);
  EXPECT_EQ(Heap_RecordHandle(page | 1), 0);
  EXPECT_EQ(Heap_RecordCount(page | 1), 0u);
  munmap(reinterpret_cast<void *>(page), 4096);
}

}  // namespace
