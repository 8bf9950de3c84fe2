// BDM_Error: exactly one error stack entry per call, error id = location, the module name
// from the registered data manager's string table; the journal keeps every call, also when
// the error stack does not.
#include "bdm_fixture.h"

using namespace bdmtest;

namespace {
// The length of this table, 3, is passed by hand where the module is registered, so a new row
// needs that number changed too.
const win::StringEntry kStrings[] = {{191, "KVBDM.DLL"}, {193, "KVEDM.DLL"}, {194, "KVDDM.DLL"}};
}

TEST_F(KvbdmStore, OneEntryPerCall) {
  struct Case {
    int16_t kind;
    uint16_t message, library, location;
    int32_t cls;
    uint16_t severity;
  } cases[] = {{0, 2, 193, 8300, 8, 0x300},  {-1, 2, 193, 16303, -1, 0x100}, {2, 53, 193, 10200, -2, 0x100},
               {0, 120, 193, 3203, -2, 0x300}, {0, 122, 191, 10802, -1, 0x100}, {2, 44, 193, 16333, -1, 0x200}};
  BDMTest_ClearErrors();
  // Positions are taken relative to this count, so entries already on the stack do no harm. A new
  // entry's index is the count just before its push: the first call returns before + 0 and leaves
  // before + 1 on the stack.
  int16_t before = EH_GetNumErrors();
  int i = 0;
  for (const Case &c : cases) {
    int16_t pushed = BDM_Error(c.kind, c.message, c.library, c.location, c.cls, c.severity);
    EXPECT_EQ(pushed, before + i);
    ++i;
    EXPECT_EQ(EH_GetNumErrors(), before + i);
    uint32_t id = 0, cls = 0;
    uint16_t sev = 0;
    EXPECT_EQ(EH_StackGetId(int16_t(pushed), &id), 0);
    EXPECT_EQ(id, c.location);
    EXPECT_EQ(EH_StackGetClass(int16_t(pushed), &cls), 0);
    // The table holds signed classes but they are read back unsigned: -1 returns as 0xFFFFFFFF and
    // -2 as 0xFFFFFFFE.
    EXPECT_EQ(cls, uint32_t(c.cls));
    EXPECT_EQ(EH_StackGetSeverity(int16_t(pushed), &sev), 0);
    EXPECT_EQ(sev, c.severity);
  }
  ASSERT_EQ(BDMTest_ErrorCount(), i);
  BDM_ERROR_ENTRY e{};
  // The journal counts from 0 and was cleared at the start, so index 4 is the fifth case. Index i,
  // which is 6 by now, lies one past the last entry and must fail.
  ASSERT_EQ(BDMTest_GetError(4, &e), 0);
  EXPECT_EQ(e.library, 191);
  EXPECT_EQ(e.location, 10802);
  EXPECT_EQ(e.message, 122);
  EXPECT_NE(BDMTest_GetError(i, &e), 0);
}

TEST_F(KvbdmStore, ModuleNameComesFromTheDataManagersStringTable) {
  win::HMODULE module = win::RegisterModule("BDMERRTEST.DLL", kStrings, 3, reinterpret_cast<const void *>(&BDM_Error));
  BDM_RegisterEDM(module, 0, nullptr, 0);
  EXPECT_EQ(BDM_GetEDMInstance(), module);
  int16_t at = BDM_Error(0, 2, 194, 8300, 8, 0x300);
  char name[64];
  EXPECT_GE(EH_StackGetModuleName(at, name, sizeof name), 0);
  EXPECT_STREQ(name, "KVDDM.DLL");
  // Withdrawing the module leaves the next call no string table to read, so library 195, which
  // kStrings does not hold either, must still get a name.
  BDM_RegisterEDM(nullptr, 0, nullptr, 0);
  at = BDM_Error(0, 2, 195, 8300, 8, 0x300);  // no table: the store's own names
  EXPECT_GE(EH_StackGetModuleName(at, name, sizeof name), 0);
  EXPECT_STREQ(name, "KVKDC.DLL");
}

TEST_F(KvbdmStore, WithoutAnErrorStackTheJournalStillRecords) {
  EH_StackReset();
  EH_Terminate();  // the fixture's context: the stack is gone
  BDMTest_ClearErrors();
  EXPECT_EQ(EH_GetNumErrors(), -1);
  // The caller gets -1 in place of a stack index, and the journal entry keeps the same -1 as its
  // pushResult.
  EXPECT_EQ(BDM_Error(0, 2, 193, 8300, 8, 0x300), -1);
  EXPECT_EQ(BDMTest_ErrorCount(), 1);
  BDM_ERROR_ENTRY e{};
  BDMTest_GetError(0, &e);
  EXPECT_EQ(e.pushResult, -1);
  BDMTest_ClearErrors();
  EXPECT_EQ(BDMTest_ErrorCount(), 0);
  EH_Initialize();  // for the fixture's tear-down
}

TEST_F(KvbdmStore, MessagesSayWhatWentWrong) {
  struct Case {
    int16_t kind;
    uint16_t message, library;
    const char *text;
  } cases[] = {
      {0, 9, 193, "not a variable"},
      {0, 39, 193, "the object is locked"},
      {2, 53, 193, "the operation is not supported"},
      {2, 25, 193, "the element is not in the list"},
      {-1, 2, 193, "not enough memory"},
      {-1, 30, 193, "not enough memory"},
      {4, 12, 193, "the server context could not be changed or read"},
      {1, 44, 192, "the server refused the script"},
      {1, 44, 193, "kind 1 message 44"},  // the server libraries' own numbers are theirs alone
      {0, 999, 193, "kind 0 message 999"},
      {3, 2, 193, "kind 3 message 2"},
  };
  // Location, class and severity are fixed, so the text can depend on kind, message and library
  // alone. Message 2 shows that the kind counts: it has a text for kind -1 but falls back to the
  // numbers for kind 3.
  for (const Case &c : cases) {
    const int16_t at = BDM_Error(c.kind, c.message, c.library, 100, -1, 0x100);
    char text[128];
    ASSERT_EQ(EH_StackGetMessage(at, text, sizeof text), 0);
    EXPECT_STREQ(text, c.text) << c.kind << "/" << c.message;
  }
}
