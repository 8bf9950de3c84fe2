// Handles used again right after they stopped being handles: the heap or array a call has
// just resolved is answered from a per-thread memory of it on the next call, so each case
// first uses the handle (it is then the one remembered), then ends its life in one of the
// ways a handle can die (array released, storage moved, heap destroyed, in this thread or in
// another) and checks that every call refuses it as before.
#include "heap_fixture.h"

#include <cstdint>
#include <thread>

namespace {

class Heap32Remembered : public HeapTest {
 protected:
  // Every call that takes an array handle, each expected to refuse it.
  static void expectArrayRefused(HMHeap heap, HMHandle array) {
    uint32_t record = 5;
    EXPECT_EQ(Heap_RecordHandle(array), 0);
    EXPECT_EQ(Heap_RecordCount(array), 0u);
    EXPECT_EQ(Heap_RecordSize(array), 0);
    EXPECT_EQ(Heap_GetAddress(array), nullptr);
    EXPECT_EQ(Heap_RecordGet(array, 1, &record), 0);
    EXPECT_EQ(Heap_RecordSet(array, 1, &record), 0);
    EXPECT_EQ(Heap_RecordInsert(heap, array, -1, 1, &record), 0u);
    EXPECT_EQ(Heap_RecordExpand(heap, array, -1, 1, &record), 0u);
    EXPECT_EQ(Heap_RecordLookup(array, 1, -1, 1, 4, &record), 0);
    EXPECT_EQ(Heap_RecordDelete(array, 1, 1), 0);
    EXPECT_EQ(Heap_RecordFree(heap, array), 0);
  }

  // An array of 4-byte records with spare room, used by an append (so it is remembered).
  HMHandle appendedArray() {
    HMHandle array = Heap_RecordAlloc(heap, 0, 4, 8);
    EXPECT_NE(array, 0u);
    for (uint32_t i = 0; i < 3; ++i) array = Heap_RecordInsert(heap, array, -1, 1, &i);
    EXPECT_EQ(Heap_RecordCount(array), 3u);
    return array;
  }
};

TEST_F(Heap32Remembered, AReleasedArrayIsRefusedRightAfterItsLastUse) {
  HMHandle array = appendedArray();
  ASSERT_NE(Heap_RecordFree(heap, array), 0);
  expectArrayRefused(heap, array);
  EXPECT_EQ(Heap_GetCount(heap), 0);
}

TEST_F(Heap32Remembered, TheOldHandleOfMovedStorageIsRefused) {
  HMHandle array = appendedArray();
  // A block behind the storage, so that growing it far must move it.
  HMHandle wall = Heap_Alloc(heap, 64);
  ASSERT_NE(wall, 0u);
  HMHandle moved = Heap_RecordResize(heap, array, 100000);
  ASSERT_NE(moved, 0u);
  ASSERT_NE(moved, array) << "the storage was expected to move";
  expectArrayRefused(heap, array);
  EXPECT_EQ(Heap_RecordCount(moved), 100000u);
  uint32_t first = 99;
  ASSERT_EQ(Heap_RecordGet(moved, 3, &first), 1);
  EXPECT_EQ(first, 2u);
  EXPECT_NE(Heap_RecordFree(heap, moved), 0);
  EXPECT_NE(Heap_Free(wall), 0);
}

TEST_F(Heap32Remembered, AnAppendThatMovesTheStorageLeavesTheOldHandleRefused) {
  HMHandle array = Heap_RecordAlloc(heap, 0, 4, 8);
  ASSERT_NE(array, 0u);
  HMHandle previous = array;
  for (uint32_t i = 0; i < 5000; ++i) {
    HMHandle next = Heap_RecordInsert(heap, array, -1, 1, &i);
    ASSERT_NE(next, 0u) << i;
    if (next != array) previous = array;
    array = next;
  }
  ASSERT_NE(previous, array);
  EXPECT_EQ(Heap_RecordCount(previous), 0u);
  EXPECT_EQ(Heap_RecordInsert(heap, previous, -1, 1, &previous), 0u);
  EXPECT_EQ(Heap_RecordCount(array), 5000u);
  EXPECT_EQ(Heap_GetCount(heap), 5000);
  EXPECT_NE(Heap_RecordFree(heap, array), 0);
}

TEST(Heap32RememberedHeaps, ADestroyedHeapIsRefusedRightAfterItsLastUse) {
  HMHeap gone = Heap_Create(0);
  ASSERT_NE(gone, 0u);
  HMHandle block = Heap_Alloc(gone, 24);
  ASSERT_NE(block, 0u);
  HMHandle array = Heap_RecordAlloc(gone, 2, 4, 8);
  ASSERT_NE(array, 0u);
  EXPECT_EQ(Heap_RecordCount(array), 2u);
  EXPECT_EQ(Heap_GetCount(gone), 3);
  ASSERT_NE(Heap_Destroy(gone), 0);
  EXPECT_EQ(Heap_Alloc(gone, 24), 0u);
  EXPECT_EQ(Heap_GetCount(gone), 0);
  EXPECT_EQ(Heap_RecordAlloc(gone, 1, 4, 8), 0u);
  EXPECT_EQ(Heap_Destroy(gone), 0);
  EXPECT_EQ(Heap_RecordCount(array), 0u);
  EXPECT_EQ(Heap_Free(block), 0);
}

TEST_F(Heap32Remembered, AnArrayReleasedByAnotherThreadIsRefusedHere) {
  HMHandle array = appendedArray();
  std::thread([&] { EXPECT_NE(Heap_RecordFree(heap, array), 0); }).join();
  expectArrayRefused(heap, array);
}

TEST(Heap32RememberedHeaps, AHeapDestroyedByAnotherThreadIsRefusedHere) {
  HMHeap gone = Heap_Create(0);
  ASSERT_NE(gone, 0u);
  ASSERT_NE(Heap_Alloc(gone, 8), 0u);
  std::thread([&] { EXPECT_NE(Heap_Destroy(gone), 0); }).join();
  EXPECT_EQ(Heap_Alloc(gone, 8), 0u);
  EXPECT_EQ(Heap_GetSize(gone), 0);
}

TEST_F(Heap32Remembered, AnotherArrayAtTheSameAddressIsItself) {
  HMHandle first = appendedArray();
  ASSERT_NE(Heap_RecordFree(heap, first), 0);
  // The same sizes come back from the same free lists: the new array may sit where the
  // old one did, and must answer as itself.
  HMHandle second = Heap_RecordAlloc(heap, 0, 8, 8);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(Heap_RecordSize(second), 8);
  EXPECT_EQ(Heap_RecordCount(second), 0u);
  EXPECT_NE(Heap_RecordFree(heap, second), 0);
}

TEST_F(Heap32Remembered, TwoArraysUsedByTurnsKeepTheirOwnRecords) {
  HMHandle a = Heap_RecordAlloc(heap, 0, 4, 8);
  HMHandle b = Heap_RecordAlloc(heap, 0, 4, 8);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  for (uint32_t i = 0; i < 1000; ++i) {
    uint32_t other = i + 100000;
    a = Heap_RecordInsert(heap, a, -1, 1, &i);
    b = Heap_RecordInsert(heap, b, -1, 1, &other);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
  }
  for (int32_t i = 1; i <= 1000; ++i) {
    uint32_t x = 0, y = 0;
    ASSERT_EQ(Heap_RecordGet(a, i, &x), 1);
    ASSERT_EQ(Heap_RecordGet(b, i, &y), 1);
    EXPECT_EQ(x, uint32_t(i - 1));
    EXPECT_EQ(y, uint32_t(i - 1 + 100000));
  }
  EXPECT_EQ(Heap_GetCount(heap), 2000);
  EXPECT_NE(Heap_RecordFree(heap, a), 0);
  EXPECT_NE(Heap_RecordFree(heap, b), 0);
}

}  // namespace
