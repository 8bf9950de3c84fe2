// Record arrays against a model: random inserts, expands, copies, deletes, resizes, sets,
// locks and lookups (fixed seeds) on two arrays of one heap, compared after every step with
// a std::vector of records and lock counts, and checked by the library's own validate().
#include "heap_fixture.h"
#include "heap_object.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Record = std::vector<uint8_t>;

// The model keeps the library's lock bookkeeping too: lockTotal is tracked on its own and need not
// equal the sum of locks.
struct Model {  // what an array must hold
  std::vector<Record> records;
  std::vector<uint16_t> locks;
  uint32_t lockTotal = 0;

  // `at` is 1-based and must lie in 1 to count + 1. New records start unlocked, so lockTotal stays
  // as it is.
  void insert(uint32_t at, const std::vector<Record> &fill) {
    records.insert(records.begin() + (at - 1), fill.begin(), fill.end());
    locks.insert(locks.begin() + (at - 1), fill.size(), 0);
  }
  void erase(uint32_t index, uint32_t n) {
    // Removing every record clears the total. Otherwise each removed record takes at most one off
    // it, whatever its own count: with locks {0, 2} and total 2, erasing record 1 leaves total 1
    // while the other record still holds 2.
    if (index == 1 && n == records.size()) {
      lockTotal = 0;
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        if (locks[index - 1 + i] > 0) --locks[index - 1 + i];
        if (lockTotal > 0) --lockTotal;
      }
    }
    records.erase(records.begin() + (index - 1), records.begin() + (index - 1 + n));
    locks.erase(locks.begin() + (index - 1), locks.begin() + (index - 1 + n));
  }
};

class Heap32Model : public HeapTest, public ::testing::WithParamInterface<uint16_t> {
 protected:
  std::mt19937 rng{20261226};
  uint16_t size = 4;

  Record randomRecord() {
    Record r(size);
    for (auto &b : r) b = uint8_t(rng() % 4);  // few values: lookups find matches
    return r;
  }
  // Mixes -1, 0, positions past the end and 1 to count + 1. The + 1 also keeps the modulus above
  // zero for an empty array.
  int32_t randomIndex(size_t count) {
    switch (rng() % 8) {
      case 0: return -1;
      case 1: return 0;
      case 2: return int32_t(count + 1 + rng() % 3);
      default: return int32_t(1 + rng() % (count + 1));
    }
  }
  int32_t randomCount(size_t count) {
    switch (rng() % 6) {
      case 0: return -1;
      case 1: return 0;
      default: return int32_t(rng() % (std::min<size_t>(count, 6) + 1));
    }
  }
  // The unsigned cast turns -1 into the largest value, so it appends like any index past the end:
  // with 3 records, -1 and 6 both give 4, and 2 stays 2. Callers rule out 0 first.
  static uint32_t insertAt(int32_t index, size_t count) {
    uint32_t i = uint32_t(index);
    return i > count + 1 ? uint32_t(count + 1) : i;
  }

  void check(HMHandle h, const Model &m, int step) {
    // Validation comes first because the array's internals are read directly below.
    ASSERT_EQ(kvheap32::validateArray(h), nullptr) << step;
    ASSERT_EQ(Heap_RecordCount(h), m.records.size()) << step;
    ASSERT_EQ(Heap_RecordLockCount(h), m.lockTotal) << step;
    // Record lock counts are not visible through the exports; the array record shows them.
    const kvheap32::RecordArray *a = kvheap32::resolveArray(h);
    for (size_t i = 0; i < m.records.size(); ++i) {
      // A null lockCounts means that no record has a count, which the model holds as zeros.
      uint16_t lock = a->lockCounts == nullptr ? 0 : a->lockCounts[i];
      ASSERT_EQ(lock, m.locks[i]) << "step " << step << " lock of record " << i + 1;
    }
    Record r(size);
    for (size_t i = 0; i < m.records.size(); ++i) {
      ASSERT_EQ(Heap_RecordGet(h, int32_t(i + 1), r.data()), 1);
      ASSERT_EQ(r, m.records[i]) << "step " << step << " record " << i + 1;
    }
  }

  void run(int steps) {
    HMHandle arrays[2] = {Heap_RecordAlloc(heap, 3, size, 32), Heap_RecordAlloc(heap, 0, size, 32)};
    Model models[2];
    models[0].records.assign(3, Record(size, 0));
    models[0].locks.assign(3, 0);
    for (int step = 0; step < steps; ++step) {
      int which = int(rng() % 2);
      // A reference, so that `h = r` below updates arrays[which]; a growing call may return a
      // different handle, and later steps must use that one.
      HMHandle &h = arrays[which];
      Model &m = models[which];
      // The count before the operation; the expected positions below are worked out from it, even
      // after the library call has changed the array.
      size_t count = m.records.size();
      int op = int(rng() % 9);
      if (op == 0 || op == 1) {  // insert, from outside, from inside or zeros
        int32_t index = randomIndex(count);
        int32_t n = rng() % 10 == 0 ? -2 : int32_t(rng() % 5);
        std::vector<Record> fill;
        std::vector<uint8_t> outside;
        const void *src = nullptr;
        int kind = int(rng() % 3);
        if (kind == 1) {
          for (int32_t i = 0; i < std::max(n, 0); ++i) fill.push_back(randomRecord());
          for (auto &r : fill) outside.insert(outside.end(), r.begin(), r.end());
          src = outside.data();
        } else if (kind == 2 && n > 0 && count >= size_t(n)) {
          // Picks a run that fits: with 5 records and n = 2, from is 1 to 4. The expected bytes
          // are copied out before the call, since src points into the array that is about to
          // change.
          uint32_t from = uint32_t(1 + rng() % (count - size_t(n) + 1));
          fill.assign(m.records.begin() + (from - 1), m.records.begin() + (from - 1 + uint32_t(n)));
          src = Heap_RecordGetAddress(h, int32_t(from));
        } else {
          fill.assign(size_t(std::max(n, 0)), Record(size, 0));
        }
        HMHandle r = Heap_RecordInsert(heap, h, index, n, src);
        // Index 0 or a negative count is refused and the old handle stays in use. A count of 0 at
        // another index succeeds and changes nothing.
        if (index == 0 || n < 0) {
          ASSERT_EQ(r, 0u) << step;
        } else {
          ASSERT_NE(r, 0u) << step;
          if (n > 0) m.insert(insertAt(index, count), fill);
          h = r;
        }
      } else if (op == 2) {  // expand
        int32_t index = randomIndex(count);
        int32_t n = int32_t(rng() % 5);
        Record t = randomRecord();
        const void *tmpl = t.data();
        if (count > 0 && rng() % 2 == 0) {
          uint32_t from = uint32_t(1 + rng() % count);
          t = m.records[from - 1];
          // The template now lies inside the array being expanded, while t keeps its bytes for the
          // model.
          tmpl = Heap_RecordGetAddress(h, int32_t(from));
        }
        HMHandle r = Heap_RecordExpand(heap, h, index, n, tmpl);
        if (index == 0) {
          ASSERT_EQ(r, 0u);
        } else {
          ASSERT_NE(r, 0u) << step;
          if (n > 0) m.insert(insertAt(index, count), std::vector<Record>(size_t(n), t));
          h = r;
        }
      } else if (op == 3) {  // copy, from either array (possibly itself)
        int from = int(rng() % 2);
        Model &s = models[from];
        int32_t first = randomIndex(s.records.size());
        int32_t n = randomCount(s.records.size());
        int32_t at = randomIndex(count);
        std::vector<Record> fill;
        bool ok = true;
        // A count of 0 succeeds before any index is looked at, so even first = 0 or at = 0 is
        // accepted then.
        if (n != 0) {
          ok = first >= 1 && size_t(first) <= s.records.size() && at != 0;
          if (ok) {
            size_t avail = s.records.size() - size_t(first - 1);
            // A negative or too large count is cut to what is left: from record 4 of 5, asking for
            // 6 copies 2. The separate fill matters when source and target are the same model.
            size_t k = n < 0 || size_t(n) > avail ? avail : size_t(n);
            fill.assign(s.records.begin() + (first - 1), s.records.begin() + (first - 1 + k));
          }
        }
        HMHandle r = Heap_RecordCopy(heap, arrays[from], first, n, h, at);
        if (!ok) {
          ASSERT_EQ(r, 0u) << step;
        } else {
          ASSERT_NE(r, 0u) << step;
          if (!fill.empty()) m.insert(insertAt(at, count), fill);
          h = r;
        }
      } else if (op == 4) {  // delete
        int32_t index = randomIndex(count);
        int32_t n = randomCount(count);
        void *before = Heap_GetAddress(h);
        int32_t r = Heap_RecordDelete(h, index, n);
        // Unlike copy, delete checks the index even when the count is 0, so on an empty array it
        // always fails.
        if (index < 1 || size_t(index) > count) {
          ASSERT_EQ(r, 0) << step;
        } else {
          ASSERT_EQ(r, 1);
          size_t avail = count - size_t(index - 1);
          size_t k = n < 0 || size_t(n) > avail ? avail : size_t(n);
          if (k > 0) m.erase(uint32_t(index), uint32_t(k));
          // Deleting must not move the array's storage, even when no records remain.
          ASSERT_EQ(Heap_GetAddress(h), before);
        }
      } else if (op == 5) {  // resize
        int32_t n = rng() % 10 == 0 ? -1 : int32_t(rng() % (count + 4));
        HMHandle r = Heap_RecordResize(heap, h, n);
        if (n < 0) {
          ASSERT_EQ(r, 0u);
        } else {
          ASSERT_NE(r, 0u);
          if (size_t(n) <= count) {
            ASSERT_EQ(r, h) << step;  // shrinking keeps the handle
          }
          // Shrinking follows the lock rules of delete; a resize to 0 erases from record 1 and so
          // clears the total.
          if (size_t(n) < count) m.erase(uint32_t(n + 1), uint32_t(count - size_t(n)));
          if (size_t(n) > count) m.insert(uint32_t(count + 1), std::vector<Record>(size_t(n) - count, Record(size, 0)));
          h = r;
        }
      } else if (op == 6 && count > 0) {  // set
        uint32_t i = uint32_t(1 + rng() % count);
        Record r = randomRecord();
        ASSERT_EQ(Heap_RecordSet(h, int32_t(i), r.data()), 1);
        m.records[i - 1] = r;
      } else if (op == 7 && count > 0) {  // lock or unlock
        uint32_t i = uint32_t(1 + rng() % count);
        if (rng() % 2 == 0) {
          ASSERT_NE(Heap_RecordLock(h, int32_t(i)), nullptr);
          ++m.locks[i - 1];
          ++m.lockTotal;
        } else {
          // Unlocking a record that has no locks still succeeds and still lowers the total: with
          // locks {1, 0} and total 1, unlocking record 2 leaves total 0 and record 1 at 1.
          ASSERT_EQ(Heap_RecordUnlock(h, int32_t(i)), 1);
          if (m.locks[i - 1] > 0) --m.locks[i - 1];
          if (m.lockTotal > 0) --m.lockTotal;
        }
      } else if (op == 8) {  // lookup of a whole record or a field
        Record key = randomRecord();
        int32_t first = int32_t(1 + rng() % (count + 1));
        int32_t offset = int32_t(1 + rng() % size);
        int32_t length = rng() % 2 == 0 ? -1 : int32_t(1 + rng() % size);
        int32_t expected = 0;
        if (size_t(first) <= count) {
          // The field is cut at the record's end: size 6, offset 5, length 4 compares 2 bytes. The
          // key is read from its own first byte, not from offset.
          size_t len = length < 0 || size_t(offset - 1 + length) > size ? size - size_t(offset) + 1 : size_t(length);
          for (size_t i = size_t(first - 1); i < count && expected == 0; ++i) {
            if (std::memcmp(m.records[i].data() + (offset - 1), key.data(), len) == 0) expected = int32_t(i + 1);
          }
        }
        ASSERT_EQ(Heap_RecordLookup(h, first, -1, offset, length, key.data()), expected) << step;
      }
      // A fatal assertion inside check() only leaves check(), so the wrapper is needed to end the
      // run. Both arrays are compared, which shows an operation on one that disturbs the other.
      ASSERT_NO_FATAL_FAILURE(check(arrays[0], models[0], step));
      ASSERT_NO_FATAL_FAILURE(check(arrays[1], models[1], step));
      size_t items = models[0].records.size() + models[1].records.size();
      // The heap counts records, not arrays, so an empty array adds nothing to the count or size.
      ASSERT_EQ(Heap_GetCount(heap), int32_t(items)) << step;
      ASSERT_EQ(Heap_GetSize(heap), int32_t(items * size)) << step;
      if (step % 50 == 0) {
        ASSERT_EQ(kvheap32::validateHeap(heap), nullptr) << step;
      }
      // Keep the arrays small enough that every step stays cheap.
      if (models[which].records.size() > 300) {
        // Deleting everything keeps the handle, so h needs no update.
        ASSERT_EQ(Heap_RecordDelete(h, 1, -1), 1);
        m.erase(1, uint32_t(m.records.size()));
      }
    }
    EXPECT_EQ(Heap_RecordFree(heap, arrays[0]), 1);
    EXPECT_EQ(Heap_RecordFree(heap, arrays[1]), 1);
    EXPECT_EQ(Heap_GetCount(heap), 0);
    EXPECT_EQ(kvheap32::validateHeap(heap), nullptr);
  }
};

TEST_P(Heap32Model, RandomOperations) {
  // The size must be set before run() allocates the arrays. Seeding from it gives each size its
  // own repeatable sequence, such as seed 1013 for 13 bytes.
  size = GetParam();
  rng.seed(1000u + size);
  run(4000);
}

INSTANTIATE_TEST_SUITE_P(RecordSizes, Heap32Model, ::testing::Values(uint16_t(4), uint16_t(1), uint16_t(6), uint16_t(13)));

}  // namespace
