// Contexts: counted initialisation and termination, and what every export answers for a
// process that has no context.
#include <functional>
#include <vector>

#include "eh_test.h"

using namespace ehtest;

namespace {

TEST_F(KvehNoContext, LibraryRegistersItsModuleAtLoad) {
  // The lookup happens without any EH_Initialize in this test, so the registration cannot depend
  // on one.
  EXPECT_NE(win::GetModuleHandleA("KVEH.DLL"), nullptr);
}

TEST_F(KvehNoContext, InitialisationsAreCountedByTerminations) {
  EXPECT_EQ(EH_GetNumErrors(), -1);
  EXPECT_EQ(EH_Initialize(), 0);
  // Either entry point adds a user to the same context, so two initialisations need two
  // terminations and the third termination answers -1.
  EXPECT_EQ(EH_InitializeWithFlags(EH_INIT_NO3D), 0);
  EXPECT_EQ(EH_StackPush(nullptr, "kept", nullptr, 7, 0, EH_SEV_FATAL), 0);
  EXPECT_EQ(EH_Terminate(), 0);
  EXPECT_EQ(EH_GetNumErrors(), 1) << "one user is left, so the errors stay";
  EXPECT_EQ(EH_Terminate(), 0);
  EXPECT_EQ(EH_GetNumErrors(), -1);
  EXPECT_EQ(EH_Terminate(), -1);
}

TEST_F(KvehNoContext, ANewContextStartsEmptyAfterTheLastTermination) {
  ASSERT_EQ(EH_Initialize(), 0);
  EH_StackPush(nullptr, "gone", nullptr, 1, 0, EH_SEV_FATAL);
  // A filter other than 0, so that one carried over into the next context would show in the last
  // check.
  EH_StackSetSeverityFilter(0x0300);
  ASSERT_EQ(EH_Terminate(), 0);
  ASSERT_EQ(EH_Initialize(), 0);
  EXPECT_EQ(EH_GetNumErrors(), 0);
  EXPECT_EQ(EH_GetSeverityFilter(), 0);
}

TEST_F(KvehNoContext, HandedOutTextsGoWithTheLastTermination) {
  // Measured before EH_Initialize so that the context's own memory counts too; termination has to
  // bring the number back to this value.
  int64_t before = kveh_test_LiveAllocations();
  ASSERT_EQ(EH_Initialize(), 0);
  ASSERT_EQ(EH_StackPush(nullptr, "a message long enough to need a block", "SOMEMODULE.DLL",
                         3, 0, EH_SEV_WARNING),
            0);
  EH_ERRORINFO info{};
  ASSERT_EQ(EH_StackGetError(0, &info), 0);
  // Writing into the same record drops the first pair of pointers, so from here the client cannot
  // free them; the context still has all four texts on record.
  ASSERT_EQ(EH_StackPop(&info), 0);
  EXPECT_EQ(kveh_test_HandedOutCount(), 4);
  ASSERT_EQ(EH_Terminate(), 0);
  EXPECT_EQ(kveh_test_LiveAllocations(), before);
}

// Every export that needs a context, called without one: -1 and nothing stored.
TEST_F(KvehNoContext, EveryExportRefusesWithoutContext) {
  // The outputs start as 7, a real module and "junk", so a getter that leaves its argument alone
  // is told apart from one that clears it.
  uint16_t code = 7;
  uint32_t value = 7;
  win::HMODULE mod = testModule();
  char buf[16] = "junk";
  EH_ERRORINFO info{};
  // The id and severity make the record one that could be pushed, so the refusal comes from the
  // missing context, not from a bad severity.
  info.errorId = 1;
  info.severity = EH_SEV_WARNING;
  // The lambdas hold references to the locals above, which collect the outputs and are checked
  // after the loop.
  const std::vector<std::pair<const char *, std::function<int16_t()>>> cases = {
      {"EH_GetNumErrors", [] { return EH_GetNumErrors(); }},
      {"EH_GetHighestSeverityCode", [&] { return EH_GetHighestSeverityCode(&code); }},
      {"EH_GetMostSevereError", [&] { return EH_GetMostSevereError(&info); }},
      {"EH_GetMostSevereError(null)", [] { return EH_GetMostSevereError(nullptr); }},
      {"EH_GetClassCount", [] { return EH_GetClassCount(0); }},
      {"EH_GetSeverityFilter", [] { return EH_GetSeverityFilter(); }},
      {"EH_StackSetSeverityFilter", [] { return EH_StackSetSeverityFilter(0x100); }},
      {"EH_StackPush", [] { return EH_StackPush(nullptr, "m", nullptr, 1, 0, 0x100); }},
      {"EH_StackPushIndirect", [&] { return EH_StackPushIndirect(&info); }},
      {"EH_StackPop", [&] { return EH_StackPop(&info); }},
      {"EH_StackGetError", [&] { return EH_StackGetError(0, &info); }},
      {"EH_StackGetId", [&] { return EH_StackGetId(0, &value); }},
      {"EH_StackGetClass", [&] { return EH_StackGetClass(0, &value); }},
      {"EH_StackGetSeverity", [&] { return EH_StackGetSeverity(0, &code); }},
      {"EH_StackGetResourceFile", [&] { return EH_StackGetResourceFile(0, &mod); }},
      {"EH_StackGetMessageId", [&] { return EH_StackGetMessageId(0, &value); }},
      {"EH_StackGetModuleNameId", [&] { return EH_StackGetModuleNameId(0, &value); }},
      {"EH_StackGetMessage", [&] { return EH_StackGetMessage(0, buf, sizeof buf); }},
      {"EH_StackGetModuleName", [&] { return EH_StackGetModuleName(0, buf, sizeof buf); }},
      {"EH_StackGetId(-1)", [&] { return EH_StackGetId(-1, &value); }},
      {"EH_StackGetMessage(-1)", [&] { return EH_StackGetMessage(-1, buf, sizeof buf); }},
      {"EH_StackSetId", [] { return EH_StackSetId(0, 5); }},
      {"EH_StackSetClass", [] { return EH_StackSetClass(0, 5); }},
      {"EH_StackSetSeverity", [] { return EH_StackSetSeverity(0, 0x100); }},
      {"EH_StackSetResourceFile", [] { return EH_StackSetResourceFile(0, nullptr); }},
      {"EH_StackSetMessage", [] { return EH_StackSetMessage(0, "x"); }},
      {"EH_StackSetModuleName", [] { return EH_StackSetModuleName(0, "x"); }},
      {"EH_StackSetId(-1)", [] { return EH_StackSetId(-1, 5); }},
      {"EH_StackRemove", [] { return EH_StackRemove(0); }},
      {"EH_StackRemove(-1)", [] { return EH_StackRemove(-1); }},
      {"EH_StackReset", [] { return EH_StackReset(); }},
      {"EH_StackStrip", [] { return EH_StackStrip(0, nullptr, nullptr, 0, 0, 0); }},
      {"EH_StackFreeString", [] { return EH_StackFreeString(EH_FREE_ALL); }},
      {"EH_StackFreeString(text)", [] { return EH_StackFreeString("not ours"); }},
      {"EH_SetDefaultErrorCaption", [] { return EH_SetDefaultErrorCaption("c"); }},
      {"EH_Terminate", [] { return EH_Terminate(); }},
  };
  for (const auto &[name, call] : cases) {
    EXPECT_EQ(call(), -1) << name;
    // Asked after each call, to show that none of them made a context on the way.
    EXPECT_EQ(EH_GetNumErrors(), -1) << name;
  }
  EXPECT_EQ(code, 0) << "getters clear their output first";
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(mod, nullptr);
  EXPECT_STREQ(buf, "");
  // EH_Dump is the exception: it answers 0 where the calls in the table answer -1.
  EXPECT_EQ(EH_Dump(), 0);
  // -1 means no context, as opposed to the 0 of a context that has handed out nothing.
  EXPECT_EQ(kveh_test_HandedOutCount(), -1);
}

TEST_F(KvehNoContext, FlagsAreTakenOnlyWhenTheContextIsMade) {
  // The flags matter to the dialogs only; here it is enough that a later call with other
  // flags neither fails nor makes a second context.
  ASSERT_EQ(EH_InitializeWithFlags(EH_INIT_NO3D), 0);
  ASSERT_EQ(EH_StackPush(nullptr, "m", nullptr, 1, 0, EH_SEV_WARNING), 0);
  // Counts as a second user although its flags differ, which is why two terminations succeed below
  // and the third fails.
  ASSERT_EQ(EH_InitializeWithFlags(0), 0);
  EXPECT_EQ(EH_GetNumErrors(), 1);
  EXPECT_EQ(EH_Terminate(), 0);
  EXPECT_EQ(EH_Terminate(), 0);
  EXPECT_EQ(EH_Terminate(), -1);
}

TEST_F(KvehWithContext, DefaultCaption) {
  // One character over EH_MAX_MESSAGE_LENGTH, so the refusal is tested right at the limit.
  const std::string longCaption(EH_MAX_MESSAGE_LENGTH + 1, 'c');
  struct Case {
    const char *caption;
    int16_t result;
  } cases[] = {
      {"My Application", 0}, {"", 0}, {nullptr, 0}, {longCaption.c_str(), -1},
      {EH_TEXTID(5), -1},  // no string ids for a caption, and no crash on a low value
  };
  // An empty or null caption is accepted, not refused: the dialog tests use both to bring back the
  // template's own caption.
  for (const Case &c : cases) EXPECT_EQ(EH_SetDefaultErrorCaption(c.caption), c.result);
}

}  // namespace
