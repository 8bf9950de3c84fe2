// Out of memory: for every export that allocates, the emulated memory (segments, local blocks
// and reallocations counted together) fails from the 1st, 2nd, ... allocation on, in turn,
// until the call succeeds. Each failing call returns 0, leaves the heap's count, the array's records and
// its handle as they were, and leaves on the error stack, newest, an entry of that export.
#include <functional>

#include "heap16_fixture.h"

using namespace heap16test;

namespace {

class Heap16OutOfMemory : public HeapTest {
 protected:
  HMHandle numbered(uint32_t n, uint16_t perChunk = 32) {
    HMHandle h = HEAP_RECORDALLOC(heap, n, 4, perChunk);
    for (uint32_t i = 1; i <= n; ++i) HEAP_RECORDSET(h, int32_t(i), &i);
    return h;
  }
  static std::vector<uint32_t> values(HMHandle h) {
    std::vector<uint32_t> out(HEAP_RECORDCOUNT(h));
    for (size_t i = 0; i < out.size(); ++i) HEAP_RECORDGET(h, int32_t(i + 1), &out[i]);
    return out;
  }

  // Runs `call` with the n-th allocation failing, n = 1, 2, ... until it succeeds; `array` (if
  // any) must be intact after every failure. Returns the number of failures survived.
  int failInTurn(uint16_t functionId, const std::function<uintptr_t()> &call, HMHandle array = 0) {
    for (int nth = 1; nth < 400; ++nth) {
      const int32_t count = HEAP_GETCOUNT(heap);
      const std::vector<uint32_t> before = array ? values(array) : std::vector<uint32_t>{};
      EH_StackReset();
      w16::test::FailAnyAllocationFrom(nth);
      const uintptr_t result = call();
      const bool injected = w16::test::FailuresInjected() > 0;
      w16::test::ResetFailures();
      EXPECT_EQ(w16::test::CheckInvariants(), nullptr) << "allocation " << nth;
      if (result != 0) return nth - 1;
      EXPECT_TRUE(injected) << "failed on its own at " << nth;
      EXPECT_EQ(HEAP_GETCOUNT(heap), count) << "allocation " << nth;
      if (array) {
        EXPECT_EQ(values(array), before) << "allocation " << nth;
      }
      const std::vector<uint32_t> locations = Locations();
      EXPECT_FALSE(locations.empty()) << "allocation " << nth << ": nothing pushed";
      if (!locations.empty()) {
        EXPECT_EQ(locations.back() / 100, functionId) << "allocation " << nth;
      }
    }
    ADD_FAILURE() << "never succeeded";
    return 0;
  }
};

TEST_F(Heap16OutOfMemory, Create) {
  for (uint32_t initial : {0u, 100000u, 1200000u}) {
    const size_t segments = w16::test::LiveSegments();
    HMHeap made = 0;
    int survived = 0;
    for (int nth = 1; nth < 200 && made == 0; ++nth) {
      EH_StackReset();
      w16::test::FailAnyAllocationFrom(nth);
      made = HEAP_CREATE(initial);
      w16::test::ResetFailures();
      if (made == 0) {
        ++survived;
        EXPECT_EQ(w16::test::LiveSegments(), segments) << "a failed creation leaves nothing";
        ASSERT_FALSE(Locations().empty());
      }
    }
    ASSERT_NE(made, 0u);
    EXPECT_GT(survived, 2);
    EXPECT_EQ(HEAP_DESTROY(made), 1);
  }
}

TEST_F(Heap16OutOfMemory, AllocAndRealloc) {
  HEAP_ALLOC(heap, 3000);
  EXPECT_GT(failInTurn(2, [&] { return HEAP_ALLOC(heap, 3000); }), 1);
  HMHandle b = HEAP_ALLOC(heap, 100);
  EXPECT_GT(failInTurn(36, [&] { return HEAP_REALLOC(heap, b, 9000); }), 1);
}

TEST_F(Heap16OutOfMemory, RecordAlloc) {
  for (int i = 0; i < 40; ++i) numbered(2);  // the array list beyond its first chunk
  EXPECT_GT(failInTurn(13, [&] { return HEAP_RECORDALLOC(heap, 70000, 4, 32); }), 2);
}

TEST_F(Heap16OutOfMemory, InsertExpandCopyResize) {
  HMHandle a = numbered(40000, 1000);
  uint32_t v[3] = {7, 8, 9};
  HMHandle h = a;
  EXPECT_GT(failInTurn(33, [&] { return h = HEAP_RECORDINSERT(heap, a, 20000, 3, v); }, a), 0);
  a = h;
  EXPECT_GT(failInTurn(32, [&] { return h = HEAP_RECORDEXPAND(heap, a, 10, 17000, v); }, a), 0);
  a = h;
  HMHandle other = numbered(300);
  EXPECT_GT(failInTurn(30, [&] { return h = HEAP_RECORDCOPY(heap, other, 1, -1, a, 5); }, a), 0);
  a = h;
  EXPECT_GT(failInTurn(22, [&] { return h = HEAP_RECORDRESIZE(heap, a, 150000); }, a), 0);
  a = h;
  EXPECT_GT(failInTurn(33, [&] { return h = HEAP_RECORDINSERT(heap, a, -1, 70000, nullptr); }, a), 0);
  EXPECT_EQ(HEAP_RECORDCOUNT(h), 40003u + 17000 + 300 + (150000 - 57303) + 70000);
}

}  // namespace
