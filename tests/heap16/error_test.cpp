// The error routine: texts from the library's own string table or from the message library
// KVHPRES, the class mask built from its two words, nothing pushed without an error stack,
// an empty message when KVHPRES is missing, and the error mode restored around its loading.
#include <win/module.h>
#include <win/test_hooks.h>

#include "heap16_fixture.h"

using namespace heap16test;

namespace {

// This uses no fixture, so EH_Initialize has not run for it, and a count of -1 means that there is
// no stack, as opposed to an empty one with 0.
TEST(Heap16Error, NothingIsPushedWithoutAnErrorStack) {
  ASSERT_EQ(EH_GetNumErrors(), -1);
  EXPECT_EQ(KVHEAP_ERROR(2, 1, 3600, 0xFFFF, 0xFFFF, 0x100), -1);
  EXPECT_EQ(EH_GetNumErrors(), -1);
}

TEST(Heap16Error, ExitRoutineAnswersOne) { EXPECT_EQ(WEP(0), 1); }

class Heap16ErrorTest : public ErrorStackTest {};

TEST_F(Heap16ErrorTest, RowsTakeTheirTextsFromTheRightTable) {
  // The severity decides the table: number 2 reads "Heap_Alloc" at 0x100, from the library's own
  // strings, and the second text of KVHPRES at 0x300. The two mask words join as high then low, so
  // 0x8000 and 0x0001 give 0x80000001.
  struct Case {
    uint16_t message, location, high, low, severity;
    PushedError expected;
  } cases[] = {
      {2, 3600, 0xFFFF, 0xFFFF, 0x100, {3600, "Heap_Alloc", "KVHEAP.DLL", 0xFFFFFFFF, 0x100}},
      {33, 1301, 0xFFFF, 0xFFFF, 0x100, {1301, "Heap_RecordInsert", "KVHEAP.DLL", 0xFFFFFFFF, 0x100}},
      {25, 1500, 0xFFFF, 0xFFFF, 0x100, {1500, "Heap_RecordUnLock", "KVHEAP.DLL", 0xFFFFFFFF, 0x100}},
      {22, 3322, 0xFFFF, 0xFFFF, 0x100, {3322, "Heap_RecordResize", "KVHEAP.DLL", 0xFFFFFFFF, 0x100}},
      {36, 1, 0xFFFF, 0xFFFF, 0x100, {1, "Heap_Realloc", "KVHEAP.DLL", 0xFFFFFFFF, 0x100}},
      {35, 2, 0xFFFF, 0xFFFF, 0x100, {2, "", "KVHEAP.DLL", 0xFFFFFFFF, 0x100}},  // there is no string 35
      {1, 210, 0xFFFF, 0xFFFE, 0x300, {210, kMessages[1], "KVHEAP.DLL", 0xFFFFFFFE, 0x300}},
      {2, 200, 0, 8, 0x300, {200, kMessages[2], "KVHEAP.DLL", 8, 0x300}},
      {2, 500, 0xFFFF, 0xFFFE, 0x300, {500, kMessages[2], "KVHEAP.DLL", 0xFFFFFFFE, 0x300}},
      {3, 3101, 0xFFFF, 0xFFFE, 0x300, {3101, kMessages[3], "KVHEAP.DLL", 0xFFFFFFFE, 0x300}},
      {4, 2501, 0xFFFF, 0xFFFE, 0x300, {2501, kMessages[4], "KVHEAP.DLL", 0xFFFFFFFE, 0x300}},
      {5, 2502, 0, 8, 0x300, {2502, kMessages[5], "KVHEAP.DLL", 8, 0x300}},
      {1, 7, 0x8000, 0x0001, 0x300, {7, kMessages[1], "KVHEAP.DLL", 0x80000001, 0x300}},
  };
  for (const Case &c : cases) {
    EH_StackReset();
    EXPECT_EQ(KVHEAP_ERROR(c.message, 1, c.location, c.high, c.low, c.severity), 0);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], c.expected);
  }
}

TEST_F(Heap16ErrorTest, MissingMessageLibraryGivesAnEmptyMessage) {
  // The error is still pushed, with location, module and class intact; just its text is missing.
  messages.remove();
  KVHEAP_ERROR(1, 1, 210, 0xFFFF, 0xFFFE, 0x300);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], (PushedError{210, "", "KVHEAP.DLL", 0xFFFFFFFE, 0x300}));
}

TEST_F(Heap16ErrorTest, MessageLibraryIsLoadedWithoutErrorBoxesAndFreedEachTime) {
  // Setting mode 0 gives a known starting point and returns the mode to put back at the end.
  const unsigned before = win::SetErrorMode(0);
  win::TestClearLibraryLoads();
  KVHEAP_ERROR(2, 1, 200, 0, 8, 0x300);
  KVHEAP_ERROR(2, 1, 200, 0, 8, 0x300);
  auto loads = win::TestLibraryLoads();
  ASSERT_FALSE(loads.empty());
  for (const auto &load : loads) EXPECT_EQ(load.errorMode, win::SEM_NOOPENFILEERRORBOX) << load.fileName;
  // SetErrorMode returns the mode it replaces, so 0 here proves that both calls left it as they
  // found it. The same call puts back the mode from before the test.
  EXPECT_EQ(win::SetErrorMode(before), 0u) << "the previous mode is restored";
  EXPECT_EQ(win::GetModuleHandleA("KVHPRES.ENU"), nullptr) << "not kept loaded";
  win::TestClearLibraryLoads();
  KVHEAP_ERROR(2, 1, 3600, 0xFFFF, 0xFFFF, 0x100);
  EXPECT_TRUE(win::TestLibraryLoads().empty()) << "own-table texts need no library";
}

// A severity of 0x100 lies below the filter of 0x200. The push result comes back to the caller
// unchanged, and the stack stays empty.
TEST_F(Heap16ErrorTest, FilteredPushIsNotRepeated) {
  EH_StackSetSeverityFilter(0x200);
  EXPECT_EQ(KVHEAP_ERROR(2, 1, 3600, 0xFFFF, 0xFFFF, 0x100), EH_FILTERED);
  EXPECT_EQ(EH_GetNumErrors(), 0);
  // The filter is cleared before the fixture takes the stack down.
  EH_StackSetSeverityFilter(0);
}

}  // namespace
