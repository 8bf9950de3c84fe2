// Texts: resolution of text-or-id arguments, the formatted line used as the fallback
// message, and the handed-out texts a caller gives back.
#include <string>

#include "eh_test.h"

using namespace ehtest;

namespace {

// Each row pushes one error and reads its texts by two routes, the message and module readers and
// EH_StackGetError, which must agree. A message that is null, empty or an id that does not resolve
// gives way to a line built from id, module and severity: id 3, module "Mod" and 0x0203 read
// "Error #3 in Mod: Warning (0203): ". Without a module name the " in ..." part drops out.
TEST_F(KvehWithContext, MessagesAndTheFallbackLine) {
  const std::string x255(255, 'x');
  const std::string longModule(EH_MAX_MODULE_NAME_LENGTH, 'M');
  struct Case {
    const char *what;
    const char *msg;
    const char *mod;
    uint32_t id;
    uint16_t sev;
    win::HMODULE res;
    std::string message;  // as EH_StackGetMessage reads it
    std::string module;
  } cases[] = {
      {"text", "Disk full", nullptr, 42, 0x0201, nullptr, "Disk full", ""},
      {"no message", nullptr, nullptr, 42, 0x0201, nullptr, "Error #42: Warning (0201): ", ""},
      {"missing id", EH_TEXTID(kMissing), nullptr, 42, 0x0201, testModule(),
       "Error #42: Warning (0201): ", ""},
      {"empty text", "", nullptr, 7, 0x0100, nullptr, "Error #7: Informational (0100): ", ""},
      {"id of module 0", EH_TEXTID(kDiskFull), nullptr, 7, 0x0100, nullptr,
       "Error #7: Informational (0100): ", ""},
      {"low byte shows", nullptr, "Mod", 3, 0x0203, nullptr, "Error #3 in Mod: Warning (0203): ",
       "Mod"},
      {"level 3", nullptr, "Mod", 3, 0x0302, nullptr, "Error #3 in Mod: Non-fatal (0302): ",
       "Mod"},
      {"empty module name", nullptr, "", 3, 0x04FF, nullptr, "Error #3: Fatal (04ff): ", ""},
      {"module name id", nullptr, EH_TEXTID(kModName), 4000000000u, 0x0400, testModule(),
       "Error #4000000000 in MyMod: Fatal (0400): ", "MyMod"},
      {"missing module id", nullptr, EH_TEXTID(kMissing), 5, 0x0400, testModule(),
       "Error #5: Fatal (0400): ", ""},
      {"both ids", EH_TEXTID(kDiskFull), EH_TEXTID(kModName), 5, 0x0400, testModule(),
       "Disk full", "MyMod"},
      {"id string cut to 255", EH_TEXTID(kLongString), nullptr, 5, 0x0400, testModule(), x255,
       ""},
      {"longest module name", nullptr, longModule.c_str(), 4294967295u, 0x0100, nullptr,
       "Error #4294967295 in " + longModule + ": Informational (0100): ", longModule},
  };
  for (const Case &c : cases) {
    // Index 0 below means this row's error, which holds only on a stack emptied first.
    ASSERT_EQ(EH_StackReset(), 0);
    ASSERT_EQ(EH_StackPush(c.res, c.msg, c.mod, c.id, 0, c.sev), 0) << c.what;
    EXPECT_EQ(message(0), c.message) << c.what;
    EXPECT_EQ(moduleName(0), c.module) << c.what;
    EH_ERRORINFO info{};
    ASSERT_EQ(EH_StackGetError(0, &info), 0) << c.what;
    EXPECT_EQ(info.message, c.message) << c.what;
    EXPECT_EQ(info.moduleName, c.module) << c.what;
  }
}

// The line is built when it is read, not when the error is pushed: changing the severity of the
// same entry changes its text. The high byte picks the level name, so 0x09 and 0x00 leave the name
// blank while its two surrounding spaces stay.
TEST_F(KvehWithContext, LevelsAboveFourPrintNoName) {
  push(nullptr, 8, 0x0200);
  ASSERT_EQ(EH_StackSetSeverity(0, 0x0901), 0);
  EXPECT_EQ(message(0), "Error #8:  (0901): ");
  ASSERT_EQ(EH_StackSetSeverity(0, 0x0001), 0);
  EXPECT_EQ(message(0), "Error #8:  (0001): ");
}

TEST_F(KvehWithContext, ProgramStringsServeModuleZero) {
  static const win::StringEntry table[] = {{5, "from the program"}};
  win::SetProgramStrings(table, 1);
  // An id is kept as an id and looked up at each read. The same error therefore shows the string
  // while the table is set and the fallback line once it is cleared.
  push(EH_TEXTID(5), 1, 0x0200);
  EXPECT_EQ(message(0), "from the program");
  // Clearing the table also keeps these strings from reaching later tests.
  win::SetProgramStrings(nullptr, 0);
  EXPECT_EQ(message(0), "Error #1: Warning (0200): ");
}

TEST_F(KvehWithContext, StaleModuleHandleCountsAsNoText) {
  // A handle kveh cannot know is passed through as given and never resolves.
  auto bogus = reinterpret_cast<win::HMODULE>(uintptr_t{0x12345678});
  push(EH_TEXTID(kDiskFull), 1, 0x0200, 0, nullptr, bogus);
  EXPECT_EQ(message(0), "Error #1: Warning (0200): ");
}

TEST_F(KvehWithContext, TextsAreCopiedOnPush) {
  char text[] = "original";
  push(text);
  // Both words have eight letters, so the new one fits the nine-byte array exactly.
  std::strcpy(text, "changed!");
  EXPECT_EQ(message(0), "original");
}

TEST_F(KvehWithContext, HandedOutTextsOutliveTheirError) {
  push("short-lived", 1, 0x0200, 0, "MOD");
  EH_ERRORINFO info{};
  // Pop removes the error, yet the two texts it hands out stay readable until the caller gives
  // each one back.
  ASSERT_EQ(EH_StackPop(&info), 0);
  EXPECT_STREQ(info.message, "short-lived");
  EXPECT_STREQ(info.moduleName, "MOD");
  EXPECT_EQ(EH_StackFreeString(info.message), 0);
  EXPECT_EQ(EH_StackFreeString(info.moduleName), 0);
}

TEST_F(KvehWithContext, FreeString) {
  push("m", 1, 0x0200, 0, "MOD");
  EH_ERRORINFO a{}, b{};
  ASSERT_EQ(EH_StackGetError(0, &a), 0);
  ASSERT_EQ(EH_StackGetError(0, &b), 0);
  EXPECT_NE(a.message, b.message) << "each copy is a buffer of its own";
  // Two reads hand out two texts each, a message and a module name, which makes four.
  ASSERT_EQ(kveh_test_HandedOutCount(), 4);
  char own[] = "never handed out";
  // The rows depend on their order, because each starts from the count the row before it left: 4,
  // then 3 and 2 as single texts go back, then 0 after EH_FREE_ALL. A text counts as handed out
  // only by its exact start address, so a pointer one byte in is refused.
  struct Case {
    const char *what;
    const char *text;
    int16_t result;
    int32_t left;
  } cases[] = {
      {"null", nullptr, -1, 4},
      {"not ours", own, -1, 4},
      {"inside one of ours", a.message + 1, -1, 4},
      {"an id-like value", EH_TEXTID(5), -1, 4},
      {"ours", a.message, 0, 3},
      {"ours again", a.message, -1, 3},
      {"the other", a.moduleName, 0, 2},
      {"all", EH_FREE_ALL, 0, 0},
      {"all of none", EH_FREE_ALL, 0, 0},
      {"gone with all", b.message, -1, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(EH_StackFreeString(c.text), c.result) << c.what;
    EXPECT_EQ(kveh_test_HandedOutCount(), c.left) << c.what;
    EXPECT_EQ(EH_GetNumErrors(), 1) << c.what << ": the stack stays";
  }
}

TEST_F(KvehWithContext, ManyOutstandingTexts) {
  push("m");
  std::vector<const char *> texts;
  for (int i = 0; i < 50000; ++i) {
    EH_ERRORINFO info{};
    ASSERT_EQ(EH_StackGetError(0, &info), 0);
    texts.push_back(info.message);
    texts.push_back(info.moduleName);
  }
  // Returning all 100,000 texts one at a time, oldest first, must succeed for each, so no two
  // reads may have shared a buffer.
  for (const char *t : texts) ASSERT_EQ(EH_StackFreeString(t), 0);
  EXPECT_EQ(kveh_test_HandedOutCount(), 0);
}

}  // namespace
