// The number text of value assignment, and the template formatter's floating-point forms.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "format.h"
#include "number_text.h"

namespace {

// A refused number is recorded as a failure but does not stop the test, so the caller's own
// comparison still runs on whatever is left in s.
std::string Text(double x) {
  std::string s;
  EXPECT_TRUE(edm::NumberText(x, s));
  return s;
}

TEST(EdmNumberText, Vectors) {
  // The factor is at least 1 and the exponent a power of two: 10 is 1.25 * 8, 0.1 is 1.6 / 16.
  // Rounding comes after the exponent is chosen and does not change it, so DBL_MAX, just below 2 *
  // 2**1023, reads 2.00000000000000*2**1023 and not 1.0*2**1024. Both zeros lose their sign.
  const struct {
    double x;
    const char *text;
  } cases[] = {
      {10, "1.25000000000000*2**3"},
      {0.1, "1.60000000000000*2**-4"},
      {-0.75, "-1.50000000000000*2**-1"},
      {1.5, "1.50000000000000*2**0"},
      {0.0, "0.0"},
      {-0.0, "0.0"},
      {1e-310, "1.15052360631188*2**-1030"},
      // a tie in the 15th decimal rounds up on the exact binary value (printf gives ...812)
      {1 + std::ldexp(1.0, -15), "1.00003051757813*2**0"},
      {5e-324, "1.00000000000000*2**-1074"},
      {DBL_MAX, "2.00000000000000*2**1023"},
      {-DBL_MAX, "-2.00000000000000*2**1023"},
      {2 - std::ldexp(1.0, -52), "2.00000000000000*2**0"},
      {DBL_MIN, "1.00000000000000*2**-1022"},
      {3, "1.50000000000000*2**1"},
  };
  for (const auto &c : cases) EXPECT_EQ(Text(c.x), c.text) << c.x;
}

TEST(EdmNumberText, NoTextForInfinityOrNaN) {
  // Filled beforehand, so that the next check shows a refusal empties the string.
  std::string s = "x";
  EXPECT_FALSE(edm::NumberText(INFINITY, s));
  EXPECT_EQ(s, "");
  EXPECT_FALSE(edm::NumberText(std::nan(""), s));
}

TEST(EdmNumberText, ReadBackWithinHalfAUnitOfTheLastDecimal) {
  for (double x : {M_PI, -1e300, 123456.789, 1e-300, 7.0 / 3}) {
    const std::string s = Text(x);
    const size_t star = s.find("*2**");
    // The 4 skips the characters of "*2**", leaving the exponent.
    const double back = std::ldexp(std::stod(s.substr(0, star)), std::stoi(s.substr(star + 4)));
    // With 14 decimals and a factor of at least 1, half a unit is a relative error of at most
    // 5e-15; the rest is room for the arithmetic here.
    EXPECT_NEAR(back / x, 1.0, 5.1e-15) << s;
  }
}

TEST(EdmFormat, FloatingPointConversions) {
  char buf[64];
  EXPECT_GT(edm::FormatTemplate(buf, sizeof buf, "BOUND %s %.17g %d", {"A", -100.0, int32_t{1}}), 0);
  EXPECT_STREQ(buf, "BOUND A -100 1");
  EXPECT_GT(edm::FormatTemplate(buf, sizeof buf, "%.17g", {0.1}), 0);
  EXPECT_STREQ(buf, "0.10000000000000001");
  EXPECT_GT(edm::FormatTemplate(buf, sizeof buf, "%g", {2.5}), 0);
  EXPECT_STREQ(buf, "2.5");
  // a long where a double is expected, a precision on a string, a non-finite number
  EXPECT_EQ(edm::FormatTemplate(buf, sizeof buf, "%g", {int32_t{1}}), -1);
  EXPECT_EQ(edm::FormatTemplate(buf, sizeof buf, "%.3s", {"abc"}), -1);
  EXPECT_EQ(edm::FormatTemplate(buf, sizeof buf, "%g", {INFINITY}), -1);
  // The text and its terminator need 20 bytes; a buffer of 8 gives -1.
  EXPECT_EQ(edm::FormatTemplate(buf, 8, "%.17g", {0.1}), -1);
}

}  // namespace
