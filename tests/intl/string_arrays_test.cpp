// String arrays through their exports, in a program that holds the library's code, so that
// the table can be reset between tests and allocations made to fail: handle numbering and
// reuse, growth with stable addresses, bad handles, failure runs, and a model test.
#include <gtest/gtest.h>
#include <kvintnat.h>

#include <random>
#include <string>
#include <vector>

#include "alloc.h"
#include "string_arrays.h"

namespace kt = kvintnat::testing;

namespace {

// The tests drive the exported calls on one library-wide table of string arrays, reached through
// handles from StrArrayCreate. Because that table outlives a test, SetUp clears it so that
// numbering starts at 1 again. TearDown first has the table checked, since a reset would wipe out
// what the check reads, then switches off a failure that an aborted test left set, and resets
// last. Test bodies follow the same pattern: create, put and get by index, destroy, then compare
// handles, indexes and pointers.
class IntlStrArray : public ::testing::Test {
 protected:
  void SetUp() override { kt::ResetStringArrays(); }
  void TearDown() override {
    EXPECT_EQ(kt::ValidateStringArrays(), "");
    kt::FailAllocation(0);
    kt::ResetStringArrays();
  }
};

// Destroying 1 while 2 is alive leaves a hole. The next create fills it and returns 1, and with no
// hole left the one after returns 3. Four creates therefore end with three slots.
TEST_F(IntlStrArray, HandlesAreNumberedAndReused) {
  EXPECT_EQ(StrArrayCreate(), 1u);
  EXPECT_EQ(StrArrayCreate(), 2u);
  StrArrayDestroy(1);
  EXPECT_EQ(StrArrayCreate(), 1u);
  EXPECT_EQ(StrArrayCreate(), 3u);
  EXPECT_EQ(kt::StringArraySlots(), 3u);
}

// Index 32 is the put that outgrows the first 32 items, so 33 puts are the fewest that cross a
// growth.
TEST_F(IntlStrArray, ThirtyThreePutsKeepTheirAddresses) {
  const uint32_t a = StrArrayCreate();
  std::vector<const char *> addresses;
  for (int i = 0; i < 33; ++i) {
    // The text comes from a temporary string that dies with this statement, so the later content
    // check passes just when the array holds its own copy.
    EXPECT_EQ(StrArrayPut(a, std::to_string(i).c_str()), i);
    addresses.push_back(StrArrayGet(a, i));
  }
  // Compared after the last put, so a pointer handed out before the growth must still be the one
  // returned.
  for (int i = 0; i < 33; ++i) {
    EXPECT_EQ(StrArrayGet(a, i), addresses[size_t(i)]);
    EXPECT_EQ(std::string(StrArrayGet(a, i)), std::to_string(i));
  }
  EXPECT_EQ(StrArrayGet(a, 33), nullptr);  // index equal to the count
  EXPECT_EQ(StrArrayGet(a, -1), nullptr);
}

TEST_F(IntlStrArray, EmptyStringsAndCompact) {
  const uint32_t a = StrArrayCreate();
  EXPECT_EQ(StrArrayPut(a, ""), 0);
  // An empty text is a stored entry with an address of its own, which tells it apart from the null
  // given for a missing index.
  ASSERT_NE(StrArrayGet(a, 0), nullptr);
  EXPECT_STREQ(StrArrayGet(a, 0), "");
  EXPECT_EQ(StrArrayPut(a, "x"), 1);
  const char *before = StrArrayGet(a, 1);
  // Compacting must not move texts already handed out. The calls with 0 and 77, which are no live
  // handles, must change nothing.
  StrArrayCompact(a);
  StrArrayCompact(0);
  StrArrayCompact(77);
  EXPECT_EQ(StrArrayGet(a, 1), before);
  EXPECT_STREQ(StrArrayGet(a, 1), "x");
  EXPECT_EQ(StrArrayPut(a, nullptr), -1);  // a null text is refused
  // The refused null took no index: the count is still 2, so index 2 reads as missing.
  EXPECT_EQ(StrArrayGet(a, 2), nullptr);
}

TEST_F(IntlStrArray, BadHandles) {
  EXPECT_EQ(StrArrayPut(1, "x"), -1);  // before the first create
  EXPECT_EQ(StrArrayGet(1, 0), nullptr);
  StrArrayDestroy(1);
  const uint32_t a = StrArrayCreate();
  // With one array alive, 2 is the first handle past the table, while 0 and UINT32_MAX are the
  // ends of the range, where computing handle - 1 or handle + 1 would wrap.
  for (uint32_t bad : {0u, 2u, 1000u, UINT32_MAX}) {
    EXPECT_EQ(StrArrayPut(bad, "x"), -1) << bad;
    EXPECT_EQ(StrArrayGet(bad, 0), nullptr) << bad;
    StrArrayDestroy(bad);
  }
  // Index 0 shows that none of the refused puts landed in this array, and that none of the bad
  // destroys removed it.
  EXPECT_EQ(StrArrayPut(a, "kept"), 0);
  StrArrayDestroy(a);
  EXPECT_EQ(StrArrayPut(a, "x"), -1);
  EXPECT_EQ(StrArrayGet(a, 0), nullptr);
  StrArrayDestroy(a);  // again: nothing happens
}

TEST_F(IntlStrArray, FailedCreatesLeaveTheTableAsItWas) {
  EXPECT_EQ(StrArrayCreate(), 1u);
  // Each pass lets the failure strike one allocation later, until n exceeds what a create needs
  // and the call succeeds. So each allocation in the create gets its turn to fail.
  for (long n = 1;; ++n) {
    kt::FailAllocation(n);
    const uint32_t h = StrArrayCreate();
    // Switched off straight after the call, so that the checks below run with normal allocation.
    kt::FailAllocation(0);
    if (h != 0) {
      // The failed attempts used up no number: the first success still gets 2.
      EXPECT_EQ(h, 2u);
      break;
    }
    EXPECT_EQ(kt::StringArraySlots(), 1u) << n;
    EXPECT_EQ(kt::ValidateStringArrays(), "") << n;
    // Ends the loop if creates keep failing; 20 is just a bound above the allocations expected.
    ASSERT_LT(n, 20);
  }
  // A failure while reusing a destroyed slot keeps the slot for the next create.
  StrArrayDestroy(1);
  kt::FailAllocation(1);
  EXPECT_EQ(StrArrayCreate(), 0u);
  kt::FailAllocation(0);
  EXPECT_EQ(StrArrayCreate(), 1u);
  // The very first create failing leaves no table behind.
  kt::ResetStringArrays();
  kt::FailAllocation(2);
  // With 2 set, one allocation succeeds before the failure, so the create has something to undo.
  // The slot count of 0 below shows that it did.
  EXPECT_EQ(StrArrayCreate(), 0u);
  kt::FailAllocation(0);
  EXPECT_EQ(kt::StringArraySlots(), 0u);
  EXPECT_EQ(StrArrayCreate(), 1u);
}

TEST_F(IntlStrArray, FailedPutsStoreNothing) {
  const uint32_t a = StrArrayCreate();
  // Fills the array to exactly 32 items, so that the next put has to grow it.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(StrArrayPut(a, "fill"), i);
  for (long n = 1;; ++n) {  // the 33rd put grows the items and allocates the copy
    kt::FailAllocation(n);
    const int32_t r = StrArrayPut(a, "grow");
    kt::FailAllocation(0);
    if (r != -1) {
      EXPECT_EQ(r, 32);
      break;
    }
    // After a failed put the count is still 32, so index 32 is missing and the entry before it is
    // intact.
    EXPECT_EQ(StrArrayGet(a, 32), nullptr) << n;
    EXPECT_STREQ(StrArrayGet(a, 31), "fill");
    ASSERT_LT(n, 20);
  }
  EXPECT_STREQ(StrArrayGet(a, 32), "grow");
}

TEST_F(IntlStrArray, RandomOperationsMatchAModel) {
  // The fixed seed makes a failing step repeat on the next run of the same build.
  std::mt19937 rng(7);
  std::vector<std::vector<std::string>> model;  // by slot; empty optional = destroyed
  std::vector<bool> alive;
  for (int step = 0; step < 3000; ++step) {
    const unsigned op = rng() % 10;
    // Out of ten draws, 0 creates, 1 destroys, 2 to 6 put and 7 to 9 get. An empty table forces a
    // create, which also keeps the remainders by alive.size() below from dividing by zero.
    if (op == 0 || alive.empty()) {
      const uint32_t h = StrArrayCreate();
      ASSERT_NE(h, 0u);
      size_t expected = 0;
      while (expected < alive.size() && alive[expected]) ++expected;
      // The model looks for the lowest dead slot, or one past the end. With slots alive, dead,
      // alive the expected handle is 2.
      ASSERT_EQ(h, expected + 1);
      if (expected == alive.size()) {
        alive.push_back(true);
        model.emplace_back();
      } else {
        alive[expected] = true;
        model[expected].clear();
      }
    } else if (op == 1) {
      const uint32_t h = 1 + rng() % alive.size();
      StrArrayDestroy(h);
      // The model's texts stay until the slot is reused and cleared, so later checks ask alive
      // first.
      alive[h - 1] = false;
    } else if (op < 7) {
      // Reaches one past the last handle, so that some puts go to an array that was not created.
      const uint32_t h = 1 + rng() % (alive.size() + 1);
      const std::string text(rng() % 12, char('a' + rng() % 26));
      const int32_t r = StrArrayPut(h, text.c_str());
      if (h <= alive.size() && alive[h - 1]) {
        ASSERT_EQ(r, int32_t(model[h - 1].size()));
        model[h - 1].push_back(text);
      } else {
        ASSERT_EQ(r, -1);
      }
    } else {
      const uint32_t h = 1 + rng() % alive.size();
      // Gives -2 to 37, covering negative indexes and ones past the end. The cast to size_t below
      // is made after the test for i >= 0, as -1 would otherwise become a huge index.
      const int32_t i = int32_t(rng() % 40) - 2;
      const char *got = StrArrayGet(h, i);
      if (alive[h - 1] && i >= 0 && size_t(i) < model[h - 1].size()) {
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(std::string(got), model[h - 1][size_t(i)]);
      } else {
        ASSERT_EQ(got, nullptr);
      }
    }
    ASSERT_EQ(kt::ValidateStringArrays(), "") << step;
  }
}

}  // namespace
