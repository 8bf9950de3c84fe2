// The code page comes from the settings the process starts with (KV_ACP=932 here), read
// at first use without any re-read.
#include <gtest/gtest.h>

#include "win/font.h"
#include "win/text.h"

TEST(KvwinTextEnvironment, ReadsCodePageAtFirstUse) {
  EXPECT_EQ(win::GetACP(), 932u);
  EXPECT_EQ(win::GetKBCodePage(), 437u);
  EXPECT_EQ(win::IsDBCSLeadByte(0x82), 1);
  char text[] = "\x82\x61z";
  win::CharUpperA(text);
  EXPECT_STREQ(text, "\x82\x61Z");
  win::LOGFONTA lf;
  ASSERT_EQ(win::GetObjectA(win::GetStockObject(win::SYSTEM_FONT), 60, &lf), 60);
  EXPECT_EQ(lf.lfCharSet, win::SHIFTJIS_CHARSET);
}
