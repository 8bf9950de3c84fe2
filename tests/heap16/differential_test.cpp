// The same random sequences of block and record-array operations (10,000 steps, fixed seed)
// on KVHEAP32 and on KVHEAP: every result and every record's bytes must agree. Record locks,
// addresses and sizes are left out, where the two builds differ by design.
#include <KVHEAP32.h>

#include <cstring>
#include <random>

#include "heap16_fixture.h"

using namespace heap16test;

namespace {

// The two handles stand for the same logical object and must be replaced together. The size has to
// follow every successful reallocation, since the block compare reads that many bytes from both
// sides.
struct Pair {
  HMHandle wide = 0;    // KVHEAP32
  HMHandle narrow = 0;  // KVHEAP
  uint32_t size = 0;    // record size, or the block's size
};

// Run plain, and in the stress mode that compacts on every local allocation (as Win16 may),
// so that an address kept across a call that allocates would show.
class Heap16Differential : public HeapTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The base class creates the 16-bit heap first, so stress mode is not yet on while the two heaps
  // are being set up.
  void SetUp() override {
    HeapTest::SetUp();
    wideHeap = Heap_Create(0);
    ASSERT_NE(wideHeap, 0u);
    w16::test::SetPoisonMode(true);
    w16::test::SetStressMode(GetParam());
  }
  // Stress mode is switched off by the base class, which also destroys the 16-bit heap.
  void TearDown() override {
    w16::test::SetPoisonMode(false);
    EXPECT_NE(Heap_Destroy(wideHeap), 0);
    HeapTest::TearDown();
  }

  std::vector<uint8_t> bytes(size_t n) {
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = uint8_t(rng() % 4);  // few values, so lookups find matches
    return v;
  }
  // Both ends are included: pick(-1, 20) takes a remainder of 22, giving 0 to 21, and shifts it to
  // -1 to 20.
  int32_t pick(int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); }

  // Records are copied out by their 1-based index, because the addresses in the two builds cannot
  // be compared. A failed ASSERT here leaves this helper but not the test that called it.
  void compareArray(const Pair &a, int step) {
    const uint32_t n = Heap_RecordCount(a.wide);
    ASSERT_EQ(HEAP_RECORDCOUNT(a.narrow), n) << "step " << step;
    std::vector<uint8_t> w(a.size), s(a.size);
    for (uint32_t i = 1; i <= n; ++i) {
      ASSERT_EQ(Heap_RecordGet(a.wide, int32_t(i), w.data()), 1);
      ASSERT_EQ(HEAP_RECORDGET(a.narrow, int32_t(i), s.data()), 1);
      ASSERT_EQ(w, s) << "record " << i << " at step " << step;
    }
  }
  void compareBlock(const Pair &b, int step) {
    ASSERT_EQ(std::memcmp(Heap_GetAddress(b.wide), HEAP_GETADDRESS(b.narrow), b.size), 0) << "step " << step;
  }

  // Every random choice draws from this one generator, so adding, removing or reordering a draw
  // changes all the steps that follow it.
  std::mt19937 rng{20261229};
  HMHeap wideHeap = 0;
  std::vector<Pair> arrays, blocks;
};

TEST_P(Heap16Differential, TenThousandRandomStepsAgree) {
  const uint16_t sizes[] = {4, 6, 12};
  const uint16_t perChunk[] = {0, 32, 40};
  int changed = 0;  // inserts, copies and resizes that both builds carried out
  for (int step = 0; step < 10000; ++step) {
    // Without an array the step is forced to be an allocation, so the other cases may use the
    // array pointer without a null check.
    const int op = arrays.empty() ? 0 : pick(0, 13);
    Pair *a = arrays.empty() ? nullptr : &arrays[rng() % arrays.size()];
    const int32_t count = a ? int32_t(Heap_RecordCount(a->wide)) : 0;
    switch (op) {
      case 0: {
        if (arrays.size() >= 12) break;
        const uint32_t n = uint32_t(pick(0, 40));
        const uint16_t size = sizes[rng() % 3], rpc = perChunk[rng() % 3];
        Pair p{Heap_RecordAlloc(wideHeap, n, size, rpc), HEAP_RECORDALLOC(heap, n, size, rpc), size};
        ASSERT_EQ(p.wide != 0, p.narrow != 0) << "step " << step;
        arrays.push_back(p);
        a = &arrays.back();  // the vector may have moved
        break;
      }
      case 1:
      case 2: {
        // Longer arrays take no more inserts, which bounds the full compare made after each step.
        if (count > 300) break;
        // The ranges reach past the valid ones on purpose, to positions -1 and count + 2 and to
        // counts of -1 and 0, so that refusals are compared as well as successes.
        const int32_t at = pick(-1, count + 2), n = pick(-1, 20);
        const bool withSource = rng() % 3 != 0;
        // The count is at most 20, so 21 records of source cover every insert.
        std::vector<uint8_t> src = bytes(size_t(a->size) * 21);
        const void *s = withSource ? src.data() : nullptr;
        HMHandle w = op == 1 ? Heap_RecordInsert(wideHeap, a->wide, at, n, s) : Heap_RecordExpand(wideHeap, a->wide, at, n, s);
        HMHandle k = op == 1 ? HEAP_RECORDINSERT(heap, a->narrow, at, n, s) : HEAP_RECORDEXPAND(heap, a->narrow, at, n, s);
        ASSERT_EQ(w != 0, k != 0) << "insert/expand at " << at << " n " << n << " step " << step;
        // Success may return a different handle, which replaces the old one. After a refusal the
        // old handle stays in use, and the compare at the end of the step shows that its records
        // still agree.
        if (w) a->wide = w;
        if (k) a->narrow = k;
        changed += w != 0;
        break;
      }
      case 3: {
        // The source may be the target array itself, so copies within one array are covered too.
        Pair &from = arrays[rng() % arrays.size()];
        if (count > 300) break;
        const int32_t first = pick(0, int32_t(Heap_RecordCount(from.wide)) + 1), n = pick(-1, 20), at = pick(-1, count + 2);
        HMHandle w = Heap_RecordCopy(wideHeap, from.wide, first, n, a->wide, at);
        HMHandle k = HEAP_RECORDCOPY(heap, from.narrow, first, n, a->narrow, at);
        ASSERT_EQ(w != 0, k != 0) << "copy step " << step;
        if (w) a->wide = w;
        if (k) a->narrow = k;
        changed += w != 0;
        break;
      }
      case 4: {
        const int32_t index = pick(0, count + 1), n = pick(-1, 10);
        ASSERT_EQ(Heap_RecordDelete(a->wide, index, n), HEAP_RECORDDELETE(a->narrow, index, n)) << "step " << step;
        break;
      }
      case 5: {
        // The upper bound stops at 300: an array of 310 records can only shrink here, while one of
        // 10 can grow to 40.
        const int32_t n = pick(-1, std::min(count + 30, 300));
        HMHandle w = Heap_RecordResize(wideHeap, a->wide, n);
        HMHandle k = HEAP_RECORDRESIZE(heap, a->narrow, n);
        ASSERT_EQ(w != 0, k != 0) << "resize step " << step;
        if (w) a->wide = w;
        if (k) a->narrow = k;
        changed += w != 0;
        break;
      }
      case 6: {
        const int32_t index = pick(0, count + 1);
        std::vector<uint8_t> v = bytes(a->size);
        ASSERT_EQ(Heap_RecordSet(a->wide, index, v.data()), HEAP_RECORDSET(a->narrow, index, v.data()));
        break;
      }
      case 7: {
        // Offset and length are drawn separately and may together pass the record's end: with size
        // 4, offset 3 and length 4 would reach byte 7. The length never exceeds the key buffer.
        const int32_t first = pick(0, count + 1), n = pick(-1, count), offset = pick(0, int32_t(a->size) + 1),
                      length = pick(-1, int32_t(a->size));
        std::vector<uint8_t> key = bytes(a->size);
        // About half the keys are taken from an existing record, since a random 12-byte key of
        // four possible values per byte would match a given record once in 16,777,216 tries.
        if (count > 0 && rng() % 2) Heap_RecordGet(a->wide, pick(1, count), key.data());
        ASSERT_EQ(Heap_RecordLookup(a->wide, first, n, offset, length, key.data()),
                  HEAP_RECORDLOOKUP(a->narrow, first, n, offset, length, key.data()))
            << "lookup step " << step;
        break;
      }
      case 8: {
        if (count == 0) break;
        const int32_t index = pick(1, count), within = pick(0, int32_t(a->size) - 1);
        // Each build gets its own address back, moved to some byte inside the record, and the
        // resulting indexes are compared. The addresses are used at once, as a later allocation
        // may move the records.
        auto *w = static_cast<const uint8_t *>(Heap_RecordGetAddress(a->wide, index));
        auto *k = static_cast<const uint8_t *>(HEAP_RECORDGETADDRESS(a->narrow, index));
        ASSERT_EQ(Heap_RecordGetIndex(a->wide, w + within), HEAP_RECORDGETINDEX(a->narrow, k + within));
        break;
      }
      case 9: {
        ASSERT_EQ(Heap_RecordFree(wideHeap, a->wide), HEAP_RECORDFREE(heap, a->narrow));
        arrays.erase(arrays.begin() + (a - arrays.data()));
        // The erased slot now holds another array or lies past the end, so the compare after the
        // switch must be skipped.
        a = nullptr;
        break;
      }
      case 10: {
        const uint32_t size = uint32_t(pick(0, 2000));
        Pair b{Heap_Alloc(wideHeap, size), HEAP_ALLOC(heap, size), size};
        ASSERT_EQ(b.wide != 0, b.narrow != 0);
        // The extra byte keeps the vector from being empty when the size is 0, where its data
        // pointer could be null.
        std::vector<uint8_t> v = bytes(size + 1);
        std::memcpy(Heap_GetAddress(b.wide), v.data(), size);
        std::memcpy(HEAP_GETADDRESS(b.narrow), v.data(), size);
        blocks.push_back(b);
        break;
      }
      case 11: {
        if (blocks.empty()) break;
        const size_t i = rng() % blocks.size();
        compareBlock(blocks[i], step);
        ASSERT_EQ(Heap_Free(blocks[i].wide), HEAP_FREE(blocks[i].narrow));
        blocks.erase(blocks.begin() + ptrdiff_t(i));
        break;
      }
      case 12: {
        if (blocks.empty()) break;
        Pair &b = blocks[rng() % blocks.size()];
        const uint32_t size = uint32_t(pick(0, 3000));
        HMHandle w = Heap_Realloc(wideHeap, b.wide, size);
        HMHandle k = HEAP_REALLOC(heap, b.narrow, uint16_t(size));
        ASSERT_EQ(w != 0, k != 0) << "realloc step " << step;
        // After a refusal the handles and size stay as they were and the old bytes are compared.
        // After growth the new size brings the added bytes into the compare as well.
        if (w) {
          b.wide = w;
          b.narrow = k;
          b.size = size;
        }
        compareBlock(b, step);
        break;
      }
      case 13: {
        ASSERT_EQ(Heap_RecordSize(a->wide), HEAP_RECORDSIZE(a->narrow));
        ASSERT_EQ(Heap_RecordHandle(a->wide), HEAP_RECORDHANDLE(a->narrow));
        // KVHEAP32 counts records, KVHEAP arrays; both count every block.
        int64_t records = 0;
        for (const Pair &p : arrays) records += Heap_RecordCount(p.wide);
        // With 2 blocks and arrays of 10 and 5 records, KVHEAP32 reports 17 and KVHEAP reports 4.
        ASSERT_EQ(Heap_GetCount(wideHeap), int32_t(blocks.size() + records));
        ASSERT_EQ(HEAP_GETCOUNT(heap), int32_t(blocks.size() + arrays.size()));
        // Roughly one visit in four compacts the 16-bit heap, with or without the release flag.
        // Later compares show whether any contents were damaged.
        if (rng() % 4 == 0) {
          ASSERT_EQ(HEAP_COMPACT(heap, uint16_t(rng() % 2)), 1);
        }
        break;
      }
    }
    if (a) compareArray(*a, step);
    // The compare above covers just the array this step worked on. This sweep finds damage done to
    // its neighbours and to blocks.
    if (step % 500 == 0) {
      for (const Pair &p : arrays) compareArray(p, step);
      for (const Pair &b : blocks) compareBlock(b, step);
      ASSERT_EQ(w16::test::CheckInvariants(), nullptr);
    }
  }
  for (const Pair &p : arrays) compareArray(p, -1);
  for (const Pair &b : blocks) compareBlock(b, -1);
  // Two builds that refused nearly everything would agree as well, so a minimum of real changes is
  // required.
  EXPECT_GT(changed, 2000);
  EXPECT_TRUE(Errors().empty()) << "no failure but those both builds share, and those push nothing";
}

INSTANTIATE_TEST_SUITE_P(Modes, Heap16Differential, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Stress" : "Plain"; });

}  // namespace
