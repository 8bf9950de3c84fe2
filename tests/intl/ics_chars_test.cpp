// Character functions over every character-set row, in one process: tables of cases per
// function and per row, the terminator rule for a string that ends in a lone lead byte, and
// a randomized comparison of the walkers with a naive reading of the row's ranges.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "charset.h"
#include "ics_chars.h"
#include "test_support.h"

using namespace kvintnat;
using intltest::ExactText;

namespace {

// Returns a reference to the table's own record, so the tests read the same data as the functions
// they check. An id without a row gives row 0, which means a mistyped id here would silently test
// the default row.
const Charset &Row(int id) { return CharsetRow(id); }
constexpr int kAllRows[] = {0, 1, 2, 3, 4, 5, 6};
// Says separately from the table which rows are double-byte (2, 4, 5 and 6), so that
// RowsKeepTheirRecords can check the table's answer against it. The expectations in the per-row
// loops branch on this, not on the record.
bool IsDbcsRow(int id) { return id == 2 || id >= 4; }

// A lead byte and a trail byte valid in each double-byte row (0x82 0x60 elsewhere).
std::string Pair(int id) {
  // In the single-byte rows 0, 1 and 3 the default pair is simply two characters, which lets the
  // same text serve every row with a different expected count.
  switch (id) {
    case 4: return "\xB0\xA1";
    case 5: return "\xA4\x40";
    case 6: return "\xB0\xA1";
    default: return "\x82\x60";
  }
}
// Used without its trail byte to build strings that end in the middle of a character. In
// single-byte rows it is an ordinary character.
char Lead(int id) { return Pair(id)[0]; }

TEST(IntlCharsetTable, RowsKeepTheirRecords) {
  EXPECT_EQ(Row(2).info.lead[0].low, 0x81);
  EXPECT_EQ(Row(2).info.lead[1].high, 0xFC);
  EXPECT_EQ(Row(4).info.lead[2].low, 0xCA);
  // A range whose low end (0xFF) is above its high end (0x00) is empty: no byte is both at least
  // 0xFF and at most 0x00, so row 0 has no lead byte through it.
  EXPECT_EQ(Row(0).info.lead[0].low, 0xFF);
  EXPECT_EQ(Row(0).info.lead[0].high, 0x00);
  EXPECT_EQ(Row(5).info.upperLow, 0xFFFF);
  for (int id : kAllRows) EXPECT_EQ(Row(id).IsDbcs(), IsDbcsRow(id)) << id;
  EXPECT_EQ(Row(9).id, 0);  // an unknown id gives the default row
}

// Code page 932 gives row 2 even with country "KOR"; with the other code pages tried here the
// country decides, in either letter case. Code page 949 does not select row 4 by itself: with
// "DEU" the result is row 0. A null or empty country also gives row 0.
TEST(IntlCharsetTable, ChoiceAtLoad) {
  struct Case { uint32_t kbcp; const char *country; int id; };
  const Case cases[] = {
      {437, "KOR", 4}, {932, "KOR", 2}, {932, "ENU", 2}, {437, "CHH", 5}, {437, "cht", 5},
      {437, "CHI", 5}, {437, "CHS", 6},  {437, "thi", 3}, {437, "ENU", 0}, {437, "", 0},
      {437, nullptr, 0}, {949, "DEU", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ChooseCharset(c.kbcp, c.country), c.id) << c.kbcp << " " << (c.country ? c.country : "null");
}

TEST(IntlIcsChars, MaxByteLenAndWidthPerRow) {
  for (int id : kAllRows) {
    const bool d = IsDbcsRow(id);
    EXPECT_EQ(ics::IsDBCS(Row(id)), d ? 1 : 0) << id;
    EXPECT_EQ(ics::MaxByteLen(Row(id), 10), d ? 20u : 10u) << id;
    // Twice 0x80000000 is 0x100000000, which does not fit in 32 bits. The result must stay at
    // UINT32_MAX, since a wrapped value of 0 would tell a caller to allocate nothing.
    EXPECT_EQ(ics::MaxByteLen(Row(id), 0x80000000u), d ? UINT32_MAX : 0x80000000u) << id;
    // The width depends on the row as well as the value: 0x8260 takes two bytes only where the row
    // is double-byte.
    EXPECT_EQ(ics::CharWidth(Row(id), 0x8260), d ? 2 : 1) << id;
    EXPECT_EQ(ics::CharWidth(Row(id), 0x41), 1) << id;
  }
}

// Each expected array is indexed by row id. The bytes sit at the edges of ranges: 0x9F is a lead
// byte in row 2 and 0xA0 is not, while 0xC9 falls just below the row 4 range that starts at 0xCA.
TEST(IntlIcsChars, LeadBytesPerRow) {
  struct Case { uint32_t byte; int expected[7]; };
  const Case cases[] = {
      {0x82, {0, 0, 1, 0, 0, 0, 0}},  {0x9F, {0, 0, 1, 0, 0, 0, 0}},
      {0xA0, {0, 0, 0, 0, 0, 0, 0}},  {0xA1, {0, 0, 0, 0, 1, 1, 1}},
      {0xAD, {0, 0, 0, 0, 0, 1, 0}},  {0xC9, {0, 0, 0, 0, 0, 1, 1}},
      {0xE0, {0, 0, 1, 0, 1, 1, 1}},  {0xFD, {0, 0, 0, 0, 1, 0, 0}},
      {0x182, {0, 0, 1, 0, 0, 0, 0}},  // only the low 8 bits count
      {0x41, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases)
    for (int id : kAllRows)
      EXPECT_EQ(ics::DBCLeadByte(Row(id), c.byte), c.expected[id]) << std::hex << c.byte << " row " << id;
}

TEST(IntlIcsChars, WalkingAPairPerRow) {
  for (int id : kAllRows) {
    const Charset &cs = Row(id);
    const std::string pair = Pair(id);
    const std::string text = "a" + pair + "b";
    ExactText t(text);
    const char *p = t.get();
    // The lead byte is the high half, so 0x82 0x60 becomes 0x8260. The casts to uint8_t matter
    // where char is signed: without them 0x82 would extend to 0xFFFFFF82 and spoil the value.
    const uint32_t pairValue = (uint32_t{uint8_t(pair[0])} << 8) | uint8_t(pair[1]);
    if (IsDbcsRow(id)) {
      // The text is "a" at offset 0, the pair at 1 and 2, and "b" at 3. Character 2 is therefore
      // "b" at offset 3, and the first two characters take 3 bytes.
      EXPECT_EQ(ics::CurrChar(cs, p + 1), pairValue) << id;
      EXPECT_EQ(ics::NextCharAddr(cs, p + 1), p + 3) << id;
      EXPECT_EQ(ics::NthChar(cs, p, 2), uint32_t('b')) << id;
      EXPECT_EQ(ics::NthCharAddr(cs, p, 2), p + 3) << id;
      EXPECT_EQ(ics::StrChars(cs, p), 3u) << id;
      EXPECT_EQ(ics::ByteCount(cs, p, 2), 3u) << id;
      EXPECT_EQ(ics::CharIndex(cs, p, p + 3), 2) << id;
      EXPECT_EQ(ics::CharIndex(cs, p, p + 2), -1) << id;  // on the trail byte
      EXPECT_EQ(ics::PrevCharAddr(cs, p, p + 3), p + 1) << id;
      // From the middle of a pair the previous address is the start of that same pair, so p + 2
      // and p + 3 both lead back to p + 1.
      EXPECT_EQ(ics::PrevCharAddr(cs, p, p + 2), p + 1) << id;
    } else {
      // Here every byte is a character, so the same four bytes count as four and character 2 is
      // the pair's second byte.
      EXPECT_EQ(ics::CurrChar(cs, p + 1), uint32_t(uint8_t(pair[0]))) << id;
      EXPECT_EQ(ics::NextCharAddr(cs, p + 1), p + 2) << id;
      EXPECT_EQ(ics::NthChar(cs, p, 2), uint32_t(uint8_t(pair[1]))) << id;
      EXPECT_EQ(ics::NthCharAddr(cs, p, 2), p + 2) << id;
      EXPECT_EQ(ics::StrChars(cs, p), 4u) << id;
      EXPECT_EQ(ics::ByteCount(cs, p, 2), 2u) << id;
      EXPECT_EQ(ics::CharIndex(cs, p, p + 2), 2) << id;
      EXPECT_EQ(ics::PrevCharAddr(cs, p, p + 3), p + 2) << id;
    }
    // A position before the start has no index, and nothing precedes the start itself. Callers
    // that step backwards must expect null there.
    EXPECT_EQ(ics::CharIndex(cs, p + 1, p), -1) << id;
    EXPECT_EQ(ics::PrevCharAddr(cs, p, p), nullptr) << id;
    EXPECT_EQ(ics::PrevCharAddr(cs, p + 1, p), nullptr) << id;
  }
}

TEST(IntlIcsChars, PrevCharAddrStopsAtATerminator) {
  // The explicit length keeps the zero at offset 1 and the bytes after it; without it the string
  // would end after "a".
  ExactText t(std::string("a\0bc", 4));
  // In a double-byte row character starts are only known from the beginning of the text, and the
  // zero at offset 1 ends it before offset 3 is reached. A single-byte row needs no such walk and
  // gives the address one byte back.
  EXPECT_EQ(ics::PrevCharAddr(Row(2), t.get(), t.get() + 3), nullptr);
  EXPECT_EQ(ics::PrevCharAddr(Row(0), t.get(), t.get() + 3), t.get() + 2);
}

// A string that ends in a lone lead byte: every walk stops at its terminator.
TEST(IntlIcsChars, LoneLeadByteNeverWalksPastTheTerminator) {
  for (int id : kAllRows) {
    const Charset &cs = Row(id);
    ExactText t(std::string("a") + Lead(id));  // "a", lead, terminator: 3 bytes
    const char *p = t.get();
    EXPECT_EQ(ics::StrChars(cs, p), 2u) << id;
    // A normal two-byte step would land on p + 3, beyond the terminator at p + 2. The lone lead
    // byte is therefore taken as a character of one byte.
    EXPECT_EQ(ics::NextCharAddr(cs, p + 1), p + 2) << id;
    EXPECT_EQ(ics::CurrChar(cs, p + 1), uint32_t(uint8_t(Lead(id)))) << id;
    EXPECT_EQ(ics::PrevCharAddr(cs, p, p + 2), p + 1) << id;
    // A separate copy with equal bytes makes the comparison run to the lone lead byte in both
    // texts, where it must find them equal and stop.
    ExactText u(std::string("a") + Lead(id));
    EXPECT_EQ(ics::CharCmp(cs, p, u.get(), 10), 0) << id;
    EXPECT_EQ(ics::CharCmpI(cs, p, u.get(), 10), 0) << id;
    // This text has the complete pair where the other has the lead byte and its terminator. The
    // two must differ with the short text on either side.
    ExactText v(std::string("a") + Pair(id));
    EXPECT_NE(ics::CharCmp(cs, p, v.get(), 10), 0) << id;
    EXPECT_NE(ics::CharCmpI(cs, v.get(), p, 10), 0) << id;
  }
}

TEST(IntlIcsChars, CharCountDropsAFinalLeadByte) {
  for (int id : kAllRows) {
    const std::string text = "ab" + Pair(id) + Lead(id);  // 5 bytes, the last a lead byte
    uint32_t bytes = 5;
    // The last argument is read and written: it brings in the byte length and takes back the bytes
    // that form whole characters. In a double-byte row 5 becomes 4, for "a", "b" and one pair.
    // StrChars differs, as it counts a final lone lead byte.
    const uint32_t chars = ics::CharCount(Row(id), text.c_str(), &bytes);
    if (IsDbcsRow(id)) {
      EXPECT_EQ(chars, 3u) << id;
      EXPECT_EQ(bytes, 4u) << id;
    } else {
      EXPECT_EQ(chars, 5u) << id;
      EXPECT_EQ(bytes, 5u) << id;
    }
  }
  // Without a byte length there is nothing to count, so a null pointer gives 0.
  EXPECT_EQ(ics::CharCount(Row(2), "ab", nullptr), 0u);
}

TEST(IntlIcsChars, CopiesPerRow) {
  for (int id : kAllRows) {
    const Charset &cs = Row(id);
    const std::string src = "a" + Pair(id) + "b";
    char dst[8];
    // The '#' filling shows exactly which bytes a copy wrote, because an untouched byte keeps it.
    std::memset(dst, '#', sizeof dst);
    // The count is in characters: two of them are 3 bytes in a double-byte row and 2 elsewhere. No
    // terminator is added, so the next byte is still '#'.
    ics::CharCopy(cs, dst, src.c_str(), 2);
    EXPECT_EQ(std::string(dst, 4), IsDbcsRow(id) ? src.substr(0, 3) + "#" : src.substr(0, 2) + "##") << id;

    // The last byte that fits is a lead byte: a blank there, blanks after.
    std::memset(dst, '#', sizeof dst);
    ics::FixedByteCopy(cs, dst, 2, src.c_str(), 4);
    EXPECT_EQ(std::string(dst, 3), IsDbcsRow(id) ? "a #" : src.substr(0, 2) + "#") << id;
    std::memset(dst, '#', sizeof dst);
    // Both sizes are in bytes. Four source bytes in a field of six leave two blanks, and the
    // seventh byte stays untouched.
    ics::FixedByteCopy(cs, dst, 6, src.c_str(), 4);
    EXPECT_EQ(std::string(dst, 7), src + "  #") << id;
    std::memset(dst, '#', sizeof dst);
    ics::FixedByteCopy(cs, dst, 6, src.c_str(), 2);  // the source ends inside the pair
    EXPECT_EQ(std::string(dst, 6), IsDbcsRow(id) ? "a     " : src.substr(0, 2) + "    ") << id;

    std::memset(dst, '#', sizeof dst);
    // The field is measured in bytes but the source in characters. Two characters fill 3 of the 6
    // bytes in a double-byte row, leaving three blanks, against four in a single-byte row.
    ics::FixedCharCopy(cs, dst, 6, src.c_str(), 2);
    EXPECT_EQ(std::string(dst, 7), (IsDbcsRow(id) ? src.substr(0, 3) + "   " : src.substr(0, 2) + "    ") + "#") << id;
    std::memset(dst, '#', sizeof dst);
    // Three characters are offered to a field of two bytes. The pair would need bytes 2 and 3, so
    // a double-byte row writes a blank in place of half a character.
    ics::FixedCharCopy(cs, dst, 2, src.c_str(), 3);
    EXPECT_EQ(std::string(dst, 3), IsDbcsRow(id) ? "a #" : src.substr(0, 2) + "#") << id;
  }
}

TEST(IntlIcsChars, NameLenPerRow) {
  struct Case { std::string name; uint32_t n; uint32_t expected; };
  for (int id : kAllRows) {
    // Only trailing blanks are dropped: " a " keeps its leading blank and gives 2, and "a b" keeps
    // the inner one. A name of blanks alone gives 0.
    const Case cases[] = {{"ab  ", 4, 2}, {"    ", 4, 0}, {"ab", 2, 2}, {" a ", 3, 2},
                          {"a b", 3, 3},  {"", 0, 0}};
    for (const Case &c : cases) EXPECT_EQ(ics::NameLen(Row(id), c.name.c_str(), c.n), c.expected) << id << " '" << c.name << "'";
  }
  // A double-byte name counts characters; the ideographic space is not a blank.
  EXPECT_EQ(ics::NameLen(Row(2), "\x82\x60\x82\x60 ", 3), 2u);
  EXPECT_EQ(ics::NameLen(Row(2), "\x82\x60\x81\x40", 2), 2u);
}

TEST(IntlIcsChars, CompareByBytesPerRow) {
  for (int id : kAllRows) {
    const Charset &cs = Row(id);
    const std::string pair = Pair(id);
    std::string a = "x" + pair, b = a;
    // The lead bytes stay equal, so any difference found must come from the second byte of the
    // pair.
    b[2] = static_cast<char>(b[2] + 1);  // differ only in the trail byte
    // The limit counts bytes, not characters: with 1 the comparison ends before the trail byte and
    // finds no difference, while with 2 it sees it.
    EXPECT_EQ(ics::CharCmp(cs, a.c_str() + 1, b.c_str() + 1, 1), 0) << id;
    EXPECT_LT(ics::CharCmp(cs, a.c_str() + 1, b.c_str() + 1, 2), 0) << id;
    EXPECT_GT(ics::CharCmp(cs, b.c_str() + 1, a.c_str() + 1, 2), 0) << id;
    EXPECT_EQ(ics::CharCmp(cs, a.c_str(), b.c_str(), 2), 0) << id;
    EXPECT_EQ(ics::CharCmp(cs, "abc", "abd", 0), 0) << id;   // nothing compared
    EXPECT_EQ(ics::CharCmpI(cs, "abc", "abd", 0), 0) << id;
    EXPECT_EQ(ics::CharCmp(cs, "abc", "abc", 10), 0) << id;
    EXPECT_LT(ics::CharCmp(cs, "abc", "abd", 10), 0) << id;
    EXPECT_EQ(ics::CharCmpI(cs, "aBc", "AbC", 10), 0) << id;
    EXPECT_GT(ics::CharCmpI(cs, "abd", "ABC", 10), 0) << id;
    if (IsDbcsRow(id)) {
      // A lead byte sorts after a single byte, whatever their values.
      EXPECT_EQ(ics::CharCmp(cs, pair.c_str(), "\x7f", 5), 1) << id;
      EXPECT_EQ(ics::CharCmp(cs, "\x7f", pair.c_str(), 5), -1) << id;
      // 0xFF is greater than any of the lead bytes used here, so a plain byte comparison would
      // give the opposite order.
      EXPECT_EQ(ics::CharCmp(cs, pair.c_str(), "\xFF", 5), 1) << id;
    }
  }
  EXPECT_EQ(ics::CharCmpI(Row(4), "\xA3\xE1", "\xA3\xC1", 2), 0);  // full-width a and A
  // The distance between cases belongs to the row: 0x8281 - 0x8260 is 0x21 in row 2, while 0xA3E1
  // - 0xA3C1 is 0x20 in row 4. One shared offset would not fold both.
  EXPECT_EQ(ics::CharCmpI(Row(2), "\x82\x81", "\x82\x60", 2), 0);
  EXPECT_NE(ics::CharCmp(Row(4), "\xA3\xE1", "\xA3\xC1", 2), 0);
  EXPECT_NE(ics::CharCmpI(Row(5), "\xA3\xE1", "\xA3\xC1", 2), 0);  // no letter ranges
}

TEST(IntlIcsChars, SingleByteEquivalents) {
  // 0 means that the value has no single-byte equivalent. Row 4 takes 0x80 from the low byte of
  // 0xA3A0 to 0xA3FF, so 0xA3C1 gives 0x41, "A". Row 2 also changes some single bytes, such as
  // 0xA1 to ".", which the other rows return as they are.
  struct Case { uint32_t value; uint32_t row2, row4, other; };
  const Case cases[] = {
      {0x8260, 'A', 0, 0},     {0x8279, 'Z', 0, 0},     {0x8281, 'a', 0, 0},
      {0x829A, 'z', 0, 0},     {0x824F, '0', 0, 0},     {0x8258, '9', 0, 0},
      {0x8140, ' ', 0, 0},     {0x8145, ' ', 0, 0},     {0x8141, ',', 0, 0},
      {0x8143, ',', 0, 0},     {0x8142, '.', 0, 0},     {0x8144, '.', 0, 0},
      {0x815B, 0xB0, 0, 0},    {0x8165, 0xA2, 0, 0},    {0x8175, 0xA2, 0, 0},
      {0x8166, 0xA3, 0, 0},    {0x8176, 0xA3, 0, 0},    {0x8167, '"', 0, 0},
      {0x8178, '"', 0, 0},     {0x8169, '(', 0, 0},     {0x816A, ')', 0, 0},
      {0x817B, '+', 0, 0},     {0x817C, '-', 0, 0},     {0x818F, 0x5C, 0, 0},
      {0x8190, '$', 0, 0},     {0x889F, 0, 0, 0},       {0xA1, '.', 0xA1, 0xA1},
      {0xA4, ',', 0xA4, 0xA4}, {0xA5, ' ', 0xA5, 0xA5}, {0x41, 'A', 'A', 'A'},
      {0xA3A0, 0, 0x20, 0},    {0xA3C1, 0, 'A', 0},     {0xA3FF, 0, 0x7F, 0},
      {0xA39F, 0, 0, 0},
  };
  for (const Case &c : cases)
    for (int id : kAllRows) {
      const uint32_t expected = id == 2 ? c.row2 : (id == 4 ? c.row4 : c.other);
      EXPECT_EQ(ics::OneByteEquiv(Row(id), c.value), expected) << std::hex << c.value << " row " << id;
    }
}

TEST(IntlIcsChars, DigitsAndClassification) {
  for (int id : kAllRows) {
    const Charset &cs = Row(id);
    // In row 2 the value 0x8250 follows 0x824F, the equivalent of "0", and so counts as the digit
    // "1". Elsewhere it is no digit.
    EXPECT_EQ(ics::IsDigit(cs, 0x8250), id == 2 ? 1 : 0) << id;
    EXPECT_EQ(ics::IsDigit(cs, '7'), 1) << id;
    EXPECT_EQ(ics::IsDigit(cs, 'a'), 0) << id;
    EXPECT_EQ(ics::IsCharAlpha(cs, 'q'), 1) << id;
    EXPECT_EQ(ics::IsCharAlpha(cs, '1'), 0) << id;
    EXPECT_EQ(ics::IsCharAlphaNumeric(cs, '1'), 1) << id;
    EXPECT_EQ(ics::IsCharUpper(cs, 'Q'), 1) << id;
    EXPECT_EQ(ics::IsCharLower(cs, 'Q'), 0) << id;
    // The value 0 has no equivalent in a double-byte set: -1, which is true in a test.
    EXPECT_EQ(ics::IsCharAlpha(cs, 0), IsDbcsRow(id) ? -1 : 0) << id;
  }
  // There are three answers, not two: -1 stands for a value without an equivalent. Code that needs
  // a real letter must compare with 1 and not just test for nonzero.
  EXPECT_EQ(ics::IsCharAlpha(Row(2), 0x889F), -1);
  EXPECT_EQ(ics::IsCharAlpha(Row(2), 0x8260), 1);  // as for "A"
  EXPECT_EQ(ics::IsCharUpper(Row(2), 0x8260), 1);
  EXPECT_EQ(ics::IsCharLower(Row(2), 0x8281), 1);
  EXPECT_EQ(ics::IsCharAlphaNumeric(Row(2), 0x8250), 1);
  EXPECT_EQ(ics::IsCharAlpha(Row(4), 0xA3C1), 1);
  EXPECT_EQ(ics::IsCharAlpha(Row(5), 0xA3C1), -1);
  // A single-byte row classifies by the low byte, although OneByteEquiv gives 0 there for a
  // two-byte value such as 0x8260.
  EXPECT_EQ(ics::IsCharAlpha(Row(0), 0x8241), 1);  // the low byte, "A"
}

// The walkers against a naive reading of the row's ranges, on random mixed text.
bool NaiveLead(const Charset &cs, unsigned char b) {
  // Unused ranges need no special case below, because an empty range such as 0xFF to 0x00 matches
  // no byte.
  if (!cs.info.dbcs) return false;
  for (const auto &r : cs.info.lead)
    if (b >= r.low && b <= r.high) return true;
  return false;
}

TEST(IntlIcsChars, WalkersAgreeWithANaiveModel) {
  // With a fixed seed the generator yields the same texts on every run, so a failure can be
  // repeated.
  std::mt19937 rng(20260101);
  for (int id : kAllRows) {
    const Charset &cs = Row(id);
    for (int round = 0; round < 300; ++round) {
      std::string text;
      const int length = static_cast<int>(rng() % 24);
      // The bytes run from 1 to 255. A zero would end the string early for the walkers while the
      // model went on to text.size().
      for (int i = 0; i < length; ++i) text.push_back(static_cast<char>(1 + rng() % 255));
      ExactText t(text);
      const char *p = t.get();
      // Naive character starts, with the terminator rule.
      std::vector<size_t> starts;
      for (size_t i = 0; i < text.size();) {
        starts.push_back(i);
        // A lead byte takes the next byte with it only if there is one. In row 2 the bytes 0x82
        // 0x60 0x82 give starts 0 and 2, the last character being one byte long.
        i += (NaiveLead(cs, uint8_t(text[i])) && i + 1 < text.size()) ? 2 : 1;
      }
      ASSERT_EQ(ics::StrChars(cs, p), starts.size());
      for (size_t k = 0; k < starts.size(); ++k) {
        ASSERT_EQ(ics::NthCharAddr(cs, p, uint32_t(k)), p + starts[k]);
        ASSERT_EQ(ics::ByteCount(cs, p, uint32_t(k)), starts[k]);
        ASSERT_EQ(ics::CharIndex(cs, p, p + starts[k]), int32_t(k));
        if (k > 0) {
          ASSERT_EQ(ics::PrevCharAddr(cs, p, p + starts[k]), p + starts[k - 1]);
        }
      }
      uint32_t bytes = uint32_t(text.size());
      const uint32_t chars = ics::CharCount(cs, p, &bytes);
      // The last byte must have a lead value and also start a character. In row 2 the text 0x82
      // 0x82 ends in a lead value that is really a trail byte, so nothing is cut. The test for
      // empty comes first because back() needs a nonempty string.
      const bool cut = !starts.empty() && NaiveLead(cs, uint8_t(text.back())) && starts.back() == text.size() - 1;
      ASSERT_EQ(chars, starts.size() - (cut ? 1 : 0));
      ASSERT_EQ(bytes, text.size() - (cut ? 1 : 0));
    }
  }
}

}  // namespace
