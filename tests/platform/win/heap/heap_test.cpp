// Private heaps through their interface: the properties the heap manager and the pools rely
// on (zeroed, aligned, never null for size 0, realloc keeps bytes and zeroes growth, foreign
// pointers refused), the fault countdown, and a random model run against a map of blocks.
#include "win/heap.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace win;

// Each test gets its own growable heap. Blocks a test leaves behind are released with it, which is
// why many tests never free theirs.
class WinHeap : public ::testing::Test {
 protected:
  void SetUp() override {
    heap = HeapCreate(0, 4096, 0);
    ASSERT_NE(heap, nullptr);
  }
  void TearDown() override {
    // Comes first because a persistent failure also makes HeapCreate fail, which would carry over
    // into the next test's setup.
    test::HeapFailReset();
    // The teardown also runs when the setup's assertion failed, and then there is no heap to
    // destroy.
    if (heap != nullptr) {
      EXPECT_NE(HeapDestroy(heap), 0);
    }
  }
  HHEAP heap = nullptr;
};

bool allZero(const void *p, size_t n) {
  auto *b = static_cast<const unsigned char *>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

bool same(const unsigned char *p, const std::vector<unsigned char> &bytes) {
  // An empty vector may return a null data pointer, which memcmp must not be given even for a
  // length of 0.
  return bytes.empty() || std::memcmp(p, bytes.data(), bytes.size()) == 0;
}

TEST_F(WinHeap, AllocationIsZeroedAlignedAndNeverNull) {
  for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(1000), size_t(5000), size_t(70000),
                   size_t(300000)}) {
    void *p = HeapAlloc(heap, HEAP_ZERO_MEMORY, n);
    ASSERT_NE(p, nullptr) << n;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << n;
    EXPECT_TRUE(allZero(p, n)) << n;
    // The size reported is the one requested, not one rounded up to the block's capacity: 17 stays
    // 17.
    EXPECT_EQ(HeapSize(heap, 0, p), n);
    // Fills the block to its last byte, so that an overlap with a neighbour or with the heap's own
    // data would disturb a later block or the final validation.
    std::memset(p, 0xAB, n);
  }
  EXPECT_EQ(test::HeapLiveCount(heap), 9u);
  EXPECT_EQ(test::HeapValidate(heap), nullptr);
}

TEST_F(WinHeap, ReusedBlocksAreZeroedAgain) {
  void *p = HeapAlloc(heap, HEAP_ZERO_MEMORY, 100);
  // Leaves nonzero bytes behind, so the block can only read as zero later if the second allocation
  // clears it.
  std::memset(p, 0xCD, 100);
  ASSERT_NE(HeapFree(heap, 0, p), 0);
  void *q = HeapAlloc(heap, HEAP_ZERO_MEMORY, 97);
  EXPECT_EQ(q, p);  // the class's free list hands the block back
  EXPECT_TRUE(allZero(q, 97));
}

TEST_F(WinHeap, DistinctBlocksForSizeZero) {
  void *a = HeapAlloc(heap, 0, 0);
  void *b = HeapAlloc(heap, 0, 0);
  // Size 0 still gives each caller a block of its own, which has to be freed separately.
  EXPECT_NE(a, b);
  EXPECT_NE(HeapFree(heap, 0, a), 0);
  EXPECT_NE(HeapFree(heap, 0, b), 0);
}

TEST_F(WinHeap, ReallocKeepsBytesAndZeroesGrowth) {
  struct Case {
    // Covers small and large steps in both directions, from a change of two bytes to jumps between
    // small and very large blocks, and growth from an empty block, where nothing is kept and all
    // 5000 bytes must be zero.
    size_t from, to;
  } cases[] = {{10, 12}, {10, 200}, {200, 10}, {1000, 70000}, {70000, 300000}, {300000, 100}, {0, 5000}};
  for (const Case &c : cases) {
    auto *p = static_cast<unsigned char *>(HeapAlloc(heap, HEAP_ZERO_MEMORY, c.from));
    ASSERT_NE(p, nullptr);
    // The pattern starts at 1 and repeats only after 256 bytes, so shifted contents show up as a
    // mismatch.
    for (size_t i = 0; i < c.from; ++i) p[i] = uint8_t(i * 7 + 1);
    auto *q = static_cast<unsigned char *>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, c.to));
    ASSERT_NE(q, nullptr) << c.from << "->" << c.to;
    size_t keep = std::min(c.from, c.to);
    for (size_t i = 0; i < keep; ++i) {
      ASSERT_EQ(q[i], uint8_t(i * 7 + 1)) << i;
    }
    if (c.to > keep) {
      EXPECT_TRUE(allZero(q + keep, c.to - keep));
    }
    EXPECT_EQ(HeapSize(heap, 0, q), c.to);
    EXPECT_EQ(test::HeapValidate(heap), nullptr);
  }
}

TEST_F(WinHeap, ShrinkThenGrowInPlaceZeroesTheRegrownBytes) {
  auto *p = static_cast<unsigned char *>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 200));
  std::memset(p, 0xEE, 200);
  // After the shrink, bytes 10 to 199 belong to no one but may still hold 0xEE. Growing back in
  // place has to clear those 190 bytes, although the block never moved.
  ASSERT_EQ(HeapReAlloc(heap, HEAP_ZERO_MEMORY | HEAP_REALLOC_IN_PLACE_ONLY, p, 10), p);
  ASSERT_EQ(HeapReAlloc(heap, HEAP_ZERO_MEMORY | HEAP_REALLOC_IN_PLACE_ONLY, p, 200), p);
  EXPECT_TRUE(allZero(p + 10, 190));
}

TEST_F(WinHeap, ReusedLargeMappingsAreZeroedAgain) {
  // A released large block's mapping is kept for reuse; whoever gets it must see zeros.
  auto *big = static_cast<unsigned char *>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 2 << 20));
  ASSERT_NE(big, nullptr);
  // Dirties the whole block, so whichever part of its mapping is handed out again would show.
  std::memset(big, 0xFF, 2 << 20);
  ASSERT_NE(HeapFree(heap, 0, big), 0);
  auto *again = static_cast<unsigned char *>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 1 << 20));
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(allZero(again, 1 << 20));
  // Dirtied once more before the release, because the growth below may be given this mapping and
  // must then clear everything beyond the copied bytes.
  std::memset(again, 0xEE, 1 << 20);
  ASSERT_NE(HeapFree(heap, 0, again), 0);

  auto *grow = static_cast<unsigned char *>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 200000));
  // The period of 251 does not divide a page, so a page copied to the wrong place would be
  // noticed.
  for (size_t i = 0; i < 200000; ++i) grow[i] = uint8_t(i % 251);
  auto *grown = static_cast<unsigned char *>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, grow, 1500000));
  ASSERT_NE(grown, nullptr);
  for (size_t i = 0; i < 200000; ++i) {
    ASSERT_EQ(grown[i], uint8_t(i % 251)) << i;
  }
  EXPECT_TRUE(allZero(grown + 200000, 1300000));
  EXPECT_EQ(test::HeapValidate(heap), nullptr);
}

TEST_F(WinHeap, InPlaceOnlyRefusesToMove) {
  void *p = HeapAlloc(heap, 0, 16);
  // Growing from 16 to 4000 bytes cannot be done in place here. The call returns null and the
  // block stays valid at its old size.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 4000), nullptr);
  EXPECT_EQ(HeapSize(heap, 0, p), 16u);
}

TEST_F(WinHeap, ForeignAndStalePointersAreRefused) {
  HHEAP other = HeapCreate(0, 0, 0);
  void *mine = HeapAlloc(heap, 0, 32);
  void *theirs = HeapAlloc(other, 0, 32);
  // The pointer tried below lies 32 bytes in, so whatever a heap might look at just before it is
  // still inside this array.
  alignas(16) static unsigned char outside[64];
  EXPECT_EQ(HeapFree(heap, 0, theirs), 0);
  EXPECT_EQ(HeapFree(heap, 0, nullptr), 0);
  EXPECT_EQ(HeapFree(heap, 0, outside + 32), 0);
  EXPECT_EQ(HeapFree(heap, 0, static_cast<char *>(mine) + 1), 0);
  EXPECT_EQ(HeapReAlloc(heap, 0, theirs, 64), nullptr);
  EXPECT_EQ(HeapReAlloc(heap, 0, nullptr, 64), nullptr);
  // SIZE_MAX stands for failure because 0 is a valid block size.
  EXPECT_EQ(HeapSize(heap, 0, theirs), SIZE_MAX);
  EXPECT_NE(HeapFree(heap, 0, mine), 0);
  EXPECT_EQ(HeapFree(heap, 0, mine), 0);  // already released
  EXPECT_EQ(HeapSize(heap, 0, mine), SIZE_MAX);
  // The refused calls made through the wrong heap left the other heap's block alive.
  EXPECT_EQ(test::HeapLiveCount(other), 1u);
  EXPECT_NE(HeapDestroy(other), 0);
}

TEST_F(WinHeap, APointerAtTheStartOfAMappingIsRefusedUnread) {
  void *map = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  // Removing the first of the two pages leaves a hole directly in front of the second. A heap that
  // looked for a header before the pointer would fault here instead of refusing it.
  ASSERT_EQ(munmap(map, 4096), 0);
  void *page = static_cast<char *>(map) + 4096;
  EXPECT_EQ(HeapFree(heap, 0, page), 0);
  EXPECT_EQ(HeapSize(heap, 0, page), SIZE_MAX);
  munmap(page, 4096);
}

TEST_F(WinHeap, UnreadableAndRandomValuesAreRefusedUnread) {
  // Pages: PROT_NONE, readable, unmapped. Heaps and pointers in or just past them, and random
  // values, are refused without reading anything there.
  const size_t page = 4096;
  auto *map = static_cast<unsigned char *>(mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(mprotect(map, page, PROT_NONE), 0);
  ASSERT_EQ(munmap(map + 2 * page, page), 0);
  std::vector<uintptr_t> values = {0x10000, 0x10010};
  // Twelve addresses, four offsets in each of the three pages. The small offsets matter most,
  // because the bytes just before them fall into the preceding page, for instance the PROT_NONE
  // one.
  for (size_t d : {size_t(0), size_t(16), size_t(32), size_t(2048)})
    for (size_t p = 0; p < 3; ++p) values.push_back(reinterpret_cast<uintptr_t>(map) + p * page + d);
  std::mt19937_64 rng(7);
  // The fixed seed makes a failure repeatable. Even rounds only clear the low four bits, so the
  // value can lie anywhere in 64 bits; odd rounds also keep it below 2^47. Either way it is
  // 16-byte aligned and cannot be refused for its alignment alone.
  for (int i = 0; i < 1000; ++i) values.push_back(uintptr_t(rng()) & (i % 2 == 0 ? ~uintptr_t(15) : (uintptr_t(1) << 47) - 16));
  void *mine = HeapAlloc(heap, 0, 32);
  for (uintptr_t v : values) {
    SCOPED_TRACE(v);
    auto *p = reinterpret_cast<void *>(v);
    // Each value is also tried as a heap handle, in part together with a genuine block, so that
    // the heap itself has to be recognised as false.
    auto *h = reinterpret_cast<HHEAP>(v);
    EXPECT_EQ(HeapOwner(p), nullptr);
    EXPECT_EQ(HeapFree(heap, 0, p), 0);
    EXPECT_EQ(HeapSize(heap, 0, p), SIZE_MAX);
    EXPECT_EQ(HeapReAlloc(heap, 0, p, 64), nullptr);
    EXPECT_EQ(HeapAlloc(h, 0, 8), nullptr);
    EXPECT_EQ(HeapFree(h, 0, mine), 0);
    EXPECT_EQ(HeapSize(h, 0, mine), SIZE_MAX);
    EXPECT_EQ(HeapCompact(h, 0), 0u);
    EXPECT_FALSE(HeapSetClientValue(h, 1));
    EXPECT_EQ(HeapDestroy(h), 0);
  }
  EXPECT_EQ(HeapOwner(mine), heap);
  // None of the refused calls may have released or added a block.
  EXPECT_EQ(test::HeapLiveCount(heap), 1u);
  // Only two pages are left to unmap; the third has been gone since the setup.
  munmap(map, 2 * page);
}

TEST_F(WinHeap, TheOwnerMapFollowsEveryMapping) {
  HHEAP other = HeapCreate(0, 0, 0);
  void *small = HeapAlloc(other, 0, 100);
  void *large = HeapAlloc(other, 0, 300000);
  // The handle lies within a mapping of its own heap, so it is found by the same lookup as the
  // blocks.
  EXPECT_EQ(HeapOwner(other), other);
  EXPECT_EQ(HeapOwner(small), other);
  EXPECT_EQ(HeapOwner(large), other);
  // The last byte counts as well: the lookup covers the whole length of a large block, not just
  // its start.
  EXPECT_EQ(HeapOwner(static_cast<char *>(large) + 299999), other);
  // Growing may move the block to another mapping, so the old pointer must not be used again. The
  // last byte of the new size has to be known to the owner map at once.
  void *grown = HeapReAlloc(other, 0, large, 5000000);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(HeapOwner(static_cast<char *>(grown) + 4999999), other);
  EXPECT_EQ(HeapClientValue(other), 0u);
  EXPECT_TRUE(HeapSetClientValue(other, 42));
  EXPECT_EQ(HeapClientValue(other), 42u);
  EXPECT_NE(HeapDestroy(other), 0);
  // The addresses are only looked up, never read through, so asking about memory that has been
  // released is fine here.
  EXPECT_EQ(HeapOwner(other), nullptr);
  EXPECT_EQ(HeapOwner(small), nullptr);
  EXPECT_EQ(HeapOwner(grown), nullptr);
  EXPECT_EQ(HeapFree(other, 0, small), 0);
}

TEST_F(WinHeap, BadHeapsAreRefused) {
  alignas(16) static unsigned char fake[256];
  auto *bogus = reinterpret_cast<HHEAP>(fake);
  EXPECT_EQ(HeapAlloc(nullptr, 0, 8), nullptr);
  EXPECT_EQ(HeapAlloc(bogus, 0, 8), nullptr);
  EXPECT_EQ(HeapFree(bogus, 0, fake + 64), 0);
  EXPECT_EQ(HeapCompact(nullptr, 0), 0u);
  EXPECT_EQ(HeapDestroy(nullptr), 0);
  EXPECT_EQ(HeapDestroy(bogus), 0);
}

TEST_F(WinHeap, CompactReportsTheLargestFreeBlock) {
  EXPECT_GT(HeapCompact(heap, 0), 0u);
  EXPECT_GT(HeapCompact(heap, HEAP_NO_SERIALIZE), 0u);
}

TEST_F(WinHeap, RecordsTheInitialSize) {
  EXPECT_EQ(test::HeapInitialSize(heap), 4096u);
  HHEAP big = HeapCreate(HEAP_NO_SERIALIZE, 5048, 0);
  // The size is recorded exactly as given, without rounding.
  EXPECT_EQ(test::HeapInitialSize(big), 5048u);
  EXPECT_NE(HeapAlloc(big, 0, 10), nullptr);
  EXPECT_NE(HeapDestroy(big), 0);
}

TEST_F(WinHeap, MaximumSizeLimitsTheHeap) {
  HHEAP small = HeapCreate(0, 0, 1024);
  EXPECT_NE(HeapAlloc(small, 0, 512), nullptr);
  // With 512 bytes already handed out, another 1024 cannot fit under the limit of 1024.
  EXPECT_EQ(HeapAlloc(small, 0, 1024), nullptr);
  EXPECT_NE(HeapDestroy(small), 0);
}

TEST_F(WinHeap, DestroyReleasesEverythingAndCountsHeaps) {
  // The fixture's heap is alive too, so the counts are compared with this value and not with zero.
  size_t before = test::LiveHeapCount();
  HHEAP h = HeapCreate(0, 0, 0);
  EXPECT_EQ(test::LiveHeapCount(), before + 1);
  // Sizes run from 16 to 315 over and over, and nothing is freed. With the large block that makes
  // 20001 live blocks for HeapDestroy to release.
  for (int i = 0; i < 20000; ++i) ASSERT_NE(HeapAlloc(h, HEAP_ZERO_MEMORY, size_t(16 + i % 300)), nullptr);
  ASSERT_NE(HeapAlloc(h, 0, 1 << 20), nullptr);
  EXPECT_EQ(test::HeapLiveCount(h), 20001u);
  EXPECT_EQ(test::HeapValidate(h), nullptr);
  EXPECT_NE(HeapDestroy(h), 0);
  EXPECT_EQ(test::LiveHeapCount(), before);
}

TEST_F(WinHeap, FailureCountdownTransientAndPersistent) {
  // Counts down over the coming allocations: the first passes, the second fails, the third passes
  // again.
  test::HeapFailAfter(2);
  EXPECT_NE(HeapAlloc(heap, 0, 8), nullptr);
  EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
  EXPECT_NE(HeapAlloc(heap, 0, 8), nullptr);  // transient: only the second failed
  EXPECT_EQ(test::HeapFailuresInjected(), 1);

  test::HeapFailAfter(1, true);
  EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
  EXPECT_EQ(HeapCreate(0, 0, 0), nullptr);
  // Setting a new countdown restarts this count: the failed HeapAlloc and the failed HeapCreate
  // make 2, and the earlier failure is no longer included.
  EXPECT_EQ(test::HeapFailuresInjected(), 2);
  test::HeapFailReset();
  EXPECT_NE(HeapAlloc(heap, 0, 8), nullptr);
}

TEST_F(WinHeap, FailedGrowthLeavesTheBlock) {
  auto *p = static_cast<unsigned char *>(HeapAlloc(heap, 0, 40));
  std::memset(p, 0x5A, 40);
  test::HeapFailAfter(1);
  // A failed HeapReAlloc returns null and leaves the old block with its size and contents, so the
  // caller still owns p and has to keep the pointer.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 4000), nullptr);
  EXPECT_EQ(HeapSize(heap, 0, p), 40u);
  EXPECT_EQ(p[39], 0x5A);
  // Shrinking needs no memory and is never failed by the countdown.
  test::HeapFailAfter(1, true);
  EXPECT_EQ(HeapReAlloc(heap, 0, p, 20), p);
}

TEST_F(WinHeap, RandomOperationsAgainstAModel) {
  std::mt19937 rng(12345);
  // Maps the address of each live block to the bytes it should hold, its length being the size
  // last requested.
  std::map<unsigned char *, std::vector<unsigned char>> model;
  for (int step = 0; step < 5000; ++step) {
    int op = int(rng() % 3);
    // About a quarter of the sizes go up to 99999, the rest stay below 600, so small and large
    // blocks keep mixing. Size 0 can occur as well.
    size_t n = rng() % 4 == 0 ? size_t(rng() % 100000) : size_t(rng() % 600);
    // With no live block there is nothing to resize or free, so the step allocates whatever op
    // says.
    if (op == 0 || model.empty()) {
      auto *p = static_cast<unsigned char *>(HeapAlloc(heap, HEAP_ZERO_MEMORY, n));
      ASSERT_NE(p, nullptr);
      std::vector<unsigned char> bytes(n);
      // Writes every seventh byte to the block and the model alike. The others stay zero in both,
      // so the later comparison also covers the zeroing.
      for (size_t i = 0; i < n; i += 7) bytes[i] = p[i] = uint8_t(rng());
      model[p] = bytes;
    } else {
      auto it = model.begin();
      std::advance(it, rng() % model.size());
      if (op == 1) {
        auto *q = static_cast<unsigned char *>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, it->first, n));
        ASSERT_NE(q, nullptr);
        // Copied before the entry is erased, because the block may have moved and is stored again
        // under its new address. Resizing with zeros models what HeapReAlloc has to do: cut when
        // shrinking, clear when growing.
        std::vector<unsigned char> bytes = it->second;
        bytes.resize(n, 0);
        model.erase(it);
        ASSERT_TRUE(same(q, bytes)) << step;
        model[q] = bytes;
      } else {
        ASSERT_TRUE(same(it->first, it->second)) << step;
        ASSERT_NE(HeapFree(heap, 0, it->first), 0);
        model.erase(it);
      }
    }
    if (step % 97 == 0) {
      ASSERT_EQ(test::HeapValidate(heap), nullptr) << step;
    }
    ASSERT_EQ(test::HeapLiveCount(heap), model.size());
  }
  ASSERT_EQ(test::HeapValidate(heap), nullptr);
}

// Runs last: once a second thread exists, every serialised call takes the heap's lock.
TEST_F(WinHeap, ZSerialisedCallsFromManyThreads) {
  constexpr int kThreads = 4, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value, since the loop variable changes and disappears while the
    // thread is running.
    threads.emplace_back([this, t] {
      std::vector<void *> mine;
      for (int i = 0; i < kRounds; ++i) {
        if (i % 3 != 2 || mine.empty()) {
          auto *p = static_cast<unsigned char *>(HeapAlloc(heap, HEAP_ZERO_MEMORY, size_t(16 + (i * 7 + t) % 200)));
          // A wrong block stops the process on the spot, before other threads can change the heap
          // further. The smallest size is 16, so p[0] exists.
          if (p == nullptr || p[0] != 0) std::abort();
          // The mark is never 0, so a released block handed out without clearing cannot pass as
          // fresh.
          p[0] = uint8_t(t + 1);
          mine.push_back(p);
        } else {
          auto *p = static_cast<unsigned char *>(mine.back());
          if (p[0] != t + 1) std::abort();  // nobody else was handed this block
          mine.pop_back();
          if (HeapFree(heap, 0, p) == 0) std::abort();
        }
      }
      for (void *p : mine) HeapFree(heap, 0, p);
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(test::HeapLiveCount(heap), 0u);
  EXPECT_EQ(test::HeapValidate(heap), nullptr);
}

// A heap that one thread has used while the process had others is biased to that thread,
// which then takes no lock; a second thread that starts using it while the owner is busy
// takes it over. Neither may ever be handed a block the other holds, and the heap's
// bookkeeping must come out whole. Repeated, so that the take-over lands at many points
// of the owner's calls.
TEST(WinHeapBias, ASecondThreadTakesTheHeapWhileItsOwnerWorks) {
  std::thread([] {}).join();  // the process has had a second thread: serialised calls lock
  for (int round = 0; round < 40; ++round) {
    HHEAP heap = HeapCreate(0, 4096, 0);
    ASSERT_NE(heap, nullptr);
    // Published by the owner so that the main thread can time the second thread's start. Relaxed
    // order is enough, as no other data depends on it.
    std::atomic<int> ownerRounds{0};
    auto work = [heap](uint8_t mark, int rounds, std::atomic<int> *progress) {
      std::vector<unsigned char *> mine;
      for (int i = 0; i < rounds; ++i) {
        // Two allocations for each release, so the list keeps growing and blocks stay held while
        // the other thread is working.
        if (i % 3 != 2 || mine.empty()) {
          auto *p = static_cast<unsigned char *>(HeapAlloc(heap, HEAP_ZERO_MEMORY, size_t(16 + (i * 13 + mark) % 240)));
          if (p == nullptr || p[0] != 0) std::abort();
          p[0] = mark;
          mine.push_back(p);
        } else {
          if (mine.back()[0] != mark) std::abort();  // nobody else was handed this block
          if (HeapFree(heap, 0, mine.back()) == 0) std::abort();
          mine.pop_back();
        }
        if (progress != nullptr) progress->store(i, std::memory_order_relaxed);
      }
      // Everything still held must carry its own mark to the end; after this the heap should be
      // empty.
      for (unsigned char *p : mine)
        if (p[0] != mark || HeapFree(heap, 0, p) == 0) std::abort();
    };
    std::thread owner(work, uint8_t(1), 20000, &ownerRounds);
    while (ownerRounds.load(std::memory_order_relaxed) < 50 * round) std::this_thread::yield();
    // Starts once the owner has reached 50 times the round number: immediately in round 0, at step
    // 1950 or later in round 39.
    std::thread other(work, uint8_t(2), 5000, nullptr);
    owner.join();
    other.join();
    EXPECT_EQ(test::HeapLiveCount(heap), 0u) << round;
    EXPECT_EQ(test::HeapValidate(heap), nullptr) << round;
    EXPECT_NE(HeapDestroy(heap), 0);
  }
}

// Handed from thread to thread, one at a time, a serialised heap keeps every block.
TEST(WinHeapBias, AHeapHandedFromThreadToThread) {
  HHEAP heap = HeapCreate(0, 4096, 0);
  ASSERT_NE(heap, nullptr);
  std::vector<void *> blocks;
  for (int t = 0; t < 4; ++t) {
    std::thread([&, t] {
      // Releases the blocks the previous thread allocated; the first thread finds the list empty.
      for (void *p : blocks)
        if (HeapFree(heap, 0, p) == 0) std::abort();
      blocks.clear();
      for (int i = 0; i < 100; ++i) {
        auto *p = static_cast<unsigned char *>(HeapAlloc(heap, HEAP_ZERO_MEMORY, size_t(8 + i + t)));
        if (p == nullptr || p[0] != 0) std::abort();
        blocks.push_back(p);
      }
    }).join();
    // Each thread leaves exactly its own 100 blocks, however many threads came before. It has been
    // joined by now, so no one else is using the heap or the list.
    EXPECT_EQ(test::HeapLiveCount(heap), 100u);
    EXPECT_EQ(test::HeapValidate(heap), nullptr);
  }
  for (void *p : blocks) EXPECT_NE(HeapFree(heap, 0, p), 0);
  EXPECT_EQ(test::HeapLiveCount(heap), 0u);
  EXPECT_NE(HeapDestroy(heap), 0);
}

#if defined(__SANITIZE_ADDRESS__)
// The arena keeps released memory mapped; poisoning is what lets the sanitizer see stale use.
TEST_F(WinHeap, SanitizerCatchesUseOfAReleasedBlock) {
  // volatile keeps the compiler from dropping the write to the released block, which has no other
  // visible effect.
  auto *p = static_cast<volatile unsigned char *>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
  ASSERT_NE(HeapFree(heap, 0, const_cast<unsigned char *>(p)), 0);
  // The statement runs in a child process, so the deliberate bad write ends that one, and the heap
  // here is still intact for the teardown.
  EXPECT_DEATH(p[10] = 1, "use-after-poison");
}

TEST_F(WinHeap, SanitizerCatchesUseOfADestroyedHeap) {
  // A heap of the test's own, because the fixture destroys its heap in the teardown and expects
  // that to succeed.
  HHEAP h = HeapCreate(0, 0, 0);
  auto *p = static_cast<volatile unsigned char *>(HeapAlloc(h, HEAP_ZERO_MEMORY, 64));
  ASSERT_NE(HeapDestroy(h), 0);
  EXPECT_DEATH(p[0] = 1, "");
}
#endif

}  // namespace
