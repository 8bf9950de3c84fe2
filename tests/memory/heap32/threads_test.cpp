// A heap passed from thread to thread, one at a time, as the heap manager's contract allows:
// with serialisation on, its first user after the process has more than one thread gets the
// heap's bias and the next takes it over. Blocks, arrays and counts come out whole either way.
#include "heap_fixture.h"
#include "heap_object.h"

#include <cstdint>
#include <thread>
#include <vector>

namespace {

class Heap32Threads : public HeapTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Heap32Threads, AHeapHandedFromThreadToThreadKeepsEverything) {
  std::thread([] {}).join();  // the process has had a second thread
  Heap_Serialize(heap, GetParam() ? 1 : 0);
  std::vector<HMHandle> blocks;
  HMHandle array = Heap_RecordAlloc(heap, 0, 4, 8);
  ASSERT_NE(array, 0u);
  for (uint32_t t = 0; t < 4; ++t) {
    std::thread([&, t] {
      for (HMHandle b : blocks) EXPECT_NE(Heap_Free(b), 0);
      blocks.clear();
      for (uint32_t i = 0; i < 200; ++i) {
        HMHandle b = Heap_Alloc(heap, 16 + (i * 7 + t) % 200);
        ASSERT_NE(b, 0u);
        auto *bytes = static_cast<unsigned char *>(Heap_Lock(b));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(bytes[0], 0);
        bytes[0] = uint8_t(t + 1);
        EXPECT_EQ(Heap_Unlock(b), 1);
        blocks.push_back(b);
        uint32_t record = t * 1000 + i;
        array = Heap_RecordInsert(heap, array, -1, 1, &record);
        ASSERT_NE(array, 0u);
      }
    }).join();
    EXPECT_EQ(Heap_GetCount(heap), int32_t(200 + 200 * (t + 1)));
    EXPECT_EQ(kvheap32::validateHeap(heap), nullptr);
    for (HMHandle b : blocks) EXPECT_EQ(static_cast<unsigned char *>(Heap_GetAddress(b))[0], t + 1);
  }
  for (HMHandle b : blocks) EXPECT_NE(Heap_Free(b), 0);
  for (int32_t i = 1; i <= 800; ++i) {
    uint32_t record = 0;
    ASSERT_EQ(Heap_RecordGet(array, i, &record), 1);
    EXPECT_EQ(record, uint32_t((i - 1) / 200 * 1000 + (i - 1) % 200));
  }
  EXPECT_NE(Heap_RecordFree(heap, array), 0);
  EXPECT_EQ(Heap_GetCount(heap), 0);
  EXPECT_EQ(kvheap32::validateHeap(heap), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Serialisation, Heap32Threads, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Serialised" : "Unserialised"; });

}  // namespace
