// Reading and changing one error by its index, and the saved-error slot behind index -1.
#include <functional>
#include <vector>

#include "eh_test.h"

using namespace ehtest;

namespace {

// Every getter at one index: its result, with the output cleared on failure.
struct Fields {
  // One result stands for all six getters, because readFields first checks that they returned the
  // same value.
  int16_t result;
  uint32_t id, cls, msgId, modId;
  uint16_t sev;
  win::HMODULE res;
};

// Each output is seeded with something other than zero before the calls: 77 for the numbers and
// the address of f for the module handle. A getter that failed without clearing its output would
// leave the seed behind, and the zero rows in GettersByIndex would then not match.
Fields readFields(int16_t index) {
  Fields f{};
  f.id = f.cls = f.msgId = f.modId = 77;
  f.sev = 77;
  f.res = reinterpret_cast<win::HMODULE>(&f);
  int16_t r[6] = {EH_StackGetId(index, &f.id),           EH_StackGetClass(index, &f.cls),
                  EH_StackGetSeverity(index, &f.sev),    EH_StackGetResourceFile(index, &f.res),
                  EH_StackGetMessageId(index, &f.msgId), EH_StackGetModuleNameId(index, &f.modId)};
  // A disagreement is recorded without stopping, so the fields are still returned and the caller's
  // own comparisons run as well.
  for (int16_t x : r) EXPECT_EQ(x, r[0]) << "getters disagree at index " << index;
  f.result = r[0];
  return f;
}

TEST_F(KvehWithContext, GettersByIndex) {
  push("text message", 10, 0x0201, 0x5, "TEXTMOD");
  // This error carries ids instead of texts, so it needs the test module to resolve them. The text
  // error at index 0 reads 0 for both ids and null for the module.
  push(EH_TEXTID(kDiskFull), 11, 0x0302, 0x6, EH_TEXTID(kModName), testModule());
  struct Case {
    int16_t index;
    int16_t result;
    uint32_t id, cls, msgId, modId;
    uint16_t sev;
    bool res;  // resource module is the test module
  } cases[] = {
      {0, 0, 10, 0x5, 0, 0, 0x0201, false},
      {1, 0, 11, 0x6, kDiskFull, kModName, 0x0302, true},
      {2, -1, 0, 0, 0, 0, 0, false},       // one past the newest
      {-1, -1, 0, 0, 0, 0, 0, false},      // saved slot still empty
      {-2, -1, 0, 0, 0, 0, 0, false},      // negative
      {32767, -1, 0, 0, 0, 0, 0, false},   // far out
      {-32768, -1, 0, 0, 0, 0, 0, false},  // far out the other way
  };
  for (const Case &c : cases) {
    Fields f = readFields(c.index);
    EXPECT_EQ(f.result, c.result) << c.index;
    EXPECT_EQ(f.id, c.id) << c.index;
    EXPECT_EQ(f.cls, c.cls) << c.index;
    EXPECT_EQ(f.msgId, c.msgId) << c.index;
    EXPECT_EQ(f.modId, c.modId) << c.index;
    EXPECT_EQ(f.sev, c.sev) << c.index;
    EXPECT_EQ(f.res, c.res ? testModule() : nullptr) << c.index;
  }
  // The getters above return the raw ids, while these helpers return the resolved text: id 1 in
  // the test module's table becomes "Disk full".
  EXPECT_EQ(message(1), "Disk full");
  EXPECT_EQ(moduleName(1), "MyMod");
  EXPECT_EQ(message(0), "text message");
  EXPECT_EQ(moduleName(0), "TEXTMOD");
}

TEST_F(KvehWithContext, GettersRefuseNullOutputs) {
  push("m");
  EXPECT_EQ(EH_StackGetId(0, nullptr), -1);
  EXPECT_EQ(EH_StackGetClass(0, nullptr), -1);
  EXPECT_EQ(EH_StackGetSeverity(0, nullptr), -1);
  EXPECT_EQ(EH_StackGetResourceFile(0, nullptr), -1);
  EXPECT_EQ(EH_StackGetMessageId(0, nullptr), -1);
  EXPECT_EQ(EH_StackGetModuleNameId(0, nullptr), -1);
  // The buffer checks depend on their order. Length 0 leaves no room even for a terminator, so
  // "junk" must survive those calls. Index 5 does not exist, but the buffer is usable, so that
  // later failure empties it.
  char buf[8] = "junk";
  EXPECT_EQ(EH_StackGetMessage(0, nullptr, 8), -1);
  EXPECT_EQ(EH_StackGetMessage(0, buf, 0), -1);
  EXPECT_STREQ(buf, "junk") << "a length of 0 writes nothing";
  EXPECT_EQ(EH_StackGetModuleName(0, nullptr, 8), -1);
  EXPECT_EQ(EH_StackGetModuleName(0, buf, 0), -1);
  EXPECT_EQ(EH_StackGetMessage(5, buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "") << "the buffer is emptied first";
}

TEST_F(KvehWithContext, GetMessageCutsToTheBuffer) {
  push("ninechars");
  struct {
    uint32_t length;
    const char *expect;
  } cases[] = {{1, ""}, {5, "nine"}, {9, "ninechar"}, {10, "ninechars"}, {100, "ninechars"}};
  // The length counts the terminator: 5 gives "nine" plus the null, 9 loses the last character,
  // and 10 is the first length that holds all nine. Cutting the text still returns 0.
  for (auto c : cases) {
    char buf[128];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(EH_StackGetMessage(0, buf, c.length), 0) << c.length;
    EXPECT_STREQ(buf, c.expect) << c.length;
    // The '#' fill makes an overrun visible, since the byte just past the stated length must keep
    // it. The longest length, 100, stays inside the 128 bytes.
    EXPECT_EQ(buf[c.length], '#') << "nothing written past the length " << c.length;
  }
}

// All cases act on the same error, so their effects add up and the order of the rows matters. Each
// refused value follows an accepted one for the same field, and the final reads show the accepted
// one is still there: id 5, for instance, survives the attempt to set 0.
TEST_F(KvehWithContext, SettersByIndex) {
  push("m", 1, 0x0200);
  const std::string longMessage(EH_MAX_MESSAGE_LENGTH + 1, 'm');
  const std::string longModule(EH_MAX_MODULE_NAME_LENGTH + 1, 'n');
  struct Case {
    const char *what;
    // A std::function is needed because the overlong cases capture the local strings by reference,
    // and a capturing lambda does not convert to a plain function pointer.
    std::function<int16_t(int16_t)> set;
    int16_t result;  // at index 0
  };
  const std::vector<Case> cases = {
      {"id", [](int16_t i) { return EH_StackSetId(i, 5); }, 0},
      {"id 0", [](int16_t i) { return EH_StackSetId(i, 0); }, -1},
      {"class", [](int16_t i) { return EH_StackSetClass(i, 0xF0); }, 0},
      {"severity", [](int16_t i) { return EH_StackSetSeverity(i, 0x0302); }, 0},
      {"severity 0", [](int16_t i) { return EH_StackSetSeverity(i, 0); }, -1},
      {"resource", [](int16_t i) { return EH_StackSetResourceFile(i, testModule()); }, 0},
      {"message id", [](int16_t i) { return EH_StackSetMessage(i, EH_TEXTID(kDiskFull)); }, 0},
      {"overlong message",
       [&](int16_t i) { return EH_StackSetMessage(i, longMessage.c_str()); }, -1},
      {"module name", [](int16_t i) { return EH_StackSetModuleName(i, "NewMod"); }, 0},
      {"overlong module name",
       [&](int16_t i) { return EH_StackSetModuleName(i, longModule.c_str()); }, -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.set(0), c.result) << c.what;
    // With a single error stored, 1 is already one past the newest. Index -1 fails too, because
    // nothing has been popped or copied into the saved slot yet.
    for (int16_t bad : {int16_t{1}, int16_t{-2}, int16_t{-1}, int16_t{300}})
      EXPECT_EQ(c.set(bad), -1) << c.what << " at " << bad;
    EXPECT_EQ(EH_GetNumErrors(), 1) << c.what;
    EXPECT_EQ(validateReason(), "") << c.what;
  }
  Fields f = readFields(0);
  EXPECT_EQ(f.id, 5u);
  EXPECT_EQ(f.cls, 0xF0u);
  EXPECT_EQ(f.sev, 0x0302);
  EXPECT_EQ(f.res, testModule());
  EXPECT_EQ(f.msgId, kDiskFull);
  // The push gave no resource module, so this text appears only because both the "resource" and
  // the "message id" cases took effect.
  EXPECT_EQ(message(0), "Disk full");
  EXPECT_EQ(moduleName(0), "NewMod");
}

TEST_F(KvehWithContext, TextAndIdReplaceEachOther) {
  // The module is given at the push so that the ids set later can be resolved. Each field holds
  // either a text or an id: setting one discards the other, and the id getter reports 0 while a
  // text is in place.
  push("a text", 1, 0x0200, 0, nullptr, testModule());
  uint32_t id = 9;
  ASSERT_EQ(EH_StackSetMessage(0, EH_TEXTID(kDiskFull)), 0);
  EXPECT_EQ(EH_StackGetMessageId(0, &id), 0);
  EXPECT_EQ(id, kDiskFull);
  EXPECT_EQ(message(0), "Disk full");
  ASSERT_EQ(EH_StackSetMessage(0, "text again"), 0);
  EXPECT_EQ(EH_StackGetMessageId(0, &id), 0);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(message(0), "text again");
  ASSERT_EQ(EH_StackSetModuleName(0, EH_TEXTID(kModName)), 0);
  EXPECT_EQ(EH_StackGetModuleNameId(0, &id), 0);
  EXPECT_EQ(id, kModName);
  EXPECT_EQ(moduleName(0), "MyMod");
  ASSERT_EQ(EH_StackSetModuleName(0, "Plain"), 0);
  EXPECT_EQ(EH_StackGetModuleNameId(0, &id), 0);
  EXPECT_EQ(id, 0u);
}

TEST_F(KvehWithContext, RemoveByIndex) {
  push("a", 1);
  push("b", 2);
  push("c", 3);
  EXPECT_EQ(EH_StackRemove(3), -1);
  EXPECT_EQ(EH_StackRemove(-2), -1);
  EXPECT_EQ(EH_StackRemove(-1), -1) << "saved slot empty";
  EXPECT_EQ(EH_GetNumErrors(), 3);
  // Removing the oldest error moves the others down by one, so "b" goes from index 1 to 0. Indexes
  // held from before a removal no longer name the same errors.
  EXPECT_EQ(EH_StackRemove(0), 0);
  EXPECT_EQ(message(0), "b");
  EXPECT_EQ(message(1), "c");
  EXPECT_EQ(EH_GetNumErrors(), 2);
}

TEST_F(KvehWithContext, GetErrorRefusesTheSavedSlot) {
  push("a", 1);
  // The slot is filled first, so the refusals of -1 below come from the index itself and not from
  // an empty slot. A null record sends the copy to the slot and hands out no strings, which is why
  // the last count is 0.
  ASSERT_EQ(EH_StackGetError(0, nullptr), 0);
  EH_ERRORINFO info{};
  EXPECT_EQ(EH_StackGetError(-1, &info), -1);
  EXPECT_EQ(EH_StackGetError(-1, nullptr), -1);
  EXPECT_EQ(EH_StackGetError(1, &info), -1);
  EXPECT_EQ(kveh_test_HandedOutCount(), 0);
}

TEST_F(KvehWithContext, SavedSlotSurvivesResetAndTermination) {
  push("the one", 21, 0x0402, 0x9, "SAVEDMOD");
  // A pop without a record moves the error into the saved slot. The reset and the termination that
  // follow must both leave it there.
  ASSERT_EQ(EH_StackPop(nullptr), 0);
  EXPECT_EQ(EH_GetNumErrors(), 0);
  ASSERT_EQ(EH_StackReset(), 0);
  ASSERT_EQ(EH_Terminate(), 0);
  // A result of -1 means there is no context, which tells it apart from an empty stack's 0. The
  // single EH_Terminate was enough because the fixture had initialized once.
  ASSERT_EQ(EH_GetNumErrors(), -1);
  // Without a context, index -1 still reads (and may be changed).
  uint32_t cls = 0;
  EXPECT_EQ(EH_StackGetClass(EH_SAVED_ERROR, &cls), 0);
  EXPECT_EQ(cls, 0x9u);
  EXPECT_EQ(message(-1), "the one");
  EXPECT_EQ(moduleName(-1), "SAVEDMOD");
  EXPECT_EQ(EH_StackSetClass(-1, 0xA), 0);
  EXPECT_EQ(EH_StackGetClass(-1, &cls), 0);
  EXPECT_EQ(cls, 0xAu);
  EXPECT_EQ(EH_StackSetSeverity(-1, 0), -1);
  EXPECT_EQ(EH_StackRemove(-1), -1) << "removal needs a context";
  // The new context does not clear the slot, so the first removal succeeds and the second finds it
  // empty.
  ASSERT_EQ(EH_Initialize(), 0);
  EXPECT_EQ(EH_StackRemove(-1), 0);
  EXPECT_EQ(EH_StackGetClass(-1, &cls), -1);
  EXPECT_EQ(EH_StackRemove(-1), -1);
}

TEST_F(KvehWithContext, SavedSlotIsReplacedByEachCopy) {
  push("first", 1, 0x0200);
  push("second", 2, 0x0400);
  ASSERT_EQ(EH_StackGetError(0, nullptr), 0);
  EXPECT_EQ(message(-1), "first");
  // This picks "second", whose code 0x0400 is above 0x0200, and overwrites the copy of "first".
  ASSERT_EQ(EH_GetMostSevereError(nullptr), 0);
  EXPECT_EQ(message(-1), "second");
  // Changing the copy leaves the stack alone, and the other way round.
  ASSERT_EQ(EH_StackSetMessage(-1, "changed copy"), 0);
  EXPECT_EQ(message(1), "second");
  // The stored error drops to 0x0100, but the slot keeps the 0x0400 it was copied with.
  ASSERT_EQ(EH_StackSetSeverity(1, 0x0100), 0);
  uint16_t sev = 0;
  EXPECT_EQ(EH_StackGetSeverity(-1, &sev), 0);
  EXPECT_EQ(sev, 0x0400);
  // The popped error replaces the changed copy, so the slot reads "second" again. The strip below
  // removes the remaining error without copying it into the slot.
  ASSERT_EQ(EH_StackPop(nullptr), 1);
  EXPECT_EQ(message(-1), "second");
  ASSERT_EQ(EH_StackStrip(0, nullptr, nullptr, 0, 0, 0), 1);
  EXPECT_EQ(message(-1), "second") << "the slot survives removal from the stack";
}

}  // namespace
