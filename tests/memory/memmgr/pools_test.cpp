// Memory pools through the exports: both kinds, their first sizes, zero-filled memory, the
// size rules, release, destruction, bad input and exhausted memory.
#include "kvmemmgr.h"
#include "win/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Checks that a pool is a heap of its own: its handle is used directly as the heap's handle, which
// lets the tests look behind the exports at the first size, the live allocations and the size held
// for an address. Creating stores the handle through a pointer and returns 1; allocations then
// come from that heap until MMDestroy ends it together with whatever is left. The variable and the
// fixed kind differ in the first size of the pool and in how an allocation treats its size, not in
// what a pool can serve. Out-of-memory cases are made by telling the heap layer to fail.
win::HHEAP heapOf(MMHANDLE pool) { return static_cast<win::HHEAP>(pool); }

bool allZero(const void *p, size_t n) {
  auto *b = static_cast<const unsigned char *>(p);
  // With n = 0 nothing is read and the answer is true, which the empty allocations rely on.
  for (size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

class MemPool : public ::testing::Test {
 protected:
  // If this fails, the test body is skipped but TearDown still runs, which is why it checks for a
  // null pool.
  void SetUp() override { ASSERT_EQ(MMVSCreate(&pool), 1); }
  void TearDown() override {
    // A failure still pending from one test must not hit the heap calls of the next.
    win::test::HeapFailReset();
    if (pool != nullptr) {
      EXPECT_NE(MMDestroy(pool), 0);
    }
  }
  MMHANDLE pool = nullptr;
};

TEST_F(MemPool, VariableSizePool) {
  EXPECT_EQ(win::test::HeapInitialSize(heapOf(pool)), 4096u);
  void *p = MMVSAlloc(pool, 100);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(allZero(p, 100));
  std::memset(p, 0x11, 100);
  // Far more than the 4096 bytes the pool starts with, so the first size is no limit.
  void *big = MMVSAlloc(pool, 200000);
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(allZero(big, 200000));
  EXPECT_EQ(MMVSAlloc(pool, 0), nullptr);
  EXPECT_EQ(MMVSAlloc(nullptr, 10), nullptr);
  // Only the two successful allocations are live; the refused ones left nothing.
  EXPECT_EQ(win::test::HeapLiveCount(heapOf(pool)), 2u);
  EXPECT_NE(MMVSFree(pool, p), 0);
  EXPECT_NE(MMVSFree(pool, big), 0);
  EXPECT_EQ(win::test::HeapLiveCount(heapOf(pool)), 0u);
}

TEST(MemPoolCreate, FixedSizePoolFirstSize) {
  struct Case {
    uint32_t count;
    uint16_t size;
    size_t first;
  } cases[] = {{10, 24, 240}, {0, 24, 0}, {70000, 1, 70000 & 0xFFFF}, {1, 65535, 65535}};
  for (const Case &c : cases) {
    MMHANDLE pool = nullptr;
    ASSERT_EQ(MMFSCreate(&pool, c.count, c.size), 1);
    EXPECT_EQ(win::test::HeapInitialSize(heapOf(pool)), c.first) << c.count << "x" << c.size;
    void *p = MMFSAlloc(pool, 1000);  // any size may be used afterwards
    ASSERT_NE(p, nullptr);
    EXPECT_NE(MMFSFree(pool, p), 0);
    EXPECT_NE(MMDestroy(pool), 0);
  }
}

TEST_F(MemPool, FixedSizeAllocation) {
  // Size 0 gives a real address here, which has to be freed, whereas MMVSAlloc refuses it.
  void *empty = MMFSAlloc(pool, 0);
  EXPECT_NE(empty, nullptr);
  uint32_t wide = 65537;
  // 65537 - 65536 = 1, so a single byte is allocated, as the heap confirms below.
  void *one = MMFSAlloc(pool, uint16_t(wide));  // the size is a 16-bit value
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(win::HeapSize(heapOf(pool), 0, one), 1u);
  EXPECT_EQ(MMFSAlloc(nullptr, 8), nullptr);
  EXPECT_NE(MMFSFree(pool, empty), 0);
  EXPECT_NE(MMFSFree(pool, one), 0);
}

TEST_F(MemPool, FreeRefusals) {
  MMHANDLE other = nullptr;
  ASSERT_EQ(MMVSCreate(&other), 1);
  void *mine = MMVSAlloc(pool, 32);
  void *theirs = MMVSAlloc(other, 32);
  EXPECT_EQ(MMVSFree(pool, nullptr), 0);
  EXPECT_EQ(MMFSFree(pool, nullptr), 0);
  EXPECT_EQ(MMVSFree(nullptr, mine), 0);
  EXPECT_EQ(MMVSFree(pool, theirs), 0);  // an address of another pool
  EXPECT_NE(MMVSFree(pool, mine), 0);
  EXPECT_EQ(MMVSFree(pool, mine), 0);  // released twice
  // The attempt to free this block through the wrong pool left it live in its own.
  EXPECT_EQ(win::test::HeapLiveCount(heapOf(other)), 1u);
  EXPECT_NE(MMDestroy(other), 0);
}

TEST(MemPoolCreate, NullArguments) {
  EXPECT_EQ(MMVSCreate(nullptr), 0);
  EXPECT_EQ(MMFSCreate(nullptr, 1, 1), 0);
  EXPECT_EQ(MMDestroy(nullptr), 0);
}

TEST(MemPoolCreate, DestroyTakesEverything) {
  // The number is compared with the one at the start, as other heaps may exist in the process.
  size_t heaps = win::test::LiveHeapCount();
  MMHANDLE pool = nullptr;
  ASSERT_EQ(MMVSCreate(&pool), 1);
  // Sizes run from 1 to 200 and none of the blocks is freed, so destroying the pool has to take
  // all 10000.
  for (int i = 0; i < 10000; ++i) ASSERT_NE(MMVSAlloc(pool, uint32_t(1 + i % 200)), nullptr);
  EXPECT_NE(MMDestroy(pool), 0);
  EXPECT_EQ(win::test::LiveHeapCount(), heaps);
}

TEST(MemPoolCreate, ExhaustedMemory) {
  // Starting from a value that is not null shows that the failed call really writes null and does
  // not just leave the variable alone.
  MMHANDLE pool = reinterpret_cast<MMHANDLE>(uintptr_t(0x1234));
  win::test::HeapFailAfter(1);
  EXPECT_EQ(MMVSCreate(&pool), 0);
  EXPECT_EQ(pool, nullptr);  // a null handle is stored
  pool = reinterpret_cast<MMHANDLE>(uintptr_t(0x1234));
  // The failure is armed anew for each call that is meant to fail. The MMVSCreate further down
  // succeeds with no reset before it, so one setting is used up by one failure.
  win::test::HeapFailAfter(1);
  EXPECT_EQ(MMFSCreate(&pool, 4, 4), 0);
  EXPECT_EQ(pool, nullptr);
  ASSERT_EQ(MMVSCreate(&pool), 1);
  win::test::HeapFailAfter(1);
  EXPECT_EQ(MMVSAlloc(pool, 10), nullptr);
  win::test::HeapFailAfter(1);
  EXPECT_EQ(MMFSAlloc(pool, 10), nullptr);
  // This test has no fixture whose TearDown would clear the setting.
  win::test::HeapFailReset();
  EXPECT_EQ(win::test::HeapLiveCount(heapOf(pool)), 0u);
  EXPECT_NE(MMDestroy(pool), 0);
}

TEST(MemPoolCreate, AllocationSizeRulesOfBothKinds) {
  enum Kind { kVariable, kFixed };
  struct Case {
    Kind kind;
    uint32_t size;
    bool allocated;
    size_t bytes;  // what the pool holds for it
  } cases[] = {{kVariable, 0, false, 0},        {kVariable, 1, true, 1},        {kVariable, 65537, true, 65537},
               {kVariable, 300000, true, 300000}, {kFixed, 0, true, 0},          {kFixed, 1, true, 1},
               {kFixed, 65535, true, 65535},     {kFixed, 65537, true, 1},       {kFixed, 65536, true, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.kind == kVariable ? "variable " : "fixed ") + std::to_string(c.size));
    for (bool fixedPool : {false, true}) {  // either kind of pool serves either kind of allocation
      MMHANDLE pool = nullptr;
      ASSERT_EQ(fixedPool ? MMFSCreate(&pool, 8, 16) : MMVSCreate(&pool), 1);
      void *p = c.kind == kVariable ? MMVSAlloc(pool, c.size) : MMFSAlloc(pool, uint16_t(c.size));
      EXPECT_EQ(p != nullptr, c.allocated);
      if (p != nullptr) {
        EXPECT_EQ(win::HeapSize(heapOf(pool), 0, p), c.bytes);
        EXPECT_TRUE(allZero(p, c.bytes));
        // The block goes back through the free call of the other kind, which must accept it.
        EXPECT_NE(c.kind == kVariable ? MMFSFree(pool, p) : MMVSFree(pool, p), 0);  // either free
      }
      EXPECT_EQ(win::test::HeapLiveCount(heapOf(pool)), 0u);
      EXPECT_NE(MMDestroy(pool), 0);
    }
  }
}

TEST_F(MemPool, ReusedMemoryIsZeroAgainAndEmptyAllocationsAreDistinct) {
  void *p = MMVSAlloc(pool, 64);
  ASSERT_NE(p, nullptr);
  // The pattern makes stale bytes visible: if the next allocation gets this same memory, it must
  // have been cleared again.
  std::memset(p, 0x5A, 64);
  EXPECT_NE(MMVSFree(pool, p), 0);
  void *q = MMVSAlloc(pool, 64);
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(allZero(q, 64));
  void *a = MMFSAlloc(pool, 0);
  void *b = MMFSAlloc(pool, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Two empty allocations need addresses of their own, or freeing one would free the other as
  // well.
  EXPECT_NE(a, b);
  EXPECT_NE(MMFSFree(pool, a), 0);
  EXPECT_EQ(MMFSFree(pool, a), 0);  // released already
  // The null pool is refused and b stays live, so the free after it still succeeds.
  EXPECT_EQ(MMFSFree(nullptr, b), 0);
  EXPECT_NE(MMFSFree(pool, b), 0);
  EXPECT_NE(MMVSFree(pool, q), 0);
}

TEST(MemPoolCreate, PoolsAreIndependent) {
  MMHANDLE one = nullptr, two = nullptr;
  ASSERT_EQ(MMVSCreate(&one), 1);
  ASSERT_EQ(MMFSCreate(&two, 10, 24), 1);
  EXPECT_NE(one, two);
  void *p = MMVSAlloc(one, 40);
  void *q = MMFSAlloc(two, 40);
  EXPECT_EQ(MMFSFree(two, p), 0);  // an address of the other pool is refused
  EXPECT_EQ(MMVSFree(one, q), 0);
  EXPECT_NE(MMDestroy(one), 0);    // destroying one pool leaves the other whole
  // Writing all 40 bytes and then freeing them shows that the second pool's memory outlived the
  // first pool.
  std::memset(q, 0x33, 40);
  EXPECT_NE(MMFSFree(two, q), 0);
  EXPECT_NE(MMDestroy(two), 0);
}

#if defined(__SANITIZE_ADDRESS__)
// After MMDestroy no address of the pool may be used: the sanitizer sees every one of them.
TEST(MemPoolCreate, DestroyedPoolsAddressesAreOffLimits) {
  MMHANDLE pool = nullptr;
  ASSERT_EQ(MMFSCreate(&pool, 10, 24), 1);
  void *small = MMFSAlloc(pool, 24);
  // One block fits in the first 240 bytes and the other is far larger, so both ways of holding
  // memory are looked at after the pool is gone.
  void *big = MMVSAlloc(pool, 100000);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(big, nullptr);
  // Checked before the destruction as well, so that the poisoning seen later is known to come from
  // MMDestroy.
  EXPECT_FALSE(__asan_address_is_poisoned(small));
  EXPECT_NE(MMDestroy(pool), 0);
  EXPECT_TRUE(__asan_address_is_poisoned(small));
  EXPECT_TRUE(__asan_address_is_poisoned(big));
}
#endif

}  // namespace
