// Text services through the interface: classification and case mapping of code page 1252,
// double-byte walks that never touch a trail byte, comparison signs, bounded copies and
// the code-page conversions. Each test picks its code page and re-reads the settings.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "win/font.h"
#include "win/test_hooks.h"
#include "win/text.h"

namespace {

// Checks text calls whose results depend on one piece of shared state, the active code page. Use
// sets KV_ACP and then reloads, in that order, so that the calls after it see the new page.
// TearDown removes both variables and reloads again, which puts the next test back on the
// defaults, 1252 and 437. Functions that take a code page argument can be tested without touching
// the environment, and there 0 stands for the active page.
class KvwinText : public ::testing::Test {
 protected:
  void Use(const char *acp) {
    setenv("KV_ACP", acp, 1);
    win::TestReloadCodePages();
  }
  void TearDown() override {
    unsetenv("KV_ACP");
    unsetenv("KV_KBCP");
    win::TestReloadCodePages();
  }
};

TEST_F(KvwinText, CodePageSettings) {
  // A null acp stands for the variable being unset. Text that is no number, empty, zero or too
  // large for 32 bits falls back to 1252. 1250 is reported as the active page although
  // IsCodePageSupported denies it, so GetACP alone does not tell whether a page is supported.
  struct {
    const char *acp;
    uint32_t expected;
    bool supported;
  } cases[] = {{nullptr, 1252, true}, {"932", 932, true},  {"949", 949, true},  {"936", 936, true},
               {"950", 950, true},    {"874", 874, true},  {"1250", 1250, false}, {"65001", 65001, true}, {"junk", 1252, true},
               {"", 1252, true},      {"0", 1252, true},   {"99999999999", 1252, true}};
  for (auto &c : cases) {
    if (c.acp) Use(c.acp);
    else {
      unsetenv("KV_ACP");
      win::TestReloadCodePages();
    }
    EXPECT_EQ(win::GetACP(), c.expected) << (c.acp ? c.acp : "unset");
    EXPECT_EQ(win::IsCodePageSupported(win::GetACP()), c.supported);
  }
  // GetKBCodePage follows its own variable: with KV_KBCP unset it is 437, and the KV_ACP value
  // left by the loop does not change that.
  EXPECT_EQ(win::GetKBCodePage(), 437u);
  setenv("KV_KBCP", "932", 1);
  win::TestReloadCodePages();
  EXPECT_EQ(win::GetKBCodePage(), 932u);
}

TEST_F(KvwinText, LeadBytes) {
  // The rows sit on both sides of the range edges. For 932 the lead bytes are 0x81 to 0x9F and
  // 0xE0 to 0xFC, so 0xA0 and 0xDF in the gap must answer 0; for 936 they run from 0x81 to 0xFE.
  // Single-byte pages answer 0 even for 0x81 or 0x82.
  struct {
    uint32_t cp;
    uint8_t byte;
    int lead;
  } cases[] = {{932, 0x80, 0}, {932, 0x81, 1}, {932, 0x9F, 1}, {932, 0xA0, 0}, {932, 0xDF, 0},
               {932, 0xE0, 1}, {932, 0xFC, 1}, {932, 0xFD, 0}, {936, 0x80, 0}, {936, 0x81, 1},
               {936, 0xFE, 1}, {936, 0xFF, 0}, {949, 0xC9, 1}, {950, 0x81, 1}, {950, 0xA1, 1},
               {1252, 0x82, 0}, {874, 0xA1, 0}, {1250, 0x81, 0}, {932, 'a', 0}};
  for (auto &c : cases)
    EXPECT_EQ(win::IsDBCSLeadByteEx(c.cp, c.byte), c.lead) << c.cp << " " << int(c.byte);
  Use("950");
  EXPECT_EQ(win::IsDBCSLeadByte(0xA4), 1);
  // Code page 0 means the active page, here 950, so the answer must agree with the IsDBCSLeadByte
  // call before it.
  EXPECT_EQ(win::IsDBCSLeadByteEx(0, 0xA4), 1);
  EXPECT_EQ(win::IsDBCSLeadByte('A'), 0);
}

// Expected results for one byte. The flags are compared for equality, so the functions must return
// exactly 1 and not just some nonzero value.
struct ByteRow {
  uint8_t byte;
  int alpha, upper, lower;
  uint8_t toUpper, toLower;
};

// Relies on the default page, since it does not call Use. Several rows break a plain 0x20 offset
// between cases: 0xFF pairs with 0x9F, while 0xDF, 0xB5 and 0x83 are lower case without an upper
// form in the page. 0xD7 and 0xF7 are signs in the middle of the letters, and 0xAA is a letter
// with no case.
TEST_F(KvwinText, Classification1252) {
  const ByteRow rows[] = {
      {'A', 1, 1, 0, 'A', 'a'},   {'z', 1, 0, 1, 'Z', 'z'},   {'5', 0, 0, 0, '5', '5'},
      {0xE9, 1, 0, 1, 0xC9, 0xE9}, {0xC9, 1, 1, 0, 0xC9, 0xE9}, {0xFF, 1, 0, 1, 0x9F, 0xFF},
      {0x9F, 1, 1, 0, 0x9F, 0xFF}, {0x9A, 1, 0, 1, 0x8A, 0x9A}, {0x8C, 1, 1, 0, 0x8C, 0x9C},
      {0xDF, 1, 0, 1, 0xDF, 0xDF}, {0xB5, 1, 0, 1, 0xB5, 0xB5}, {0x83, 1, 0, 1, 0x83, 0x83},
      {0xAA, 1, 0, 0, 0xAA, 0xAA}, {0xD7, 0, 0, 0, 0xD7, 0xD7}, {0xF7, 0, 0, 0, 0xF7, 0xF7},
      {0x81, 0, 0, 0, 0x81, 0x81}, {0x80, 0, 0, 0, 0x80, 0x80}, {' ', 0, 0, 0, ' ', ' '},
  };
  for (const ByteRow &r : rows) {
    // Where char is signed, 0xE9 turns negative here, so the classifiers have to cope with
    // negative arguments. The two mapping calls get the unsigned byte instead.
    char c = char(r.byte);
    EXPECT_EQ(win::IsCharAlphaA(c), r.alpha) << int(r.byte);
    EXPECT_EQ(win::IsCharUpperA(c), r.upper) << int(r.byte);
    EXPECT_EQ(win::IsCharLowerA(c), r.lower) << int(r.byte);
    EXPECT_EQ(win::CharUpperCharA(r.byte), r.toUpper) << int(r.byte);
    EXPECT_EQ(win::CharLowerCharA(r.byte), r.toLower) << int(r.byte);
  }
  EXPECT_EQ(win::IsCharAlphaNumericA('7'), 1);
  EXPECT_EQ(win::IsCharAlphaNumericA('\xE9'), 1);
  EXPECT_EQ(win::IsCharAlphaNumericA('-'), 0);
  EXPECT_EQ(win::IsCharAlphaNumericA('\xB2'), 0);  // superscript two is no decimal digit
  // Values wider than one byte come back whole; 0x12345 must not be cut down to its low byte 0x45.
  EXPECT_EQ(win::CharUpperCharA(0x8260), 0x8260u);
  EXPECT_EQ(win::CharUpperCharA(0x12345), 0x12345u);
}

struct MapRow {
  const char *acp;
  std::string in, upper, lower;
};

// In the row B1 E0 61, taking B1 for a lead byte would pair it with E0 and leave 61 to be mapped
// to A. Double-byte letters change in the trail byte by an amount that depends on the page: 8281
// becomes 8260 in 932, but A2E9 becomes A2CF in 950. Under 1250 just the ASCII letters change.
TEST_F(KvwinText, CaseMappingNeverTouchesTrailBytes) {
  // A hex escape swallows every hex digit that follows it, so a letter from a to f after an escape
  // has to start a new literal.
  const MapRow rows[] = {
      {"1252", "Gr\xFC\xDF" "e \xFF", "GR\xDC\xDF" "E \x9F", "gr\xfc\xdf" "e \xff"},
      // Shift-JIS: the trail bytes 0x61 'a' and 0x41 'A' stay; full-width a becomes A.
      {"932", "\x83\x61" "a", "\x83\x61" "A", "\x83\x61" "a"},
      {"932", "\x82\x61" "a", "\x82\x61" "A", "\x82\x82" "a"},  // full-width B
      {"932", "\x82\x81x\x82\x60", "\x82\x60X\x82\x60", "\x82\x81x\x82\x81"},
      {"932", "\xB1\xE0\x61", "\xB1\xE0\x61", "\xB1\xE0\x61"},  // katakana byte, then a pair
      {"949", "\xA3\xE1\x81\x61z", "\xA3\xC1\x81\x61Z", "\xA3\xE1\x81\x61z"},
      {"936", "\xA3\xE1\x81\x61z", "\xA3\xC1\x81\x61Z", "\xA3\xE1\x81\x61z"},
      {"950", "\xA2\xE9\x81\x61q", "\xA2\xCF\x81\x61Q", "\xA2\xE9\x81\x61q"},
      {"874", "Th\xA1", "TH\xA1", "th\xA1"},
      {"1250", "ab\xE9", "AB\xE9", "ab\xE9"},
  };
  for (const MapRow &r : rows) {
    Use(r.acp);
    // The mapping writes into the string it is given, so each call starts from a fresh copy of the
    // input.
    std::string s = r.in;
    EXPECT_EQ(win::CharUpperA(s.data()), s.data());
    EXPECT_EQ(s, r.upper) << r.acp;
    s = r.in;
    win::CharLowerA(s.data());
    EXPECT_EQ(s, r.lower) << r.acp;
    s = r.in;
    // The buffer form returns the bytes it processed, not the characters, so a double-byte pair
    // counts as two.
    EXPECT_EQ(win::CharUpperBuffA(s.data(), uint32_t(s.size())), s.size());
    EXPECT_EQ(s, r.upper) << r.acp;
    s = r.in;
    EXPECT_EQ(win::CharLowerBuffA(s.data(), uint32_t(s.size())), s.size());
    EXPECT_EQ(s, r.lower) << r.acp;
  }
  Use("932");
  // A lead byte in the last position of a buffer, or before the terminator, stays alone.
  std::string s = "a\x82";
  win::CharUpperBuffA(s.data(), 2);
  EXPECT_EQ(s, "A\x82");
  char lone[] = "\x82";
  win::CharUpperA(lone);
  EXPECT_STREQ(lone, "\x82");
  // The explicit length keeps the zero byte and the b in the string. CharUpperBuffA goes by its
  // count and maps the b behind the zero.
  std::string withNul("\x82\0b", 3);
  win::CharUpperBuffA(withNul.data(), 3);
  EXPECT_EQ(withNul, std::string("\x82\0B", 3));
  EXPECT_EQ(win::CharUpperA(nullptr), nullptr);
  EXPECT_EQ(win::CharUpperBuffA(nullptr, 5), 0u);
  EXPECT_EQ(win::CharUpperCharA(0x82), 0x82u);  // a lead byte alone
  EXPECT_EQ(win::CharUpperCharA('q'), unsigned('Q'));
}

TEST_F(KvwinText, Walking) {
  Use("932");
  // The offsets are a at 0, the pair 82 61 at 1 and 2, b at 3, a lone lead byte at 4 and the
  // terminator at 5.
  const char text[] = "a\x82\x61" "b\x82";
  const char *p = text;
  p = win::CharNextA(p);
  EXPECT_EQ(p, text + 1);
  p = win::CharNextA(p);
  EXPECT_EQ(p, text + 3);
  p = win::CharNextA(p);
  EXPECT_EQ(p, text + 4);
  p = win::CharNextA(p);
  EXPECT_EQ(p, text + 5);  // the lone lead byte is one byte
  // At the terminator the pointer stays put, so one step too many does not leave the string.
  EXPECT_EQ(win::CharNextA(p), p);
  EXPECT_EQ(win::CharNextA(nullptr), nullptr);
  EXPECT_EQ(win::CharPrevA(text, text + 5), text + 4);
  EXPECT_EQ(win::CharPrevA(text, text + 4), text + 3);
  // The byte before text + 3 is 61, which on its own could be a plain a. Walking from the start
  // settles it, because 82 at offset 1 claims 61 as its trail; this is why CharPrevA needs the
  // start of the text.
  EXPECT_EQ(win::CharPrevA(text, text + 3), text + 1);  // not the trail byte 0x61
  EXPECT_EQ(win::CharPrevA(text, text + 1), text);
  EXPECT_EQ(win::CharPrevA(text, text), text);
  EXPECT_EQ(win::CharPrevA(nullptr, text), nullptr);
}

TEST_F(KvwinText, CompareSigns) {
  // Results are exact signs. lstrcmpA does not compare byte values: abc sorts before ABC although
  // 0x61 is greater than 0x41. Case decides when the letters are otherwise equal, so abd against
  // ABC gives 1 because of the third letter.
  struct {
    const char *acp, *a, *b;
    int cmp, cmpi;
  } cases[] = {
      {"1252", "abc", "abc", 0, 0},       {"1252", "abc", "ABC", -1, 0},
      {"1252", "ABC", "abc", 1, 0},       {"1252", "abc", "abd", -1, -1},
      {"1252", "abd", "ABC", 1, 1},       {"1252", "ab", "abc", -1, -1},
      {"1252", "", "", 0, 0},             {"1252", "", "a", -1, -1},
      {"1252", "\xE9t\xE9", "\xC9T\xC9", -1, 0},
      {"1252", "Name", "name", 1, 0},
      {"932", "\x82\x81", "\x82\x60", -1, 0},     // full-width a and A
      {"932", "\x82\x61", "\x82\x41", 1, 1},      // trail bytes are not folded
      {"932", "a\x82\x60", "A\x82\x60", -1, 0},
  };
  for (auto &c : cases) {
    Use(c.acp);
    EXPECT_EQ(win::lstrcmpA(c.a, c.b), c.cmp) << c.acp << " " << c.a << " " << c.b;
    EXPECT_EQ(win::lstrcmpiA(c.a, c.b), c.cmpi) << c.acp << " " << c.a << " " << c.b;
    // Swapping the arguments must flip the sign, as sorting needs.
    EXPECT_EQ(win::lstrcmpA(c.b, c.a), -c.cmp);
    EXPECT_EQ(win::lstrcmpiA(c.b, c.a), -c.cmpi);
  }
  // Null equals null and sorts below the empty string.
  EXPECT_EQ(win::lstrcmpA(nullptr, nullptr), 0);
  EXPECT_EQ(win::lstrcmpA(nullptr, ""), -1);
  EXPECT_EQ(win::lstrcmpiA("", nullptr), 1);
}

TEST_F(KvwinText, BoundedCopy) {
  Use("932");
  char buf[8];
  // The size n includes the terminator, so hello with 3 keeps two characters. For the text with a
  // pair at offsets 1 and 2, n of 3 has room for half the pair, so the copy ends after a; n of 4
  // takes the pair whole. A null source acts as an empty one.
  struct {
    const char *src;
    int n;
    const char *out;
  } cases[] = {{"hello", 8, "hello"}, {"hello", 3, "he"}, {"a\x82\x61" "b", 3, "a"},
               {"a\x82\x61" "b", 4, "a\x82\x61"}, {"", 8, ""}, {nullptr, 8, ""}};
  for (auto &c : cases) {
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(win::lstrcpynA(buf, c.src, c.n), buf);
    EXPECT_STREQ(buf, c.out);
  }
  std::memset(buf, '#', sizeof buf);
  // A size of 0 has no room even for a terminator, so the call returns null and the fill must
  // survive.
  EXPECT_EQ(win::lstrcpynA(buf, "x", 0), nullptr);
  EXPECT_EQ(buf[0], '#');
  EXPECT_EQ(win::lstrcpynA(nullptr, "x", 4), nullptr);
  EXPECT_EQ(win::lstrlenA(nullptr), 0);
  EXPECT_EQ(win::lstrlenA("abc"), 3);
}

TEST_F(KvwinText, Conversions) {
  // Every byte of 1252 survives narrow -> wide -> narrow.
  std::string all;
  // Byte b lands at index b - 1, hence the subtractions below. 0x81 has no character in 1252 and
  // maps to U+0081, which lets it survive the way back.
  for (int b = 1; b < 256; ++b) all.push_back(char(b));
  char16_t wide[300];
  ASSERT_EQ(win::MultiByteToWideChar(1252, all.data(), int(all.size()), wide, 300), 255);
  EXPECT_EQ(wide[0x80 - 1], u'\u20AC');
  EXPECT_EQ(wide[0x81 - 1], u'\u0081');
  EXPECT_EQ(wide[0x9F - 1], u'\u0178');
  char back[300];
  ASSERT_EQ(win::WideCharToMultiByte(1252, wide, 255, back, 300), 255);
  EXPECT_EQ(std::string(back, 255), all);

  // Each row is converted in both directions, so the narrow form must also be the one the reverse
  // mapping picks, such as the single byte 0x80 for U+20AC in 936.
  struct {
    uint32_t cp;
    std::string narrow;
    std::u16string wide;
  } rows[] = {
      {932, "a\x82\xA0\x93\xFA", u"a\u3042\u65E5"},
      {932, "\xB1", u"\uFF71"},
      {936, "\xC4\xE3\x80", u"\u4F60\u20AC"},
      {949, "\xC7\xD1", u"\uD55C"},
      {950, "\xA4\xA4", u"\u4E2D"},
      {874, "\xA1", u"\u0E01"},
  };
  for (auto &r : rows) {
    char16_t out[16];
    int n = win::MultiByteToWideChar(r.cp, r.narrow.data(), int(r.narrow.size()), out, 16);
    EXPECT_EQ(std::u16string(out, size_t(n)), r.wide) << r.cp;
    char nb[16];
    int m = win::WideCharToMultiByte(r.cp, r.wide.data(), int(r.wide.size()), nb, 16);
    EXPECT_EQ(std::string(nb, size_t(m)), r.narrow) << r.cp;
  }
  // Counting, terminators, too-small buffers, bytes without a mapping.
  EXPECT_EQ(win::MultiByteToWideChar(932, "a\x82\xA0", -1, nullptr, 0), 3);
  char16_t small[2] = {u'#', u'#'};
  EXPECT_EQ(win::MultiByteToWideChar(932, "abc", 3, small, 2), 0);
  EXPECT_EQ(small[0], u'#');
  char16_t one[4];
  // A lead byte without its trail is no failure; it yields one replacement character.
  EXPECT_EQ(win::MultiByteToWideChar(932, "\x82", 1, one, 4), 1);
  EXPECT_EQ(one[0], u'\uFFFD');
  EXPECT_EQ(win::MultiByteToWideChar(932, nullptr, 3, one, 4), 0);
  EXPECT_EQ(win::MultiByteToWideChar(932, "a", 0, one, 4), 0);
  char narrow[4];
  EXPECT_EQ(win::WideCharToMultiByte(1252, u"\u4E2D", 1, narrow, 4), 1);
  EXPECT_EQ(narrow[0], '?');
  EXPECT_EQ(win::WideCharToMultiByte(1252, u"\U0001F600", 2, narrow, 4), 1);  // one character
  EXPECT_EQ(win::WideCharToMultiByte(932, u"\u3042", 1, narrow, 1), 0);  // needs 2
  // Two bytes for the character and one for the terminator, which the string comparison below
  // depends on.
  EXPECT_EQ(win::WideCharToMultiByte(932, u"\u3042", -1, narrow, 4), 3);
  EXPECT_STREQ(narrow, "\x82\xA0");
}

TEST_F(KvwinText, Utf8KeepsSequencesWhole) {
  Use("65001");
  // UTF-8 leads are not double-byte leads, so walking and copying cannot use this function to keep
  // a sequence together.
  EXPECT_EQ(win::IsDBCSLeadByte(0xC3), 0);
  std::string s = "caf\xC3\xA9 \xE2\x82\xAC x";
  win::CharUpperA(s.data());
  EXPECT_EQ(s, "CAF\xC3\xA9 \xE2\x82\xAC X");  // bytes >= 0x80 untouched
  win::CharLowerA(s.data());
  EXPECT_EQ(s, "caf\xC3\xA9 \xE2\x82\xAC x");
  // The offsets are a at 0, a three-byte sequence at 1, a four-byte one at 4, the invalid byte at
  // 8 and the terminator at 9.
  const char *text = "a\xE2\x82\xAC\xF0\x9F\x98\x80\xFF";
  EXPECT_EQ(win::CharNextA(text + 1), text + 4);
  EXPECT_EQ(win::CharNextA(text + 4), text + 8);
  EXPECT_EQ(win::CharNextA(text + 8), text + 9);  // an invalid byte is one character
  EXPECT_EQ(win::CharPrevA(text, text + 8), text + 4);
  char buf[8];
  // Size 4 leaves three bytes for text, a and two thirds of the next sequence, so that sequence is
  // dropped; size 5 fits it.
  win::lstrcpynA(buf, text, 4);
  EXPECT_STREQ(buf, "a");
  win::lstrcpynA(buf, text, 5);
  EXPECT_STREQ(buf, "a\xE2\x82\xAC");
  EXPECT_EQ(win::lstrcmpiA("\xC3\xA9" "A", "\xC3\xA9" "a"), 0);
  // Outside ASCII there is no case order here: A9 is greater than 89, so the result is 1, where
  // 1252 gives -1 for the same two letters.
  EXPECT_EQ(win::lstrcmpA("\xC3\xA9", "\xC3\x89"), 1);
  char16_t wide[8];
  // Nine bytes become five units: one for a, one for the euro sign, two surrogates and one
  // replacement character.
  ASSERT_EQ(win::MultiByteToWideChar(0, text, 9, wide, 8), 5);
  EXPECT_EQ(std::u16string(wide, 5), u"a\u20AC\U0001F600\uFFFD");
  char back[16];
  // Leaving out the replacement character, the four units need 1 + 3 + 4 = 8 bytes.
  ASSERT_EQ(win::WideCharToMultiByte(0, wide, 4, back, 16), 8);
  EXPECT_EQ(std::string(back, 8), std::string(text, 8));
  EXPECT_EQ(win::WideCharToMultiByte(0, u"\xD800x", 2, back, 16), 4);  // lone surrogate
  EXPECT_EQ(std::string(back, 4), "\xEF\xBF\xBDx");
  // ED A0 80 would decode to the surrogate U+D800, so it is rejected and its three bytes give one
  // unit each.
  EXPECT_EQ(win::MultiByteToWideChar(0, "\xED\xA0\x80", 3, wide, 8), 3);  // no surrogates in UTF-8
}

TEST_F(KvwinText, StockFonts) {
  win::LOGFONTA lf;
  struct {
    const char *acp;
    uint8_t charset;
  } cases[] = {{"1252", 0}, {"932", 128}, {"949", 129}, {"936", 134}, {"950", 136}, {"874", 222}};
  for (auto &c : cases) {
    Use(c.acp);
    // The fill is nonzero so that a field the call leaves unwritten, such as lfItalic, fails its
    // check.
    std::memset(&lf, 0x55, sizeof lf);
    ASSERT_EQ(win::GetObjectA(win::GetStockObject(win::SYSTEM_FONT), 60, &lf), 60);
    EXPECT_STREQ(lf.lfFaceName, "System");
    EXPECT_EQ(lf.lfCharSet, c.charset) << c.acp;
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfHeight, 16);
    EXPECT_EQ(lf.lfPitchAndFamily, 0x22);
    EXPECT_EQ(lf.lfItalic, 0);
  }
  // The page is still 874 from the last loop round, yet lfCharSet is 0: this font does not follow
  // the active page as SYSTEM_FONT does.
  ASSERT_EQ(win::GetObjectA(win::GetStockObject(win::ANSI_VAR_FONT), 60, &lf), 60);
  EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");
  EXPECT_EQ(lf.lfWeight, 400);
  EXPECT_EQ(lf.lfCharSet, 0);
  // Without a buffer the call returns the size needed; with a short one it returns the short
  // count.
  EXPECT_EQ(win::GetObjectA(win::GetStockObject(win::ANSI_VAR_FONT), 0, nullptr), 60);
  char part[8];
  EXPECT_EQ(win::GetObjectA(win::GetStockObject(win::ANSI_VAR_FONT), 8, part), 8);
  EXPECT_EQ(win::GetStockObject(99), nullptr);
  EXPECT_EQ(win::GetObjectA(nullptr, 60, &lf), 0);
  int notFont = 0;
  // A pointer that is no font object must be turned down, not read as one.
  EXPECT_EQ(win::GetObjectA(reinterpret_cast<win::HGDIOBJ>(&notFont), 60, &lf), 0);
}

}  // namespace
