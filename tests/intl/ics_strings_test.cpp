// String functions over every character-set row: spans, searches, bounded copies and the
// lone-lead-byte rule, plus case mapping through the platform's ANSI code page (1252 here).
#include <gtest/gtest.h>

#include <string>

#include "case_mapping.h"
#include "charset.h"
#include "ics_strings.h"
#include "test_support.h"

using namespace kvintnat;
using intltest::ExactText;

namespace {

const Charset &Row(int id) { return CharsetRow(id); }
constexpr int kAllRows[] = {0, 1, 2, 3, 4, 5, 6};
// Repeats the split between single-byte and double-byte rows as a plain rule, so the expectations
// do not depend on the record under test.
bool IsDbcsRow(int id) { return id == 2 || id >= 4; }
std::string Pair(int id) { return id == 4 || id == 6 ? "\xB0\xA1" : (id == 5 ? "\xA4\x40" : "\x82\x60"); }

TEST(IntlIcsStrings, SpansInEveryRow) {
  // span is the length of the leading run of characters that are in the set, and cspan of those
  // that are not. An empty set gives a span of 0 and a cspan of the whole string.
  struct Case { const char *s, *set; uint32_t span, cspan; };
  const Case cases[] = {{"aab", "a", 2, 0}, {"aab", "ab", 3, 0}, {"ba", "a", 0, 1},
                        {"aa", "a", 2, 0},  {"xyz", "", 0, 3},   {"", "a", 0, 0},
                        {"abc", "c", 0, 2}};
  for (int id : kAllRows)
    for (const Case &c : cases) {
      EXPECT_EQ(ics::Strspn(Row(id), c.s, c.set), c.span) << id << " " << c.s << "/" << c.set;
      EXPECT_EQ(ics::Strcspn(Row(id), c.s, c.set), c.cspan) << id << " " << c.s << "/" << c.set;
    }
}

TEST(IntlIcsStrings, SetsOfDoubleByteCharacters) {
  for (int id : kAllRows) {
    const std::string pair = Pair(id);
    // Five bytes: three characters in a double-byte row, five in a single-byte one.
    const std::string s = pair + pair + "a";
    if (IsDbcsRow(id)) {
      EXPECT_EQ(ics::Strspn(Row(id), s.c_str(), pair.c_str()), 2u) << id;
      EXPECT_EQ(ics::Strcspn(Row(id), s.c_str(), "a"), 2u) << id;
      // The spans above count characters, but the result here is an address: two pairs are passed,
      // which is 4 bytes.
      EXPECT_EQ(ics::Strpbrk(Row(id), s.c_str(), "a"), s.c_str() + 4) << id;
      // The trail byte alone is not a character of the string.
      EXPECT_EQ(ics::Strpbrk(Row(id), s.c_str(), pair.substr(1).c_str()), nullptr) << id;
      // A set that ends in a lone lead byte: that byte is not looked for.
      EXPECT_EQ(ics::Strspn(Row(id), s.c_str(), pair.substr(0, 1).c_str()), 0u) << id;
    } else {
      // With single bytes the set holds two characters, and all four bytes before "a" belong to
      // it.
      EXPECT_EQ(ics::Strspn(Row(id), s.c_str(), pair.c_str()), 4u) << id;
      EXPECT_EQ(ics::Strpbrk(Row(id), s.c_str(), pair.substr(1).c_str()), s.c_str() + 1) << id;
    }
  }
}

TEST(IntlIcsStrings, StrchrAndStrrchr) {
  const char *s = "\x82\x60\x41";
  EXPECT_EQ(ics::Strchr(Row(2), s, 0x41), s + 2);
  EXPECT_EQ(ics::Strchr(Row(2), s, 0x60), nullptr);  // 0x60 is a trail byte there
  EXPECT_EQ(ics::Strchr(Row(2), s, 0x8260), s);
  EXPECT_EQ(ics::Strchr(Row(0), s, 0x60), s + 1);
  EXPECT_EQ(ics::Strchr(Row(0), s, 0x8260), s + 1);  // the low byte, as strchr
  for (int id : kAllRows) {
    const char *t = "abca";
    // A search for 0 differs by row: single-byte rows find the terminator as strchr does,
    // double-byte rows give null. Code that uses this to find the end of a string works only in
    // the former.
    EXPECT_EQ(ics::Strchr(Row(id), t, 0), IsDbcsRow(id) ? nullptr : t + 4) << id;
    EXPECT_EQ(ics::Strrchr(Row(id), t, 'a'), t + 3) << id;
    EXPECT_EQ(ics::Strrchr(Row(id), t, 'z'), nullptr) << id;
  }
  const char *twice = "\x82\x60x\x82\x60";
  // The match is the start of the last pair, at offset 3, and not its trail byte at 4.
  EXPECT_EQ(ics::Strrchr(Row(2), twice, 0x8260), twice + 3);
}

TEST(IntlIcsStrings, Strstr) {
  for (int id : kAllRows) {
    const Charset &cs = Row(id);
    const std::string pair = Pair(id);
    const std::string wanted = pair + "b";
    const std::string onlyFirst = "xx" + pair + "c";
    // The pair matches at offset 2 but "c" follows in place of "b", so a partial match must not be
    // reported.
    EXPECT_EQ(ics::Strstr(cs, onlyFirst.c_str(), wanted.c_str()), nullptr) << id;
    const std::string found = "x" + pair + "b";
    EXPECT_EQ(ics::Strstr(cs, found.c_str(), wanted.c_str()), found.c_str() + 1) << id;
    EXPECT_EQ(ics::Strstr(cs, "abc", "bcd"), nullptr) << id;  // runs off the end
    const char *s = "abc";
    EXPECT_EQ(ics::Strstr(cs, s, "c"), s + 2) << id;
    // An empty search text is found at the start of the string, as with strstr.
    EXPECT_EQ(ics::Strstr(cs, s, ""), s) << id;
  }
  // In a double-byte row a match must start at a character start.
  const char *s = "\x82\x41\x41";
  // 0x82 0x41 is one character in row 2, so its second byte is no "A" and the match is at offset
  // 2. Row 0 finds it at offset 1.
  EXPECT_EQ(ics::Strstr(Row(2), s, "A"), s + 2);
  EXPECT_EQ(ics::Strstr(Row(0), s, "A"), s + 1);
}

TEST(IntlIcsStrings, LoneLeadByteStaysInsideTheString) {
  for (int id : kAllRows) {
    const Charset &cs = Row(id);
    // The string ends in half a pair. Searches that fail have to pass over that last byte and
    // still stop at the terminator behind it.
    ExactText t(std::string("ab") + Pair(id)[0]);
    const char *p = t.get();
    const uint32_t lead = uint8_t(Pair(id)[0]);
    EXPECT_EQ(ics::Strchr(cs, p, lead), p + 2) << id;
    EXPECT_EQ(ics::Strrchr(cs, p, lead), p + 2) << id;
    EXPECT_EQ(ics::Strchr(cs, p, 'z'), nullptr) << id;
    EXPECT_EQ(ics::Strspn(cs, p, "ab"), 2u) << id;
    // The lone lead byte counts as one character, giving 3 in every row.
    EXPECT_EQ(ics::Strcspn(cs, p, "z"), 3u) << id;
    EXPECT_EQ(ics::Strpbrk(cs, p, "z"), nullptr) << id;
    EXPECT_EQ(ics::Strstr(cs, p, "zz"), nullptr) << id;
    ExactText w(std::string("b") + Pair(id)[0]);  // the final lone lead byte is not looked for
    EXPECT_EQ(ics::Strstr(cs, p, w.get()), p + 1) << id;
  }
}

TEST(IntlIcsStrings, StrnCopy) {
  char dst[16];
  const std::string two = "\x82\x60\x82\x61xyz";
  std::memset(dst, '#', sizeof dst);
  // The limit is in bytes. The first pair uses 2 of the 3, the second would need 4, so the copy
  // stops there. The terminator goes to offset 2, where the returned pointer also points, and the
  // '#' at offset 3 stays.
  char *end = ics::StrnCopy(Row(2), dst, two.c_str(), 3);
  EXPECT_EQ(end, dst + 2);
  EXPECT_EQ(std::string(dst, 4), std::string("\x82\x60\0#", 4));
  std::memset(dst, '#', sizeof dst);
  end = ics::StrnCopy(Row(2), dst, two.c_str(), 4);
  EXPECT_EQ(end, dst + 4);
  EXPECT_EQ(std::string(dst, 5), "\x82\x60\x82\x61#");  // no terminator, by contract
  std::memset(dst, '#', sizeof dst);
  // The rest of the limit is not filled with zeros as strncpy would do: offset 3 still holds '#'.
  end = ics::StrnCopy(Row(2), dst, "ab", 10);
  EXPECT_EQ(end, dst + 2);
  EXPECT_EQ(std::string(dst, 4), std::string("ab\0#", 4));
  std::memset(dst, '#', sizeof dst);
  end = ics::StrnCopy(Row(2), dst, "ab", 0);
  EXPECT_EQ(end, dst);
  EXPECT_EQ(dst[0], '#');

  // Single-byte rows always write a terminator, even when the limit is used up. With a limit of 3
  // they write 4 bytes and with 0 still one, so the destination needs one byte more than the
  // limit.
  for (int id : {0, 1, 3}) {
    std::memset(dst, '#', sizeof dst);
    end = ics::StrnCopy(Row(id), dst, "abcdef", 3);
    EXPECT_EQ(end, dst + 3) << id;
    EXPECT_EQ(std::string(dst, 5), std::string("abc\0#", 5)) << id;
    std::memset(dst, '#', sizeof dst);
    end = ics::StrnCopy(Row(id), dst, "ab", 5);
    EXPECT_EQ(end, dst + 2) << id;
    std::memset(dst, '#', sizeof dst);
    end = ics::StrnCopy(Row(id), dst, "ab", 0);
    EXPECT_EQ(end, dst) << id;
    EXPECT_EQ(dst[0], 0) << id;
  }
}

TEST(IntlIcsStrings, ComparisonAndTokensAreThePlatformsInEveryRow) {
  EXPECT_EQ(ics::StrCmp("abc", "abc"), 0);
  EXPECT_LT(ics::StrCmp("abc", "abd"), 0);
  EXPECT_NE(ics::StrCmp("abc", "ABC"), 0);
  EXPECT_EQ(ics::StrCmpI("abc", "ABC"), 0);
  EXPECT_GT(ics::StrCmpI("abd", "ABC"), 0);
  // A writable array, because the tokenizer ends each token by writing a zero into the text. Later
  // calls pass null to go on from the saved position. A run of separators counts as one, so ",,"
  // gives no empty token.
  char text[] = "one, two,,three";
  std::vector<std::string> tokens;
  for (char *t = ics::Strtok(text, ", "); t; t = ics::Strtok(nullptr, ", ")) tokens.push_back(t);
  EXPECT_EQ(tokens, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(IntlIcsCaseMapping, FollowsTheAnsiCodePage) {
  char s[] = "abc\xe9\xff\xdf";
  EXPECT_EQ(ics::Upper(s), s);
  // In code page 1252 the capital of 0xFF is 0x9F, outside the usual distance of 0x20 that takes
  // 0xE9 to 0xC9. 0xDF has no single-byte capital and stays.
  EXPECT_STREQ(s, "ABC\xc9\x9f\xdf");
  EXPECT_EQ(ics::Lower(s), s);
  EXPECT_STREQ(s, "abc\xe9\xff\xdf");
  char b[] = "abcd";
  // The length limits the change to the first two bytes, and the result is the number of bytes
  // processed.
  EXPECT_EQ(ics::UpperBytes(b, 2), 2u);
  EXPECT_STREQ(b, "ABcd");
  EXPECT_EQ(ics::LowerBytes(b, 1), 1u);
  EXPECT_STREQ(b, "aBcd");
  EXPECT_EQ(ics::UpperChar('q'), uint32_t('Q'));
  EXPECT_EQ(ics::LowerChar('Q'), uint32_t('q'));
  EXPECT_EQ(ics::UpperChar(0x8281), 0x8281u);  // a double-byte value comes back unchanged
  EXPECT_EQ(ics::LowerChar(0x8260), 0x8260u);
  // Characters are counted by the row, then mapped as bytes.
  char c[] = "\x82\x60" "ab";
  // Two characters are the pair and "a", 3 bytes in row 2, but only 2 bytes in row 0. The result
  // counts bytes although the argument counts characters.
  EXPECT_EQ(ics::UpperChars(Row(2), c, 2), 3u);
  EXPECT_EQ(ics::UpperChars(Row(0), c, 2), 2u);
  char d[] = "AB";
  EXPECT_EQ(ics::LowerChars(Row(0), d, 1), 1u);
  EXPECT_STREQ(d, "aB");
}

}  // namespace
