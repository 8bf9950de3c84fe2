// Character counts of text lines follow the platform's ANSI code page; this program runs
// under a double-byte one (Shift JIS, set by its CMake target), where a lead byte and its
// trail byte are one character, as the element-name limits of names dimensions expect.
#include <gtest/gtest.h>

#include <cstdlib>

#include <kvbdm.h>
#include <kvbdm_test.h>
#include <win/text.h>

namespace {
// The code page is read on first use; set it before anything asks, for direct runs too.
const bool kShiftJis = setenv("KV_ACP", "932", 1) == 0;
}  // namespace

TEST(KvbdmCharCount, DoubleByteCharactersCountOnce) {
  ASSERT_TRUE(kShiftJis);
  if (win::GetACP() != 932u) GTEST_SKIP() << "the code page was read before KV_ACP was set";
  uint32_t task = DM_TaskCreate();
  ASSERT_NE(task, 0u);
  struct Case {
    const char *text;
    int32_t bytes, chars;
  } cases[] = {
      {"", 0, 0},
      {"ABC", 3, 3},
      {"\x93\xFA\x96\x7B", 4, 2},              // two double-byte characters
      {"A\x82\xA0" "B", 4, 3},                 // one between two single bytes
      {"\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0", 16, 8},  // 8: fits a names element
      {"\xB1\xB2", 2, 2},                      // half-width katakana: single bytes
  };
  for (const Case &c : cases) {
    HANDLE_REC_struct *line = BDM_TextLineCreate(c.text, 0, task, 0, 0, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(BDM_TextLineGetLength(line), c.bytes) << c.text;
    EXPECT_EQ(BDM_TextLineGetCharCount(line), c.chars) << c.text;
    BDM_ObjDestroy(line);
  }
  EXPECT_EQ(DM_TaskDestroy(task), 0);
  EXPECT_EQ(BDMTest_Validate(), nullptr);
}
