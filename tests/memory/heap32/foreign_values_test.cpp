// Values that are not handles of this library, thrown at every export that takes a heap or a
// handle: random addresses, values in and just past pages that cannot be read (unmapped and
// PROT_NONE), the lowest mappable address, destroyed heaps and released blocks. Every call
// gives its failure result and reads nothing outside the library's own memory; the live
// heap beside them keeps its counts.
#include "heap_fixture.h"

#include <sys/mman.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

class Heap32ForeignValues : public HeapTest {
 protected:
  void SetUp() override {
    HeapTest::SetUp();
    // Four pages: PROT_NONE, readable, unmapped, PROT_NONE.
    map_ = static_cast<std::byte *>(mmap(nullptr, 4 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(map_, MAP_FAILED);
    ASSERT_EQ(mprotect(map_, kPage, PROT_NONE), 0);
    ASSERT_EQ(munmap(map_ + 2 * kPage, kPage), 0);
    ASSERT_EQ(mprotect(map_ + 3 * kPage, kPage, PROT_NONE), 0);
  }
  void TearDown() override {
    munmap(map_, 2 * kPage);
    munmap(map_ + 3 * kPage, kPage);
    HeapTest::TearDown();
  }

  // Every export that takes a heap value or a handle, each expected to fail.
  void expectRefused(uintptr_t v) {
    SCOPED_TRACE(testing::Message() << std::hex << "value 0x" << v);
    EXPECT_EQ(Heap_GetCount(v), 0);
    EXPECT_EQ(Heap_GetSize(v), 0);
    EXPECT_EQ(Heap_Serialize(v, 1), 0);
    EXPECT_EQ(Heap_Compact(v), 0);
    EXPECT_EQ(Heap_Alloc(v, 8), 0u);
    EXPECT_EQ(Heap_RecordAlloc(v, 2, 4, 8), 0u);
    EXPECT_EQ(Heap_Destroy(v), 0);
    for (uintptr_t h : {v, v & ~uintptr_t(1), v | 1}) {
      EXPECT_EQ(Heap_Free(h), 0);
      EXPECT_EQ(Heap_Lock(h), nullptr);
      EXPECT_EQ(Heap_Unlock(h), 0);
      EXPECT_EQ(Heap_LockCount(h), 0);
      EXPECT_EQ(Heap_GetAddress(h), nullptr);
      EXPECT_EQ(Heap_AllocSize(h), 0);
      EXPECT_EQ(Heap_Realloc(heap, h, 8), 0u);
      EXPECT_EQ(Heap_RecordHandle(h), 0);
      EXPECT_EQ(Heap_RecordCount(h), 0u);
      EXPECT_EQ(Heap_RecordSize(h), 0);
      EXPECT_EQ(Heap_RecordLockCount(h), 0u);
      EXPECT_EQ(Heap_RecordGetAddress(h, 1), nullptr);
      EXPECT_EQ(Heap_RecordLock(h, 1), nullptr);
      EXPECT_EQ(Heap_RecordUnlock(h, 1), 0);
      uint32_t record = 7;
      EXPECT_EQ(Heap_RecordGet(h, 1, &record), 0);
      EXPECT_EQ(Heap_RecordSet(h, 1, &record), 0);
      EXPECT_EQ(Heap_RecordInsert(heap, h, -1, 1, &record), 0u);
      EXPECT_EQ(Heap_RecordLookup(h, 1, -1, 1, 4, &record), 0);
      EXPECT_EQ(Heap_RecordDelete(h, 1, 1), 0);
      EXPECT_EQ(Heap_RecordResize(heap, h, 3), 0u);
      EXPECT_EQ(Heap_RecordFree(heap, h), 0);
    }
  }

  // Values at and around one address: the address itself, 16-byte steps and odd ones.
  static void around(std::vector<uintptr_t> &values, uintptr_t a) {
    for (uintptr_t d : {0, 1, 8, 16, 17, 32, 48, 2048, 4080, 4081})
      values.push_back(a + d);
  }

  static constexpr size_t kPage = 4096;
  std::byte *map_ = nullptr;
};

TEST_F(Heap32ForeignValues, PagesThatCannotBeReadAreNeverRead) {
  auto base = reinterpret_cast<uintptr_t>(map_);
  std::vector<uintptr_t> values = {0x10000, 0x10001, 0x10010, 0x20000};
  around(values, base);              // inside a PROT_NONE page
  around(values, base + kPage);      // just past it
  around(values, base + 2 * kPage);  // an unmapped page
  around(values, base + 3 * kPage);  // a PROT_NONE page after an unmapped one
  for (uintptr_t v : values) expectRefused(v);
  EXPECT_EQ(Heap_GetCount(heap), 0);
}

TEST_F(Heap32ForeignValues, RandomValues) {
  HMHandle block = Heap_Alloc(heap, 40);
  HMHandle array = Heap_RecordAlloc(heap, 3, 4, 8);
  ASSERT_NE(block, 0u);
  ASSERT_NE(array, 0u);
  std::mt19937_64 rng(20260101);
  std::vector<uintptr_t> values;
  for (int i = 0; i < 2000; ++i) {
    uint64_t r = rng();
    switch (i % 4) {
      case 0: values.push_back(uintptr_t(r)); break;                               // anything
      case 1: values.push_back(uintptr_t(r) & ((uintptr_t(1) << 47) - 16)); break;  // aligned, user space
      case 2: values.push_back(0x10000 + (uintptr_t(r) & 0xFFFFFFF0)); break;       // the low 4 GB
      default: values.push_back(reinterpret_cast<uintptr_t>(map_) + (r & (4 * kPage - 1))); break;
    }
  }
  for (uintptr_t v : values) {
    if (v == block || v == array || v == heap || (v & ~uintptr_t(1)) == block || (v | 1) == array) continue;
    expectRefused(v);
  }
  EXPECT_EQ(Heap_GetCount(heap), 4);
  EXPECT_EQ(Heap_AllocSize(block), 40);
  EXPECT_EQ(Heap_RecordCount(array), 3u);
}

TEST_F(Heap32ForeignValues, DestroyedHeapsAndTheirHandles) {
  std::vector<uintptr_t> values;
  for (int i = 0; i < 20; ++i) {
    HMHeap gone = Heap_Create(uint32_t(i) * 100000);
    ASSERT_NE(gone, 0u);
    HMHandle b = Heap_Alloc(gone, 100 + 5000 * uint32_t(i));
    HMHandle a = Heap_RecordAlloc(gone, 10, 8, 8);
    ASSERT_NE(b, 0u);
    ASSERT_NE(a, 0u);
    ASSERT_NE(Heap_Destroy(gone), 0);
    values.insert(values.end(), {gone, b, a});
  }
  for (uintptr_t v : values) expectRefused(v);
  EXPECT_EQ(Heap_GetCount(heap), 0);
}

TEST_F(Heap32ForeignValues, AddressesInsideLiveBlocksAreNotHandles) {
  HMHandle block = Heap_Alloc(heap, 4096);
  ASSERT_NE(block, 0u);
  std::vector<uintptr_t> values;
  for (uintptr_t d = 16; d < 4096; d += 16) values.push_back(block + d);
  for (uintptr_t v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(Heap_Lock(v), nullptr);
    EXPECT_EQ(Heap_GetAddress(v), nullptr);
    EXPECT_EQ(Heap_RecordCount(v | 1), 0u);
    EXPECT_EQ(Heap_GetCount(v), 0);
  }
  EXPECT_EQ(Heap_GetCount(heap), 1);
}

}  // namespace
