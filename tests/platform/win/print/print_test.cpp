// Bounded formatted printing: a table of conversions against the expected text, the cut
// at every buffer size (never a byte past it), and the va_list form.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

#include "win/print.h"

namespace {

// Holds the formatted text beside the expected one; the Fmt calls run while the table is being
// built.
struct Row {
  std::string got, want;
};

// Builds the string from the returned count, so a wrong count shows up as wrong text. A negative
// result becomes "<fail>" because converting it to size_t would give a huge length.
std::string Fmt(const char *fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  int n = win::wvnsprintfA(buf, sizeof buf, fmt, args);
  va_end(args);
  return n < 0 ? "<fail>" : std::string(buf, size_t(n));
}

TEST(KvwinPrint, Conversions) {
  int x = 0;
  // The l size takes 32-bit values here, hence the int32_t and uint32_t arguments. %hd keeps the
  // low 16 bits, so 0x18000 becomes 0x8000, or -32768, and %c keeps the low byte, so 0x163 prints
  // "c". A negative * width aligns left, a negative * precision counts as none, and an unknown
  // conversion such as %q prints its letter.
  const Row rows[] = {
      {Fmt("%s,%d,%d,%d,%d,%d", "Arial", 0, 0, 0, 0, 34), "Arial,0,0,0,0,34"},
      {Fmt("Error #%u in %s: %s (%04x): %s", 42u, "KVEH", "Warning", 0x0201u, "Disk full"),
       "Error #42 in KVEH: Warning (0201): Disk full"},
      {Fmt("Saving %s returned a 0x%lx.", "full", uint32_t(0x1c)), "Saving full returned a 0x1c."},
      {Fmt("%d %d %d", 0, -1, INT32_MIN), "0 -1 -2147483648"},
      {Fmt("%u %u", 0xFFFFFFFFu, 7u), "4294967295 7"},
      {Fmt("%ld %lu %lx %lX", int32_t(-5), uint32_t(5), uint32_t(0xBEEF), uint32_t(0xBEEF)), "-5 5 beef BEEF"},
      {Fmt("%x %X %#x %#X %#x", 255u, 255u, 255u, 255u, 0u), "ff FF 0xff 0XFF 0"},
      {Fmt("%04x|%4x|%-4x|%08X", 0x1Au, 0x1Au, 0x1Au, 0xABCDu), "001a|  1a|1a  |0000ABCD"},
      {Fmt("%5d|%-5d|%05d|%+d|% d", 42, 42, -42, 42, 42), "   42|42   |-0042|+42| 42"},
      {Fmt("%.3d|%6.3d|%-06d", 7, 7, 7), "007|   007|7     "},
      {Fmt("%c%c%c", 'a', 0x42, 0x163), "aBc"},
      {Fmt("%3c|%-3c|", 'z', 'z'), "  z|z  |"},
      {Fmt("%s|%.2s|%5s|%-5s|%.0s", "abc", "abc", "abc", "abc", "abc"), "abc|ab|  abc|abc  |"},
      {Fmt("%s", static_cast<const char *>(nullptr)), "(null)"},
      {Fmt("%*d|%-*d|%*d", 4, 1, 4, 2, -4, 3), "   1|2   |3   "},
      {Fmt("%.*s|%.*s", 2, "abcdef", -1, "abc"), "ab|abc"},
      {Fmt("%hd %hu %hx", 0x18000, 0x18000, 0x1FFFF), "-32768 32768 ffff"},
      {Fmt("%lld %llu %I64x", -5000000000LL, 18446744073709551615ULL, 0x123456789ULL),
       "-5000000000 18446744073709551615 123456789"},
      {Fmt("%i", -3), "-3"},
      {Fmt("100%% %q %y"), "100% q y"},
      {Fmt("trailing %"), "trailing "},
      {Fmt(""), ""},
      {Fmt("%p", static_cast<void *>(nullptr)), "0000000000000000"},
      {Fmt("%p", reinterpret_cast<void *>(uintptr_t(0xABC))), "0000000000000ABC"},
  };
  for (const Row &r : rows) EXPECT_EQ(r.got, r.want);
  (void)x;
}

TEST(KvwinPrint, CutAtEverySizeNeverPastTheBuffer) {
  const std::string full = "Error #42: Warning (0201): Disk full";
  // The full text has 36 characters, so size 37 is the first that holds it whole; the sizes on
  // either side cover both the cut and spare room.
  for (int size = 1; size <= int(full.size()) + 3; ++size) {
    char buf[64];
    std::memset(buf, '#', sizeof buf);
    int n = win::wnsprintfA(buf, size, "Error #%u: %s (%04x): %s", 42u, "Warning", 0x201u, "Disk full");
    // The result is the number of characters stored, unlike snprintf, which returns the length
    // needed.
    int want = std::min(size - 1, int(full.size()));
    EXPECT_EQ(n, want) << size;
    EXPECT_EQ(std::string(buf, size_t(n)), full.substr(0, size_t(want)));
    EXPECT_EQ(buf[n], '\0');
    // Everything from index size onward must still hold the fill.
    for (int i = size; i < 64; ++i) ASSERT_EQ(buf[i], '#') << "size " << size;
  }
  // The length function reports the uncut 36, whatever a buffer could hold.
  EXPECT_EQ(win::FormatLengthA("Error #%u: %s (%04x): %s", 42u, "Warning", 0x201u, "Disk full"),
            int(full.size()));
}

TEST(KvwinPrint, BadArguments) {
  char buf[8] = "keep";
  EXPECT_EQ(win::wnsprintfA(buf, 0, "%d", 1), -1);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(win::wnsprintfA(buf, -3, "%d", 1), -1);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(win::wnsprintfA(nullptr, 8, "%d", 1), -1);
  // The buffer is valid here and only the format is missing, so the call fails but leaves an empty
  // string.
  EXPECT_EQ(win::wnsprintfA(buf, 8, nullptr), -1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(win::FormatLengthA(nullptr), 0);
  // A huge width is bounded by the buffer, and its length is still counted.
  EXPECT_EQ(win::wnsprintfA(buf, 8, "%99999999999d", 1), 7);
  EXPECT_EQ(std::string(buf), std::string(7, ' '));
  EXPECT_EQ(win::FormatLengthA("%100d", 1), 100);
}

// Formats twice from one va_list. Had the first call used up the arguments, the second would read
// others and the results could differ.
int ViaList(char *buf, int size, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int a = win::wvnsprintfA(buf, size, fmt, args);
  int b = win::wvnsprintfA(buf, size, fmt, args);  // the caller's list is left as it was
  va_end(args);
  // -100 is neither a length nor the -1 of a failed call, so a mismatch cannot pass for a normal
  // result.
  return a == b ? a : -100;
}

TEST(KvwinPrint, VaListFormLeavesListUnchanged) {
  char buf[32];
  EXPECT_EQ(ViaList(buf, 32, "%s=%d", "k", 5), 3);
  EXPECT_STREQ(buf, "k=5");
}

}  // namespace
