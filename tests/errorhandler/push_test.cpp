// Pushing and popping: the checks of a push, the severity filter, the highest severity, and
// what a pop hands back.
#include <string>

#include "eh_test.h"

using namespace ehtest;

namespace {

// The level is the high byte of the severity: 0x00FF has level 0 and is refused despite its low
// byte, while 0x04FF has level 4 and passes. Both length limits are inclusive. Ids are accepted
// even without a resource module to resolve them.
TEST_F(KvehWithContext, PushChecks) {
  const std::string longMessage(EH_MAX_MESSAGE_LENGTH + 1, 'm');
  const std::string maxMessage(EH_MAX_MESSAGE_LENGTH, 'm');
  const std::string longModule(EH_MAX_MODULE_NAME_LENGTH + 1, 'n');
  const std::string maxModule(EH_MAX_MODULE_NAME_LENGTH, 'n');
  struct Case {
    const char *what;
    const char *msg;
    const char *mod;
    uint32_t id;
    uint16_t sev;
    int16_t result;  // for a push onto an empty stack
  } cases[] = {
      {"plain", "Disk full", nullptr, 42, 0x0201, 0},
      {"id 0", "m", nullptr, 0, EH_SEV_WARNING, -1},
      {"level 0", "m", nullptr, 1, 0x00FF, -1},
      {"level 5", "m", nullptr, 1, 0x0500, -1},
      {"level 1", "m", nullptr, 1, 0x0100, 0},
      {"level 4, low byte", "m", nullptr, 1, 0x04FF, 0},
      {"largest id", "m", nullptr, 0xFFFFFFFFu, EH_SEV_FATAL, 0},
      {"ids for both", EH_TEXTID(kDiskFull), EH_TEXTID(kModName), 9, EH_SEV_FATAL, 0},
      {"null texts", nullptr, nullptr, 9, EH_SEV_FATAL, 0},
      {"longest message", maxMessage.c_str(), nullptr, 9, EH_SEV_FATAL, 0},
      {"overlong message", longMessage.c_str(), nullptr, 9, EH_SEV_FATAL, -1},
      {"longest module name", "m", maxModule.c_str(), 9, EH_SEV_FATAL, 0},
      {"overlong module name", "m", longModule.c_str(), 9, EH_SEV_FATAL, -1},
  };
  for (const Case &c : cases) {
    // Each case needs an empty stack, since a successful push is expected to return index 0.
    ASSERT_EQ(EH_StackReset(), 0);
    EXPECT_EQ(EH_StackPush(nullptr, c.msg, c.mod, c.id, 0, c.sev), c.result) << c.what;
    EXPECT_EQ(EH_GetNumErrors(), c.result == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(validateReason(), "") << c.what;
  }
}

TEST_F(KvehWithContext, PushReturnsTheNewIndex) {
  EXPECT_EQ(push("a"), 0);
  EXPECT_EQ(push("b"), 1);
  EXPECT_EQ(push("c"), 2);
  EXPECT_EQ(EH_GetNumErrors(), 3);
}

TEST_F(KvehWithContext, FailedPushLeavesTheStackIntact) {
  ASSERT_EQ(push("first", 1, EH_SEV_WARNING), 0);
  const std::string longMessage(EH_MAX_MESSAGE_LENGTH + 1, 'm');
  // The refused pushes carry a higher severity than the stored error, so a push that updated the
  // highest code before checking the lengths would show up below.
  EXPECT_EQ(push(longMessage.c_str(), 2, EH_SEV_FATAL), -1);
  const std::string longModule(EH_MAX_MODULE_NAME_LENGTH + 1, 'n');
  EXPECT_EQ(push("m", 2, EH_SEV_FATAL, 0, longModule.c_str()), -1);
  EXPECT_EQ(EH_GetNumErrors(), 1);
  uint16_t code = 0;
  EXPECT_EQ(EH_GetHighestSeverityCode(&code), 0);
  EXPECT_EQ(code, EH_SEV_WARNING);
  EXPECT_EQ(message(0), "first");
}

TEST_F(KvehWithContext, SeverityFilter) {
  EXPECT_EQ(EH_GetSeverityFilter(), 0);
  EXPECT_EQ(push("stored at filter 0", 1, 0x0100), 0);
  EXPECT_EQ(EH_StackSetSeverityFilter(0x0200), 0);
  EXPECT_EQ(EH_GetSeverityFilter(), 0x0200);
  // The whole code is compared, not just the level: 0x01FF is below 0x0200 and is dropped, while a
  // code equal to the filter is stored. A filtered push takes no index, so the next stored error
  // gets 1.
  EXPECT_EQ(push("below", 2, 0x0100), EH_FILTERED);
  EXPECT_EQ(push("below by the low byte", 2, 0x01FF), EH_FILTERED);
  EXPECT_EQ(push("at the filter", 3, 0x0200), 1);
  EXPECT_EQ(EH_GetNumErrors(), 2);
  uint16_t code = 0;
  EXPECT_EQ(EH_GetHighestSeverityCode(&code), 0);
  EXPECT_EQ(code, 0x0200);
  // Already stored errors stay when the filter is raised.
  EXPECT_EQ(EH_StackSetSeverityFilter(0x0300), 0x0200);
  EXPECT_EQ(EH_GetNumErrors(), 2);
  // The id and level checks come before the filter.
  EXPECT_EQ(push("bad id below the filter", 0, 0x0100), -1);
  // Severity 0 is also below the filter, yet the result is -1 and not EH_FILTERED, which shows
  // which check came first.
  EXPECT_EQ(push("bad level below the filter", 1, 0x0000), -1);
}

TEST_F(KvehWithContext, FilterAbove0x8000ReadsNegative) {
  EXPECT_EQ(EH_StackSetSeverityFilter(0x9000), 0);
  // The getter returns a signed 16-bit value, so 0x9000 reads as -28672. The comparison in a push
  // must stay unsigned, or a fatal error would count as above the filter.
  EXPECT_EQ(EH_GetSeverityFilter(), static_cast<int16_t>(0x9000));
  EXPECT_EQ(push("every level is below", 1, EH_SEV_FATAL), EH_FILTERED);
}

TEST_F(KvehWithContext, PushIndirect) {
  EXPECT_EQ(EH_StackPushIndirect(nullptr), -1);
  EH_ERRORINFO in{testModule(), EH_TEXTID(kDiskFull), "Mod", 5, 0x30, 0x0301};
  EXPECT_EQ(EH_StackPushIndirect(&in), 0);
  // Only the id changes, so the second refusal comes from the id check, which applies here just as
  // in a direct push.
  in.errorId = 0;
  EXPECT_EQ(EH_StackPushIndirect(&in), -1);
  EXPECT_EQ(message(0), "Disk full");
  EXPECT_EQ(moduleName(0), "Mod");
  uint32_t cls = 0;
  EXPECT_EQ(EH_StackGetClass(0, &cls), 0);
  EXPECT_EQ(cls, 0x30u);
}

TEST_F(KvehWithContext, PopHandsBackTheNewestAndTheCountLeft) {
  EH_ERRORINFO info{};
  EXPECT_EQ(EH_StackPop(&info), -1) << "empty stack";
  push("old", 1, EH_SEV_FATAL, 0x11, "OLD.DLL");
  push("new", 2, EH_SEV_INFORMATIONAL, 0x22, nullptr, testModule());
  EXPECT_EQ(EH_StackPop(&info), 1);
  EXPECT_STREQ(info.message, "new");
  // A missing module name comes back as an empty string and not as null, so a caller can read both
  // texts without a check.
  EXPECT_STREQ(info.moduleName, "");
  EXPECT_EQ(info.errorId, 2u);
  EXPECT_EQ(info.errorClass, 0x22u);
  EXPECT_EQ(info.severity, EH_SEV_INFORMATIONAL);
  EXPECT_EQ(info.resourceModule, testModule());
  EXPECT_EQ(EH_StackPop(&info), 0);
  EXPECT_STREQ(info.message, "old");
  EXPECT_STREQ(info.moduleName, "OLD.DLL");
  EXPECT_EQ(EH_StackPop(&info), -1);
  // Two successful pops hand out two strings each, the empty module name included, and the failed
  // pops add none. They are not freed here, so the teardown's allocation check also shows that
  // ending the context releases them.
  EXPECT_EQ(kveh_test_HandedOutCount(), 4);
}

TEST_F(KvehWithContext, HighestSeverityFollowsPopRemoveAndSetSeverity) {
  // Starts at a value other than 0 to show that the failed call on the empty stack clears the
  // output.
  uint16_t code = 99;
  EXPECT_EQ(EH_GetHighestSeverityCode(nullptr), -1);
  EXPECT_EQ(EH_GetHighestSeverityCode(&code), -1) << "empty stack";
  EXPECT_EQ(code, 0);
  push("a", 1, 0x0200);
  push("b", 2, 0x0301);
  push("c", 3, 0x0400);
  // Gives 0xDEAD when the call fails, a value no error here carries, so a failure cannot pass for
  // a severity.
  auto highest = [] {
    uint16_t c = 0;
    return EH_GetHighestSeverityCode(&c) == 0 ? c : uint16_t{0xDEAD};
  };
  EXPECT_EQ(highest(), 0x0400);
  // The highest code has to be found again whenever its holder goes or changes. Popping 0x0400
  // leaves 0x0301; lowering that error to 0x0100 leaves 0x0200 from "a"; raising "a" to 0x0700 and
  // removing it leaves 0x0100.
  EXPECT_EQ(EH_StackPop(nullptr), 2);
  EXPECT_EQ(highest(), 0x0301);
  EXPECT_EQ(EH_StackSetSeverity(1, 0x0100), 0);
  EXPECT_EQ(highest(), 0x0200);
  EXPECT_EQ(EH_StackSetSeverity(0, 0x0700), 0) << "any non-zero code is taken";
  EXPECT_EQ(highest(), 0x0700);
  EXPECT_EQ(EH_StackRemove(0), 0);
  EXPECT_EQ(highest(), 0x0100);
  EXPECT_EQ(EH_StackPop(nullptr), 0);
  EXPECT_EQ(EH_GetHighestSeverityCode(&code), -1);
}

TEST_F(KvehWithContext, MostSevereErrorIsTheOldestOfTheHighestCode) {
  EH_ERRORINFO info{};
  EXPECT_EQ(EH_GetMostSevereError(&info), -1) << "empty stack";
  push("three", 1, 0x0300);
  push("four-a", 2, 0x0400);
  push("four-b", 3, 0x0400);
  // Two errors share 0x0400 and the one with the lower index wins. The error is copied, not
  // removed, so the count stays at 3.
  EXPECT_EQ(EH_GetMostSevereError(&info), 0);
  EXPECT_EQ(info.errorId, 2u);
  EXPECT_STREQ(info.message, "four-a");
  EXPECT_EQ(EH_GetNumErrors(), 3);
  // Without a record the same choice goes to the saved slot, where its id can be read.
  EXPECT_EQ(EH_GetMostSevereError(nullptr), 0);
  uint32_t id = 0;
  EXPECT_EQ(EH_StackGetId(EH_SAVED_ERROR, &id), 0);
  EXPECT_EQ(id, 2u);
}

TEST_F(KvehWithContext, ClassCount) {
  EXPECT_EQ(EH_GetClassCount(0), -1) << "empty stack";
  push("a", 1, EH_SEV_WARNING, 0x7);
  push("b", 2, EH_SEV_WARNING, 0x2);
  push("c", 3, EH_SEV_WARNING, 0x6);
  struct {
    uint32_t mask;
    int16_t count;
  } cases[] = {{0, 3}, {0x6, 2}, {0x2, 3}, {0x1, 1}, {0x8, 0}, {0x7, 1}};
  // An error counts when it has all bits of the mask. For 0x6 the classes 0x7 and 0x6 qualify but
  // 0x2 does not, giving 2; a mask of 0 is met by every error.
  for (auto c : cases) EXPECT_EQ(EH_GetClassCount(c.mask), c.count) << c.mask;
}

TEST_F(KvehWithContext, ResetRemovesErrorsAndTextsButKeepsTheFilter) {
  push("a");
  EH_ERRORINFO info{};
  ASSERT_EQ(EH_StackGetError(0, &info), 0);
  EH_StackSetSeverityFilter(0x0200);
  EXPECT_EQ(EH_StackReset(), 0);
  EXPECT_EQ(EH_GetNumErrors(), 0);
  // The string handed out by EH_StackGetError belongs to the context's own list, so the reset
  // releases it even though the caller has not freed it.
  EXPECT_EQ(kveh_test_HandedOutCount(), 0);
  EXPECT_EQ(EH_StackFreeString(info.message), -1) << "already released by the reset";
  EXPECT_EQ(EH_GetSeverityFilter(), 0x0200);
}

TEST_F(KvehWithContext, ManyErrors) {
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(push("m", i + 1), i);
  EXPECT_EQ(EH_GetNumErrors(), 20000);
  // With no criteria everything from the start index goes, and the full count still fits the
  // 16-bit result.
  EXPECT_EQ(EH_StackStrip(0, nullptr, nullptr, 0, 0, 0), 20000);
}

// Every index and count must fit the 16-bit results: a full stack refuses the next push
// and stores nothing, and the count never wraps.
TEST_F(KvehWithContext, FullStackRefusesThePush) {
  for (int i = 0; i < EH_MAX_ERRORS; ++i) ASSERT_EQ(push("m", i + 1), i);
  EXPECT_EQ(EH_GetNumErrors(), EH_MAX_ERRORS);
  // More attempts than a signed 16-bit counter can hold, so a count that advanced on refused
  // pushes would wrap and be noticed.
  for (int extra = 0; extra < 40000; ++extra)
    ASSERT_EQ(push("over", 7, EH_SEV_FATAL), -1) << extra;
  EXPECT_EQ(EH_GetNumErrors(), EH_MAX_ERRORS);
  uint16_t code = 0;
  EXPECT_EQ(EH_GetHighestSeverityCode(&code), 0);
  EXPECT_EQ(code, EH_SEV_WARNING) << "a refused push leaves the highest severity alone";
  EXPECT_EQ(EH_GetClassCount(0), EH_MAX_ERRORS);
  EXPECT_EQ(validateReason(), "");
  // Below the filter a push is dropped as usual, full or not.
  EH_StackSetSeverityFilter(EH_SEV_NONFATAL);
  // The filter is tested before the room on the stack, otherwise this push would return -1.
  EXPECT_EQ(push("low", 8, EH_SEV_WARNING), EH_FILTERED);
  // A pop makes room for exactly one more.
  EXPECT_EQ(EH_StackPop(nullptr), EH_MAX_ERRORS - 1);
  EXPECT_EQ(push("again", 9, EH_SEV_FATAL), EH_MAX_ERRORS - 1);
  EXPECT_EQ(push("over", 10, EH_SEV_FATAL), -1);
  EXPECT_EQ(EH_StackRemove(EH_SAVED_ERROR), 0);
}

}  // namespace
