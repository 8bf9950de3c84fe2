// The argument-mapping form through its two exports: positions shown with another
// argument, out-of-range numbers written as text, string-id arguments, "*" widths taken from
// neighbouring arguments, and every failure with its output.
#include <gtest/gtest.h>
#include <kvintnat.h>

#include <cstring>
#include <string>

#include "alloc.h"

namespace {

const win::StringEntry kStrings[] = {
    {10, "%V2 %V1"},
    {11, "%d owns %s"},
    {12, "Ann"},
    {13, "%V1"},
};

win::HMODULE Module() {
  static win::HMODULE module = win::RegisterModule("INTLMAP.DLL", kStrings, std::size(kStrings),
                                                   reinterpret_cast<const void *>(&Module));
  return module;
}

struct Case {
  const char *format;
  const char *order;
  std::string expected;
};

TEST(IntlStrMapped, PositionsShowTheirArguments) {
  const Case cases[] = {
      {"%d owns %s", "%V2 %V1", "Ann owns 3"},
      {"%d owns %s", "%V1 %V2", "3 owns Ann"},
      {"%d owns %s", "%V1 %V3", "3 owns s"},     // 3 is beyond c = 2: the text without "%"
      {"%d owns %5s", "%V1 %V0", "3 owns 5s"},  // 0 is out of range too
      {"%d owns %s", "%V2", "d owns s"},  // c = 1; then no marker is left
      {"%d owns %s", "%V1 % %V99999999999", "3 owns s"},
      {"%5d|%-5s|", "%V2 %V1", "  Ann|3    |"},  // the position's width, the argument's own conversion
      {"%ld owns %s", "%V2 %V1", "Ann owns 3"},
      {"%d, %s and %%", "%V2 %V1", "Ann, 3 and %"},
      {"no conversions", "%V1", "no conversions"},
      {"trailing %", "%V1", "trailing "},
  };
  for (const Case &c : cases) {
    char out[512];
    const int32_t r = StrGetFmtStrEx(Module(), c.order, c.format, out, sizeof out, 3, "Ann");
    EXPECT_EQ(std::string(out), c.expected) << c.format << " / " << c.order;
    EXPECT_EQ(r, int32_t(c.expected.size())) << c.format << " / " << c.order;
    EXPECT_EQ(StrGetLenEx(Module(), c.order, c.format, 3, "Ann"), r) << c.format;
  }
}

TEST(IntlStrMapped, PercentRunsAndWidths) {
  char out[128];
  // "% s" is a conversion that reads an argument (translators must write "%%"); its
  // position text " " is written as the engine writes "% s".
  EXPECT_EQ(StrGetFmtStrEx(Module(), "%V1", "100% sure", out, sizeof out, "x"), 8);
  EXPECT_STREQ(out, "100 sure");
  EXPECT_EQ(StrGetFmtStrEx(Module(), "%V1 %V2", "%d%% done by %s", out, sizeof out, 50, "Ann"), 15);
  EXPECT_STREQ(out, "50% done by Ann");
  EXPECT_EQ(StrGetFmtStrEx(Module(), "%V1", "%-6d|", out, sizeof out, 42), 7);
  EXPECT_STREQ(out, "42    |");
  // "*" takes the argument before n as the width; both "*" take n-2 and n-1.
  EXPECT_GT(StrGetFmtStrEx(Module(), "%V1 %V2", "%d|%*s|", out, sizeof out, 6, "ab"), 0);
  EXPECT_STREQ(out, "6|    ab|");
  EXPECT_GT(StrGetFmtStrEx(Module(), "%V1 %V2 %V3", "%d%d|%*.*s|", out, sizeof out, 5, 2, "abcdef"), 0);
  EXPECT_STREQ(out, "52|   ab|");
  // A "*" with nothing before it gives no width; from a string argument it gives 0.
  EXPECT_GT(StrGetFmtStrEx(Module(), "%V1", "%*d|", out, sizeof out, 7), 0);
  EXPECT_STREQ(out, "7|");
  EXPECT_GT(StrGetFmtStrEx(Module(), "%V1 %V2 %V3", "%s%*.*d|", out, sizeof out, "x", 9), 0);
  EXPECT_STREQ(out, "x9|");
  EXPECT_GT(StrGetFmtStrEx(Module(), "%V1 %V2", "%f %.1f", out, sizeof out, 1.25, 2.5), 0);
  EXPECT_STREQ(out, "1.250000 2.5");
}

TEST(IntlStrMapped, StringsById) {
  char out[128];
  EXPECT_EQ(StrGetFmtStrEx(Module(), INT_STRID(10), INT_STRID(11), out, sizeof out, 3, "Ann"), 10);
  EXPECT_STREQ(out, "Ann owns 3");
  EXPECT_EQ(StrGetLenEx(Module(), INT_STRID(10), INT_STRID(11), 3, "Ann"), 10);
  // A small buffer cuts only the output; the length is the whole text's.
  EXPECT_EQ(StrGetFmtStrEx(Module(), INT_STRID(10), INT_STRID(11), out, 4, 3, "Ann"), 10);
  EXPECT_STREQ(out, "Ann");
  // An "s" argument below 0x10000 is a string of the module.
  EXPECT_EQ(StrGetFmtStrEx(Module(), "%V2 %V1", "%d owns %s", out, sizeof out, 3, INT_STRID(12)), 10);
  EXPECT_STREQ(out, "Ann owns 3");
  std::strcpy(out, "untouched");
  EXPECT_EQ(StrGetFmtStrEx(Module(), "%V2 %V1", "%d owns %s", out, sizeof out, 3, INT_STRID(99)), 0);
  EXPECT_STREQ(out, "");
  // Only the first c records are loaded: an id beyond them is never read.
  EXPECT_EQ(StrGetFmtStrEx(Module(), "%V1", "%d %s", out, sizeof out, 3, INT_STRID(99)), 3);
  EXPECT_STREQ(out, "3 s");
}

TEST(IntlStrMapped, Failures) {
  char out[64];
  std::strcpy(out, "untouched");
  EXPECT_EQ(StrGetFmtStrEx(Module(), "%1 %2", "%d owns %s", out, sizeof out, 3, "Ann"), 0);
  EXPECT_STREQ(out, "");  // no "V"
  std::string many(257, '%');
  many += "V1";
  std::strcpy(out, "untouched");
  EXPECT_EQ(StrGetFmtStrEx(Module(), many.c_str(), "%d", out, sizeof out, 3), 0);
  EXPECT_STREQ(out, "");  // more than 256 "%"
  std::strcpy(out, "untouched");
  EXPECT_EQ(StrGetFmtStrEx(Module(), INT_STRID(98), "%d", out, sizeof out, 3), 0);
  EXPECT_STREQ(out, "untouched");  // the order string did not load
  EXPECT_EQ(StrGetFmtStrEx(Module(), "%V1", INT_STRID(98), out, sizeof out, 3), 0);
  EXPECT_STREQ(out, "untouched");
  EXPECT_EQ(StrGetFmtStrEx(Module(), nullptr, "%d", out, sizeof out, 3), 0);
  EXPECT_STREQ(out, "untouched");
  EXPECT_EQ(StrGetLenEx(Module(), "%V1", INT_STRID(98), 3), 0);
  // Size 0 and a null buffer write nothing.
  EXPECT_EQ(StrGetFmtStrEx(Module(), "%V1", "%d", out, 0, 12345), 5);
  EXPECT_STREQ(out, "untouched");
  EXPECT_EQ(StrGetFmtStrEx(Module(), "%V1", "%d", nullptr, 10, 12345), 5);
  // No memory for the string-id pool.
  kvintnat::testing::FailAllocation(1);
  EXPECT_EQ(StrGetFmtStrEx(Module(), "%V2 %V1", "%d owns %s", out, sizeof out, 3, INT_STRID(12)), 0);
  kvintnat::testing::FailAllocation(0);
  EXPECT_STREQ(out, "");
}

// Fails the 1st, 2nd, ... allocation of a call in turn until it succeeds: every failure
// gives 0 and either "" (formatting failed) or the untouched output (a string did not load).
TEST(IntlStrMapped, EveryAllocationFailureIsClean) {
  for (long n = 1;; ++n) {
    char out[64];
    std::strcpy(out, "untouched");
    kvintnat::testing::FailAllocation(n);
    const int32_t r = StrGetFmtStrEx(Module(), INT_STRID(10), INT_STRID(11), out, sizeof out, 3,
                                     INT_STRID(12));
    kvintnat::testing::FailAllocation(0);
    if (r != 0) {
      EXPECT_EQ(r, 10);
      EXPECT_STREQ(out, "Ann owns 3");
      EXPECT_GE(n, 4);  // two string copies, the pool and its block
      break;
    }
    EXPECT_TRUE(std::string(out) == "" || std::string(out) == "untouched") << n;
    ASSERT_LT(n, 20);
  }
}

#define SEVENS_4 7, 7, 7, 7
#define SEVENS_16 SEVENS_4, SEVENS_4, SEVENS_4, SEVENS_4
#define SEVENS_64 SEVENS_16, SEVENS_16, SEVENS_16, SEVENS_16
#define SEVENS_256 SEVENS_64, SEVENS_64, SEVENS_64, SEVENS_64

TEST(IntlStrMapped, ConversionsPastThe256thAreText) {
  std::string format, order = "%%%%";  // c = 4
  for (int i = 0; i < 258; ++i) format += "%d";
  for (int i = 0; i < 258; ++i) order += "V1";
  char out[512];
  const int32_t r = StrGetFmtStrEx(Module(), order.c_str(), format.c_str(), out, sizeof out,
                                   SEVENS_256);
  // Every position shows argument 1; only 256 arguments are read.
  EXPECT_EQ(r, 258);
  EXPECT_EQ(std::string(out), std::string(258, '7'));
}

}  // namespace
