// Automation strings: layout (length prefix, terminator), narrow conversion through the
// ANSI code page, null and empty strings, bad pointers, exhaustion and the live count.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "win/autostring.h"
#include "win/test_hooks.h"

namespace {

// Every test has to free the strings it makes: the teardown compares the live count with the one
// taken at the start and then has the remaining bookkeeping validated.
class KvwinAutoString : public ::testing::Test {
 protected:
  void SetUp() override { live_ = win::TestLiveAutoStrings(); }
  void TearDown() override {
    EXPECT_EQ(win::TestLiveAutoStrings(), live_) << "strings leaked";
    const char *broken = win::TestValidateAutoStrings();
    EXPECT_EQ(broken, nullptr) << broken;
    // The variable has to be removed before the reload, which is what puts the change into effect.
    // Otherwise a test that set it would pass its code page on to the next one.
    unsetenv("KV_ACP");
    win::TestReloadCodePages();
  }
  size_t live_ = 0;
};

TEST_F(KvwinAutoString, LayoutAndLength) {
  win::BSTR s = win::SysAllocString(u"Hello");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(win::SysStringLen(s), 5u);
  EXPECT_EQ(win::SysStringByteLen(s), 10u);
  uint32_t prefix;
  // The four bytes before the text hold its length in bytes without the terminator: 5 units of 2
  // bytes make 10. memcpy reads them without aliasing the characters as another type.
  std::memcpy(&prefix, reinterpret_cast<char *>(s) - 4, 4);
  EXPECT_EQ(prefix, 10u);
  EXPECT_EQ(s[5], 0);
  EXPECT_EQ(std::u16string(s), u"Hello");
  win::SysFreeString(s);

  // The explicit length carries the embedded zero along; a scan for a terminator would have
  // stopped after one unit.
  win::BSTR z = win::SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(win::SysStringLen(z), 3u);
  EXPECT_EQ(z[1], 0);
  win::SysFreeString(z);
  win::BSTR zeros = win::SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(win::SysStringLen(zeros), 4u);
  EXPECT_EQ(zeros[0], 0);
  win::SysFreeString(zeros);
}

TEST_F(KvwinAutoString, NullEmptyAndBadPointers) {
  EXPECT_EQ(win::SysAllocString(nullptr), nullptr);
  EXPECT_EQ(win::SysAllocStringA(nullptr), nullptr);
  win::BSTR empty = win::SysAllocStringA("");
  ASSERT_NE(empty, nullptr);  // empty is not null
  EXPECT_EQ(win::SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], 0);
  win::SysFreeString(empty);
  EXPECT_EQ(win::SysStringLen(nullptr), 0u);
  win::SysFreeString(nullptr);
  char16_t notOurs[8] = u"abc";
  // Starting two units in keeps the four bytes before the pointer, where a length prefix would be,
  // inside the array.
  EXPECT_EQ(win::SysStringLen(notOurs + 2), 0u);
  win::SysFreeString(notOurs + 2);  // ignored
  win::BSTR s = win::SysAllocString(u"x");
  win::SysFreeString(s);
  win::SysFreeString(s);  // a second free is ignored
  EXPECT_EQ(win::SysStringLen(s), 0u);
  // The length in bytes would be 0x1FFFFFFE0, which does not fit in the 32-bit prefix.
  EXPECT_EQ(win::SysAllocStringLen(nullptr, 0xFFFFFFF0u), nullptr);
}

TEST_F(KvwinAutoString, NarrowRoundTrip1252) {
  std::string all;
  // Starts at 1 because a zero byte would end the narrow string. Byte b therefore ends up at index
  // b - 1, as the lookups below assume.
  for (int b = 1; b < 256; ++b) all.push_back(char(b));
  win::BSTR s = win::SysAllocStringA(all.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(win::SysStringLen(s), 255u);
  EXPECT_EQ(s[0xE9 - 1], u'\u00E9');
  EXPECT_EQ(s[0x80 - 1], u'\u20AC');
  EXPECT_EQ(win::SysStringToStringA(s), all);
  char buf[300];
  EXPECT_EQ(win::SysStringToA(s, buf, sizeof buf), 255u);
  EXPECT_EQ(std::string(buf), all);
  EXPECT_EQ(win::SysStringToA(s, buf, 4), 3u);
  EXPECT_STREQ(buf, "\x01\x02\x03");
  win::SysFreeString(s);

  win::BSTR withZero = win::SysAllocStringLenA("a\0b", 3);
  EXPECT_EQ(win::SysStringLen(withZero), 3u);
  EXPECT_EQ(win::SysStringToStringA(withZero), std::string("a\0b", 3));
  win::SysFreeString(withZero);
  EXPECT_EQ(win::SysStringToStringA(nullptr), "");
  EXPECT_EQ(win::SysStringToA(nullptr, buf, 8), 0u);
  EXPECT_STREQ(buf, "");
  buf[0] = 'k';
  // With a size of 0 not even a terminator may be written, so the marker has to survive.
  EXPECT_EQ(win::SysStringToA(nullptr, buf, 0), 0u);
  EXPECT_EQ(buf[0], 'k');
}

TEST_F(KvwinAutoString, DoubleByteCodePage) {
  setenv("KV_ACP", "932", 1);
  win::TestReloadCodePages();
  win::BSTR s = win::SysAllocStringA("a\x82\xA0\x93\xFA");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::u16string(s, win::SysStringLen(s)), u"a\u3042\u65E5");
  char buf[8];
  // Five bytes leave room for four before the terminator. The letter and the first pair take
  // three; the next character needs two more, so it is left out whole instead of being split.
  EXPECT_EQ(win::SysStringToA(s, buf, 5), 3u);  // the cut keeps whole characters
  EXPECT_STREQ(buf, "a\x82\xA0");
  win::SysFreeString(s);
}

TEST_F(KvwinAutoString, ExhaustionGivesNull) {
  win::TestFailAllocation(1);
  EXPECT_EQ(win::SysAllocString(u"x"), nullptr);
  win::TestFailAllocation(1);
  EXPECT_EQ(win::SysAllocStringA("x"), nullptr);
  // Disarms the countdown, so the allocation below succeeds again.
  win::TestFailAllocation(0);
  win::BSTR s = win::SysAllocString(u"x");
  EXPECT_NE(s, nullptr);
  win::SysFreeString(s);
}

}  // namespace
