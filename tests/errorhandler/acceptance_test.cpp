// The interface as a client sees it: the named values, the exact type of every export, and
// the behaviours the other test files leave implicit: a filtered push against a stack that
// already holds errors, every level stored at filter 0, the saved slot's fallback line, long
// module names, the resource module deciding where ids resolve, and the texts handed out by
// the most-severe query.
#include <string>
#include <type_traits>

#include "eh_test.h"

using namespace ehtest;

namespace {

// Compares two types with std::is_same_v, which allows no conversion: int16_t against int32_t, or
// const char * against char *, gives false and stops the build.
template <class Want, class Have>
constexpr bool kSame = std::is_same_v<Want, Have>;
using Mod = win::HMODULE;
using Info = EH_ERRORINFO;

// decltype(&F) takes the pointer type without calling F, so this block runs nothing; a changed
// parameter width, const or return type shows up as a compile error here.
static_assert(kSame<int16_t (*)(void), decltype(&EH_Initialize)>);
static_assert(kSame<int16_t (*)(uint16_t), decltype(&EH_InitializeWithFlags)>);
static_assert(kSame<int16_t (*)(void), decltype(&EH_Terminate)>);
static_assert(kSame<int16_t (*)(void), decltype(&EH_GetNumErrors)>);
static_assert(kSame<int16_t (*)(uint16_t *), decltype(&EH_GetHighestSeverityCode)>);
static_assert(kSame<int16_t (*)(Info *), decltype(&EH_GetMostSevereError)>);
static_assert(kSame<int16_t (*)(uint32_t), decltype(&EH_GetClassCount)>);
static_assert(kSame<int16_t (*)(void), decltype(&EH_GetSeverityFilter)>);
static_assert(kSame<int16_t (*)(uint16_t), decltype(&EH_StackSetSeverityFilter)>);
// The error id and the class are neighbouring uint32_t parameters, so this check cannot notice the
// two being swapped; it fixes the types and their order, nothing about their meaning.
static_assert(kSame<int16_t (*)(Mod, const char *, const char *, uint32_t, uint32_t, uint16_t),
                    decltype(&EH_StackPush)>);
static_assert(kSame<int16_t (*)(const Info *), decltype(&EH_StackPushIndirect)>);
static_assert(kSame<int16_t (*)(Info *), decltype(&EH_StackPop)>);
static_assert(kSame<int16_t (*)(int16_t, Info *), decltype(&EH_StackGetError)>);
static_assert(kSame<int16_t (*)(int16_t, uint32_t *), decltype(&EH_StackGetId)>);
static_assert(kSame<int16_t (*)(int16_t, uint32_t *), decltype(&EH_StackGetClass)>);
static_assert(kSame<int16_t (*)(int16_t, uint16_t *), decltype(&EH_StackGetSeverity)>);
static_assert(kSame<int16_t (*)(int16_t, Mod *), decltype(&EH_StackGetResourceFile)>);
static_assert(kSame<int16_t (*)(int16_t, uint32_t *), decltype(&EH_StackGetMessageId)>);
static_assert(kSame<int16_t (*)(int16_t, uint32_t *), decltype(&EH_StackGetModuleNameId)>);
static_assert(kSame<int16_t (*)(int16_t, char *, uint32_t), decltype(&EH_StackGetMessage)>);
static_assert(kSame<int16_t (*)(int16_t, char *, uint32_t), decltype(&EH_StackGetModuleName)>);
static_assert(kSame<int16_t (*)(int16_t, uint32_t), decltype(&EH_StackSetId)>);
static_assert(kSame<int16_t (*)(int16_t, uint32_t), decltype(&EH_StackSetClass)>);
static_assert(kSame<int16_t (*)(int16_t, uint16_t), decltype(&EH_StackSetSeverity)>);
static_assert(kSame<int16_t (*)(int16_t, Mod), decltype(&EH_StackSetResourceFile)>);
static_assert(kSame<int16_t (*)(int16_t, const char *), decltype(&EH_StackSetMessage)>);
static_assert(kSame<int16_t (*)(int16_t, const char *), decltype(&EH_StackSetModuleName)>);
static_assert(kSame<int16_t (*)(int16_t), decltype(&EH_StackRemove)>);
static_assert(kSame<int16_t (*)(void), decltype(&EH_StackReset)>);
static_assert(kSame<int16_t (*)(int16_t, Mod, const char *, uint32_t, uint32_t, uint16_t),
                    decltype(&EH_StackStrip)>);
static_assert(kSame<int16_t (*)(const char *), decltype(&EH_StackFreeString)>);
static_assert(kSame<int16_t (*)(const char *), decltype(&EH_SetDefaultErrorCaption)>);
static_assert(kSame<int16_t (*)(void), decltype(&EH_Dump)>);

// The record's fields in their order, as a client fills it positionally.
static_assert(kSame<Mod, decltype(Info::resourceModule)>);
// These lines look members up by name and check their types; that message comes before moduleName
// is exercised by the positional initialiser in PushIndirectTakesIdsAndTheFilter.
static_assert(kSame<const char *, decltype(Info::message)>);
static_assert(kSame<const char *, decltype(Info::moduleName)>);
static_assert(kSame<uint32_t, decltype(Info::errorId)>);
static_assert(kSame<uint32_t, decltype(Info::errorClass)>);
static_assert(kSame<uint16_t, decltype(Info::severity)>);

TEST(KvehInterface, NamedValues) {
  EXPECT_EQ(EH_SEV_INFORMATIONAL, 0x0100);
  EXPECT_EQ(EH_SEV_WARNING, 0x0200);
  EXPECT_EQ(EH_SEV_NONFATAL, 0x0300);
  EXPECT_EQ(EH_SEV_FATAL, 0x0400);
  EXPECT_EQ(EH_SAVED_ERROR, -1);
  EXPECT_EQ(static_cast<int16_t>(0xFFFF), EH_SAVED_ERROR) << "0xFFFF as a 16-bit index";
  // Distinct from the -1 of a failed call, so a client can tell a filtered push from an error,
  // though both are negative.
  EXPECT_EQ(EH_FILTERED, -2);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(EH_FREE_ALL), 0xFFFFu);
  EXPECT_EQ(EH_INIT_NO3D, 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(EH_TEXTID(0x1234)), 0x1234u);
}

// Folds the query's two outputs into one value: the code on success, -1 on failure. The codes used
// here, up to 0x04FF, fit in int16_t, so none of them reads as negative.
int16_t highest() {
  uint16_t code = 0;
  return EH_GetHighestSeverityCode(&code) == 0 ? static_cast<int16_t>(code) : -1;
}

TEST_F(KvehWithContext, FilteredPushLeavesStackAndHighestAlone) {
  ASSERT_EQ(push("kept", 1, 0x0201), 0);
  ASSERT_EQ(EH_StackSetSeverityFilter(0x0200), 0);
  // 0x0100 lies below the filter 0x0200, so the push is dropped; had it been stored, the count
  // would be 2.
  EXPECT_EQ(push("dropped", 2, 0x0100), EH_FILTERED);
  EXPECT_EQ(EH_GetNumErrors(), 1);
  EXPECT_EQ(highest(), 0x0201);
  EXPECT_EQ(message(0), "kept");
  EXPECT_EQ(kveh_test_HandedOutCount(), 0);
}

TEST_F(KvehWithContext, FilterZeroStoresEveryLevel) {
  const uint16_t codes[] = {0x0100, 0x01FF, 0x0200, 0x02FF, 0x0300, 0x03FF, 0x0400, 0x04FF};
  int16_t index = 0;
  // push answers the zero-based index of the new entry, so eight stored codes answer 0 to 7 and a
  // dropped one would break the sequence.
  for (uint16_t code : codes) EXPECT_EQ(push("m", 1, code), index++) << std::hex << code;
  EXPECT_EQ(EH_GetNumErrors(), 8);
  EXPECT_EQ(highest(), 0x04FF);
}

TEST_F(KvehWithContext, SeverityNamesByLevel) {
  // The name follows the high byte; the low byte only shows in the code.
  struct {
    uint16_t code;
    const char *line;
  } cases[] = {
      {0x0100, "Error #6: Informational (0100): "}, {0x01FE, "Error #6: Informational (01fe): "},
      {0x0201, "Error #6: Warning (0201): "},       {0x0203, "Error #6: Warning (0203): "},
      {0x0300, "Error #6: Non-fatal (0300): "},     {0x0403, "Error #6: Fatal (0403): "},
  };
  for (auto c : cases) {
    // Emptying the stack each round puts the new entry at index 0, which the push check and
    // message(0) both rely on.
    ASSERT_EQ(EH_StackReset(), 0);
    // A null message makes the reader build its line from the id and the code; 0x01FE comes out as
    // four lower-case hex digits, 01fe.
    ASSERT_EQ(push(nullptr, 6, c.code), 0);
    EXPECT_EQ(message(0), c.line);
  }
}

TEST_F(KvehWithContext, WorkedExampleLine) {
  ASSERT_EQ(push("Disk full", 42, 0x0201), 0);
  // The id is not in the module's string table, yet the push succeeds with index 1; the missing
  // text shows only when the message is read.
  ASSERT_EQ(push(EH_TEXTID(kMissing), 42, 0x0201, 0, nullptr, testModule()), 1);
  EXPECT_EQ(message(0), "Disk full");
  EXPECT_EQ(message(1), "Error #42: Warning (0201): ");
  // The pop hands out the same fallback line.
  EH_ERRORINFO info{};
  // With two errors stored the pop answers 1, which is both the popped entry's index and the
  // number left.
  ASSERT_EQ(EH_StackPop(&info), 1);
  EXPECT_STREQ(info.message, "Error #42: Warning (0201): ");
  EXPECT_STREQ(info.moduleName, "");
}

TEST_F(KvehWithContext, SavedSlotWithoutMessageReadsTheFallbackLine) {
  ASSERT_EQ(push(nullptr, 77, 0x0302, 0, "SLOTMOD"), 0);
  // A pop without a record moves the error to the saved slot, read later through EH_SAVED_ERROR.
  ASSERT_EQ(EH_StackPop(nullptr), 0);
  // The context ends here, so both reads below have to be answered from a slot that outlives it.
  ASSERT_EQ(EH_Terminate(), 0);
  EXPECT_EQ(message(EH_SAVED_ERROR), "Error #77 in SLOTMOD: Non-fatal (0302): ");
  EXPECT_EQ(moduleName(EH_SAVED_ERROR), "SLOTMOD");
  ASSERT_EQ(EH_Initialize(), 0);
}

TEST_F(KvehWithContext, EmptySavedSlotRefusesReadsAndEmptiesTheBuffer) {
  char buf[8] = "junk";
  EXPECT_EQ(EH_StackGetMessage(EH_SAVED_ERROR, buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "");
  // The first refused read emptied the buffer, so it is filled again; otherwise the second check
  // would pass even if the call wrote nothing.
  std::strcpy(buf, "junk");
  EXPECT_EQ(EH_StackGetModuleName(EH_SAVED_ERROR, buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(EH_StackSetMessage(EH_SAVED_ERROR, "x"), -1);
  EXPECT_EQ(EH_StackSetResourceFile(EH_SAVED_ERROR, testModule()), -1);
}

TEST_F(KvehWithContext, LongModuleNamesAreStoredWhole) {
  const std::string name(1000, 'N');
  const std::string msg(5000, 'm');
  ASSERT_EQ(push(msg.c_str(), 3, 0x0400, 0, name.c_str()), 0);
  EXPECT_EQ(moduleName(0), name);
  EXPECT_EQ(message(0), msg);
  // With the message cleared to null the read falls back to the built line, which must carry the
  // full 1000-character name.
  ASSERT_EQ(EH_StackSetMessage(0, nullptr), 0);
  EXPECT_EQ(message(0), line(3, name, 0x0400, ""));
  // The stored name is 1000 upper-case letters and the pattern 1000 lower-case ones. The temporary
  // string lives until the end of the full expression, so its c_str() stays valid for the call.
  EXPECT_EQ(EH_StackStrip(0, nullptr, std::string(1000, 'n').c_str(), 0, 0, 0), 1)
      << "the name compares whole, ignoring case";
}

TEST_F(KvehWithContext, ResourceModuleDecidesWhereIdsResolve) {
  ASSERT_EQ(push(EH_TEXTID(kDiskFull), 5, 0x0200, 0, EH_TEXTID(kModName)), 0);
  EXPECT_EQ(message(0), "Error #5: Warning (0200): ") << "module 0 holds no such string";
  EXPECT_EQ(moduleName(0), "");
  // Only the module changes between the two sets of reads, so the ids are looked up when a text is
  // read, not when it is pushed.
  ASSERT_EQ(EH_StackSetResourceFile(0, testModule()), 0);
  EXPECT_EQ(message(0), "Disk full");
  EXPECT_EQ(moduleName(0), "MyMod");
  // The same on the saved slot, through index -1.
  ASSERT_EQ(EH_StackGetError(0, nullptr), 0);
  // The slot holds its own copy: taking its module away brings back the fallback line there while
  // entry 0 still reads "Disk full".
  ASSERT_EQ(EH_StackSetResourceFile(EH_SAVED_ERROR, nullptr), 0);
  EXPECT_EQ(message(EH_SAVED_ERROR), "Error #5: Warning (0200): ");
  EXPECT_EQ(message(0), "Disk full");
}

TEST_F(KvehWithContext, MostSevereErrorHandsOutItsTexts) {
  ASSERT_EQ(push("low", 1, 0x0100, 0x1, "A"), 0);
  ASSERT_EQ(push("high", 2, 0x0401, 0x2, "B", testModule()), 1);
  EH_ERRORINFO info{};
  ASSERT_EQ(EH_GetMostSevereError(&info), 0);
  EXPECT_STREQ(info.message, "high");
  EXPECT_STREQ(info.moduleName, "B");
  EXPECT_EQ(info.errorId, 2u);
  EXPECT_EQ(info.errorClass, 0x2u);
  EXPECT_EQ(info.severity, 0x0401);
  EXPECT_EQ(info.resourceModule, testModule());
  EXPECT_EQ(kveh_test_HandedOutCount(), 2);
  EXPECT_EQ(EH_GetNumErrors(), 2) << "the query removes nothing";
  EXPECT_EQ(EH_StackFreeString(info.message), 0);
  EXPECT_EQ(EH_StackFreeString(info.moduleName), 0);
  EXPECT_EQ(EH_StackFreeString(info.moduleName), -1);
}

TEST_F(KvehWithContext, IndexTakenAsSixteenBits) {
  ASSERT_EQ(push("m", 9, 0x0300), 0);
  ASSERT_EQ(EH_StackPop(nullptr), 0);
  uint32_t id = 0;
  // 0xFFFF passed where the index goes is the saved slot.
  EXPECT_EQ(EH_StackGetId(static_cast<int16_t>(0xFFFF), &id), 0);
  EXPECT_EQ(id, 9u);
}

TEST_F(KvehWithContext, PushIndirectTakesIdsAndTheFilter) {
  EH_ERRORINFO in{testModule(), EH_TEXTID(kDiskFull), EH_TEXTID(kModName), 12, 0x3, 0x0100};
  ASSERT_EQ(EH_StackSetSeverityFilter(0x0200), 0);
  EXPECT_EQ(EH_StackPushIndirect(&in), EH_FILTERED);
  // Level 5 lies above EH_SEV_FATAL, and the expected answer is -1 rather than EH_FILTERED: an
  // invalid code is an error, not a filtered push.
  in.severity = 0x0500;
  EXPECT_EQ(EH_StackPushIndirect(&in), -1);
  in.severity = 0x0300;
  // Index 0 shows that neither of the two earlier attempts left an entry behind.
  EXPECT_EQ(EH_StackPushIndirect(&in), 0);
  uint32_t v = 0;
  EXPECT_EQ(EH_StackGetMessageId(0, &v), 0);
  EXPECT_EQ(v, kDiskFull);
  EXPECT_EQ(EH_StackGetModuleNameId(0, &v), 0);
  EXPECT_EQ(v, kModName);
  EXPECT_EQ(message(0), "Disk full");
}

}  // namespace
