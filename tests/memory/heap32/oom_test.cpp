// Out of memory: for each export that allocates, the 1st, 2nd, ... allocation of the system
// heap fails in turn until the call succeeds. Every failing call must give its failure
// result and leave the heap, the array, its handle and every count as they were.
#include "heap_fixture.h"
#include "heap_object.h"

#include <functional>
#include <vector>

namespace {

using win::test::HeapFailAfter;
using win::test::HeapFailReset;
using win::test::HeapFailuresInjected;

struct Snapshot {
  int32_t count, size;
  size_t live;
  bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(HMHeap heap) {
  auto *h = kvheap32::resolveHeap(heap);
  return {Heap_GetCount(heap), Heap_GetSize(heap), win::test::HeapLiveCount(h->system)};
}

std::vector<uint32_t> values(HMHandle h) {
  std::vector<uint32_t> out(Heap_RecordCount(h));
  for (size_t i = 0; i < out.size(); ++i) Heap_RecordGet(h, int32_t(i + 1), &out[i]);
  return out;
}

class Heap32OutOfMemory : public HeapTest {
 protected:
  // An array of 4 records with no spare room and one locked record, so that growing it
  // needs two allocations: the lock counts and the storage.
  HMHandle fullLockedArray() {
    HMHandle h = Heap_RecordAlloc(heap, 4, 4, 32);
    for (uint32_t i = 1; i <= 4; ++i) Heap_RecordSet(h, int32_t(i), &i);
    Heap_RecordLock(h, 2);
    return h;
  }

  // Runs `call` with the 1st, 2nd, ... allocation failing until it succeeds; `array` (if any)
  // must be intact after every failure. Returns how many failures were survived.
  int failInTurn(const std::function<uintptr_t()> &call, HMHandle array = 0) {
    for (int nth = 1; nth < 50; ++nth) {
      Snapshot before = snapshot(heap);
      std::vector<uint32_t> contents = array != 0 ? values(array) : std::vector<uint32_t>{};
      uint32_t locks = array != 0 ? Heap_RecordLockCount(array) : 0;
      HeapFailAfter(nth);
      uintptr_t result = call();
      bool injected = HeapFailuresInjected() > 0;
      HeapFailReset();
      if (result != 0) {
        EXPECT_EQ(kvheap32::validateHeap(heap), nullptr);
        return nth - 1;
      }
      EXPECT_TRUE(injected) << "failed without an injected failure at " << nth;
      EXPECT_EQ(snapshot(heap), before) << "allocation " << nth;
      EXPECT_EQ(kvheap32::validateHeap(heap), nullptr) << nth;
      if (array != 0) {
        EXPECT_EQ(Heap_RecordHandle(array), 1) << "the old handle must stay valid, allocation " << nth;
        EXPECT_EQ(kvheap32::validateArray(array), nullptr) << nth;
        EXPECT_EQ(values(array), contents) << nth;
        EXPECT_EQ(Heap_RecordLockCount(array), locks) << nth;
      }
      if (!injected) return -1;
    }
    return -1;
  }
};

TEST_F(Heap32OutOfMemory, HeapCreate) {
  size_t heaps = win::test::LiveHeapCount();
  for (int nth = 1;; ++nth) {
    HeapFailAfter(nth);
    HMHeap h = Heap_Create(100);
    HeapFailReset();
    if (h != 0) {
      EXPECT_EQ(nth, 3);  // the system heap, then its record
      EXPECT_NE(Heap_Destroy(h), 0);
      break;
    }
    EXPECT_EQ(win::test::LiveHeapCount(), heaps) << "a half-made heap must not stay behind";
  }
}

TEST_F(Heap32OutOfMemory, Alloc) { EXPECT_EQ(failInTurn([&] { return Heap_Alloc(heap, 100); }), 1); }

TEST_F(Heap32OutOfMemory, Realloc) {
  HMHandle b = Heap_Alloc(heap, 16);
  Heap_Lock(b);
  EXPECT_EQ(failInTurn([&] {
              HMHandle r = Heap_Realloc(heap, b, 5000);
              if (r == 0) {
                EXPECT_EQ(Heap_AllocSize(b), 16);
              }
              return r;
            }),
            1);
}

TEST_F(Heap32OutOfMemory, RecordAlloc) {
  EXPECT_EQ(failInTurn([&] { return Heap_RecordAlloc(heap, 10, 4, 32); }), 2);
}

TEST_F(Heap32OutOfMemory, RecordInsertGrowingLocksAndStorage) {
  HMHandle h = fullLockedArray();
  uint32_t v = 99;
  EXPECT_EQ(failInTurn([&] { return Heap_RecordInsert(heap, h, 1, 1, &v); }, h), 2);
}

TEST_F(Heap32OutOfMemory, RecordInsertFromInsideTheArray) {
  HMHandle h = fullLockedArray();
  EXPECT_EQ(failInTurn([&] { return Heap_RecordInsert(heap, h, 2, 3, Heap_RecordGetAddress(h, 2)); }, h), 2);
}

TEST_F(Heap32OutOfMemory, RecordExpand) {
  HMHandle h = fullLockedArray();
  uint32_t t = 7;
  EXPECT_EQ(failInTurn([&] { return Heap_RecordExpand(heap, h, -1, 5, &t); }, h), 2);
}

TEST_F(Heap32OutOfMemory, RecordCopyFromItself) {
  HMHandle h = fullLockedArray();
  EXPECT_EQ(failInTurn([&] { return Heap_RecordCopy(heap, h, 1, -1, h, 3); }, h), 2);
}

TEST_F(Heap32OutOfMemory, RecordCopyFromAnotherArray) {
  HMHandle h = fullLockedArray();
  HMHandle src = Heap_RecordAlloc(heap, 3, 4, 32);
  EXPECT_EQ(failInTurn([&] { return Heap_RecordCopy(heap, src, 1, -1, h, -1); }, h), 2);
}

TEST_F(Heap32OutOfMemory, RecordResize) {
  HMHandle h = fullLockedArray();
  EXPECT_EQ(failInTurn([&] { return Heap_RecordResize(heap, h, 40); }, h), 2);
}

TEST_F(Heap32OutOfMemory, FirstRecordLock) {
  HMHandle h = Heap_RecordAlloc(heap, 4, 4, 32);
  EXPECT_EQ(failInTurn([&] { return reinterpret_cast<uintptr_t>(Heap_RecordLock(h, 3)); }, h), 1);
  EXPECT_EQ(Heap_RecordLockCount(h), 1u);
}

TEST_F(Heap32OutOfMemory, CreateRecordsItsInitialSize) {
  HMHeap h = Heap_Create(5000);
  EXPECT_EQ(win::test::HeapInitialSize(kvheap32::resolveHeap(h)->system), 5048u);
  EXPECT_NE(Heap_Destroy(h), 0);
  EXPECT_EQ(win::test::HeapInitialSize(kvheap32::resolveHeap(heap)->system), 4096u);
}

}  // namespace
