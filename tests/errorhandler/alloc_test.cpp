// Exhausted memory: for each export that allocates, the 1st, 2nd, ... allocation fails in
// turn until the call succeeds; every failed call answers -1, changes nothing and leaks
// nothing.
#include <functional>
#include <string>
#include <vector>

#include "eh_test.h"

using namespace ehtest;

namespace {

const char *kLongMessage = "a message far longer than any short-string buffer";
const char *kLongModule = "A-MODULE-NAME-LONGER-THAN-SIXTEEN.DLL";

struct Snapshot {
  int16_t count;
  // Three strings per index: message, module name and the class as a number. With three errors on
  // the stack that makes four indices, -1 to 2, and twelve strings.
  std::vector<std::string> texts;
  int32_t handedOut;
  int64_t live;  // informative: a container may keep capacity it grew; the fixture checks
                 // that everything is released with the context
  bool operator==(const Snapshot &o) const {
    return count == o.count && texts == o.texts && handedOut == o.handedOut;
  }
};

Snapshot snapshot() {
  Snapshot s{EH_GetNumErrors(), {}, kveh_test_HandedOutCount(), 0};
  // Starts at -1, the saved slot; without a context the count is -1 too and the loop does not run.
  for (int16_t i = -1; i < s.count; ++i) {
    s.texts.push_back(message(i));
    s.texts.push_back(moduleName(i));
    uint32_t v = 0;
    EH_StackGetClass(i, &v);
    s.texts.push_back(std::to_string(v));
  }
  s.live = kveh_test_LiveAllocations();
  return s;
}

// Returns void because ASSERT_EQ needs it; a failed ASSERT leaves this function, not the calling
// test. Entries 0 and 2 share one module name, so a strip by that name has two matches.
void fillStack() {
  ASSERT_EQ(EH_StackPush(nullptr, kLongMessage, kLongModule, 1, 0x1, EH_SEV_WARNING), 0);
  ASSERT_EQ(EH_StackPush(testModule(), EH_TEXTID(kDiskFull), EH_TEXTID(kModName), 2, 0x2,
                         EH_SEV_FATAL),
            1);
  ASSERT_EQ(EH_StackPush(nullptr, nullptr, kLongModule, 3, 0x3, EH_SEV_NONFATAL), 2);
}

TEST_F(KvehWithContext, EveryAllocationFailureLeavesStateIntact) {
  EH_ERRORINFO info{};
  const std::vector<std::pair<const char *, std::function<int16_t()>>> cases = {
      {"push", [] { return EH_StackPush(nullptr, kLongMessage, kLongModule, 9, 0, 0x0300); }},
      {"pop with record", [&] { return EH_StackPop(&info); }},
      {"pop to the saved slot", [] { return EH_StackPop(nullptr); }},
      {"get error with record", [&] { return EH_StackGetError(2, &info); }},
      {"get error to the saved slot", [] { return EH_StackGetError(0, nullptr); }},
      {"most severe with record", [&] { return EH_GetMostSevereError(&info); }},
      {"most severe to the saved slot", [] { return EH_GetMostSevereError(nullptr); }},
      {"set message", [] { return EH_StackSetMessage(0, "another message, long enough too"); }},
      {"set module name", [] { return EH_StackSetModuleName(1, kLongModule); }},
      {"strip by name", [] { return EH_StackStrip(0, nullptr, kLongModule, 0, 0, 0); }},
      {"caption", [] { return EH_SetDefaultErrorCaption("a caption long enough to allocate"); }},
  };
  for (const auto &[name, call] : cases) {
    ASSERT_EQ(EH_StackReset(), 0);
    // The result is ignored because the slot may be empty on this round.
    EH_StackRemove(EH_SAVED_ERROR);
    fillStack();
    // A save that fails must keep what the slot held before, which can be seen only if it held
    // something.
    ASSERT_EQ(EH_StackGetError(1, nullptr), 0);  // a filled saved slot
    int failures = 0;
    // A call that needs three allocations fails at n = 1, 2 and 3 and succeeds at n = 4, which
    // ends the loop with failures at 3; 50 only bounds the loop.
    for (int32_t n = 1; n < 50; ++n) {
      // Taken before the failure is armed, because the reads inside snapshot could otherwise use
      // up the allocation meant for the call.
      Snapshot before = snapshot();
      kveh_test_FailAllocation(n);
      int16_t r = call();
      kveh_test_FailAllocation(0);
      if (r >= 0) break;
      ++failures;
      EXPECT_EQ(r, -1) << name << " failing allocation " << n;
      Snapshot after = snapshot();
      EXPECT_TRUE(after == before) << name << " changed state failing allocation " << n
                                   << ": count " << before.count << "->" << after.count
                                   << ", handed out " << before.handedOut << "->"
                                   << after.handedOut << ", live " << before.live << "->"
                                   << after.live;
      EXPECT_EQ(validateReason(), "") << name;
    }
    EXPECT_EQ(validateReason(), "") << name;
    std::printf("%s: %d allocation failure(s) survived\n", name, failures);
  }
}

TEST_F(KvehNoContext, InitialisationFailsCleanly) {
  int64_t before = kveh_test_LiveAllocations();
  kveh_test_FailAllocation(1);
  EXPECT_EQ(EH_Initialize(), -1);
  kveh_test_FailAllocation(0);
  // -1 and not 0: a failed initialisation must leave no half-made context that would answer with
  // an empty stack.
  EXPECT_EQ(EH_GetNumErrors(), -1);
  EXPECT_EQ(kveh_test_LiveAllocations(), before);
}

}  // namespace
