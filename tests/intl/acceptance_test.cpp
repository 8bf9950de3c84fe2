// The library as a client sees it: libkvintnat.so loaded into a process whose settings
// choose one character set (each ctest entry runs this program with other settings and
// names the set it expects in EXPECT_CHARSET). Every check goes through the exports: string
// arrays first (the process's first array is handle 1), then tables of the character and
// string functions with their answer in a single-byte and in each double-byte set, the
// fonts, the country, and the formatting entry points with every conversion and mapping.
#include <gtest/gtest.h>
#include <kvintnat.h>
#include <win/font.h>
#include <win/module.h>
#include <win/settings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>

#include "test_support.h"

// Compares answers of the library with expected ones picked at run time: Set() asks for the
// character set in use, Dbcs() and Pair() follow from it, and table-driven tests read the column
// that fits. The tests share one process with state the library keeps, namely array handles, the
// settings file name and the country codes. So the array test has to come before other array use,
// the font tests name their own settings file before asking for a font, and the country test puts
// the starting code back when there was one. Fmt, ViaList and Mapped wrap the variadic formatting
// calls.
extern "C" int kvintnat_c_check(void);

namespace {

// The exports keep the widths of the interface: character values 16-bit, counts 32-bit.
static_assert(std::is_same_v<decltype(IcsCurrChar(nullptr)), uint16_t>);
static_assert(std::is_same_v<decltype(IcsNthChar(nullptr, 0)), uint16_t>);
static_assert(std::is_same_v<decltype(Ics1ByteEquiv(0)), uint16_t>);
static_assert(std::is_same_v<decltype(IcsUpperChar(0)), uint16_t>);
static_assert(std::is_same_v<decltype(IcsCharCopy(nullptr, nullptr, 0)), void>);
static_assert(std::is_same_v<decltype(IcsFixedByteCopy(nullptr, 0, nullptr, 0)), void>);
static_assert(std::is_same_v<decltype(IcsFixedCharCopy(nullptr, 0, nullptr, 0)), void>);
static_assert(std::is_same_v<decltype(StrGetVersion()), uint16_t>);
static_assert(std::is_same_v<decltype(INTGetCharset()), int32_t>);
// Signed, because -1 is one of its answers: a position before the start, or on a trail byte.
static_assert(std::is_same_v<decltype(IcsCharIndex(nullptr, nullptr)), int32_t>);
// Matches the layout of the Windows LOGFONTA: five 4-byte numbers, eight single bytes and a
// 32-byte face name make 20 + 8 + 32 = 60. Fields of type long would break this where long has 8
// bytes.
static_assert(sizeof(INT_LOGFONT) == 60);

int Set() { return INTGetCharset(); }
// Ids 2, 4, 5 and 6 are the double-byte sets; 0, 1 and 3 are single-byte. Id 3 lies between them,
// so a plain "2 or more" would be wrong here.
bool Dbcs() { return Set() == 2 || Set() >= 4; }

// A double-byte character of the set (two single bytes in a single-byte set).
std::string Pair() {
  // The default serves set 2 and also the single-byte sets, where the same two bytes count as two
  // characters. The bytes have to suit the set: 82 60 is one character in set 2 but two in sets 4
  // to 6.
  switch (Set()) {
    case 4: return "\xA3\xC1";
    case 5: return "\xA4\x40";
    case 6: return "\xB0\xA1";
    default: return "\x82\x60";
  }
}
// The lead byte goes in the high half, so 82 60 gives 0x8260. The casts to uint8_t come first
// because char may be signed: 0x82 would otherwise widen to a negative number and spoil the high
// bits.
uint16_t PairValue() { return uint16_t(uint8_t(Pair()[0]) << 8 | uint8_t(Pair()[1])); }
std::string Lead() { return Pair().substr(0, 1); }

TEST(IntlAcceptSet, ChosenAtLoad) {
  // A run by hand without the variable fails at the assertion below, which also keeps atoi from
  // getting a null pointer.
  const char *expected = std::getenv("EXPECT_CHARSET");
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(Set(), std::atoi(expected));
  EXPECT_EQ(IcsIsDBCS(), Dbcs() ? 1 : 0);
  EXPECT_EQ(kvintnat_c_check(), 0);
}

// ---- String arrays (first, so that this process has made no array before) ----------------

TEST(IntlAcceptStrArray, HandlesGrowthAndBadHandles) {
  EXPECT_EQ(StrArrayPut(1, "x"), -1);  // before the first create every handle is bad
  EXPECT_EQ(StrArrayGet(1, 0), nullptr);
  StrArrayDestroy(1);
  // The exact numbers 1 and 2 hold only while nothing earlier in the process has created an array.
  // GoogleTest runs suites in the order they are defined unless told to shuffle, so this test's
  // place in the file matters.
  const uint32_t first = StrArrayCreate();
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(StrArrayCreate(), 2u);
  // Array 2 is still alive here, so the next create shows that a gap is filled before a new number
  // is handed out.
  StrArrayDestroy(1);
  EXPECT_EQ(StrArrayCreate(), 1u);  // the destroyed slot is used again

  // Keeps the addresses, not the texts. The check after the loop compares pointers, so a caller
  // may hold the result of StrArrayGet while more strings are added.
  std::vector<const char *> kept;
  for (int i = 0; i < 33; ++i) {
    // The result is the index of the new entry. The temporary std::string dies at the end of this
    // statement, so the later comparison of texts also shows that the array holds its own copy.
    EXPECT_EQ(StrArrayPut(2, std::to_string(i).c_str()), i);
    kept.push_back(StrArrayGet(2, i));
  }
  for (int i = 0; i < 33; ++i) {
    EXPECT_EQ(StrArrayGet(2, i), kept[size_t(i)]) << i;  // growth moves no string
    EXPECT_STREQ(StrArrayGet(2, i), std::to_string(i).c_str());
  }
  EXPECT_EQ(StrArrayGet(2, 33), nullptr);  // index equal to the count
  EXPECT_EQ(StrArrayGet(2, -1), nullptr);
  // An empty string is a real entry: it takes index 33 and reads back as a non-null pointer to "",
  // unlike an index out of range, which gives null.
  EXPECT_EQ(StrArrayPut(2, ""), 33);
  ASSERT_NE(StrArrayGet(2, 33), nullptr);
  EXPECT_STREQ(StrArrayGet(2, 33), "");
  // Compacting keeps both the entries and their addresses; the count is now 34, so index 34 is the
  // first one out of range.
  StrArrayCompact(2);
  EXPECT_EQ(StrArrayGet(2, 0), kept[0]);
  EXPECT_EQ(StrArrayGet(2, 34), nullptr);

  StrArrayDestroy(2);
  EXPECT_EQ(StrArrayPut(2, "x"), -1);
  EXPECT_EQ(StrArrayGet(2, 0), nullptr);
  StrArrayDestroy(2);  // again: nothing happens
  // Handle 3 is the next number after the two slots in use so far, 0 lies below the first handle,
  // and UINT32_MAX would show a range check that overflows.
  for (uint32_t bad : {0u, 3u, UINT32_MAX}) {
    EXPECT_EQ(StrArrayPut(bad, "x"), -1) << bad;
    EXPECT_EQ(StrArrayGet(bad, 0), nullptr) << bad;
    StrArrayDestroy(bad);
  }
  // Array 1 is alive at this point, so the -1 comes from the null text and not from a bad handle.
  EXPECT_EQ(StrArrayPut(1, nullptr), -1);
  StrArrayDestroy(1);
}

// ---- Character functions ---------------------------------------------------------------------

// One check with its answer in a single-byte set and in a double-byte set.
struct ByKind {
  const char *what;
  std::function<int64_t()> call;
  // Wide enough for the mixed results of the calls: unsigned 16-bit characters, 32-bit counts,
  // pointer differences and -1.
  int64_t single, dbcs;
};

// Reduces a comparison to -1, 0 or 1 for the cases that promise only an order. Cases that call the
// export without it pin the exact value.
int64_t Sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(IntlAcceptIcs, CharacterFunctionsByKindOfSet) {
  // Static, so that the lambdas in the table can use these names without a capture.
  static const std::string pair = Pair(), lead = Lead();
  static const std::string text = "a" + pair + "b";  // 4 bytes: 4 characters or 3
  static intltest::ExactText t(text);
  static const char *s = t.get();
  static std::string higher = pair;
  higher[1] = char(higher[1] + 1);  // differs only in the trail byte
  // Offsets in s are: 0 "a", 1 lead, 2 trail, 3 "b", 4 terminator. In a double-byte set offset 2
  // is no character start, so IcsCharIndex gives -1 for it, while IcsPrevCharAddr steps from it
  // back to the lead at 1. The limit of IcsCharCmp counts bytes: with 1, two pairs that differ in
  // the trail byte are equal. Characters compare by value, so a pair such as 0x8260 is above 0xFF
  // in a double-byte set, but its first byte 0x82 is below it in a single-byte set.
  const ByKind cases[] = {
      {"IcsIsDBCS", [] { return IcsIsDBCS(); }, 0, 1},
      {"IcsMaxByteLen 10", [] { return IcsMaxByteLen(10); }, 10, 20},
      {"IcsMaxByteLen 0", [] { return IcsMaxByteLen(0); }, 0, 0},
      {"IcsCharWidth 0x8260", [] { return IcsCharWidth(0x8260); }, 1, 2},
      {"IcsCharWidth A", [] { return IcsCharWidth('A'); }, 1, 1},
      {"IcsDBCLeadByte lead", [] { return IcsDBCLeadByte(uint8_t(lead[0])); }, 0, 1},
      {"IcsDBCLeadByte low 8 bits", [] { return IcsDBCLeadByte(0x100u + uint8_t(lead[0])); }, 0, 1},
      {"IcsDBCLeadByte A", [] { return IcsDBCLeadByte('A'); }, 0, 0},
      {"IcsCurrChar", [] { return IcsCurrChar(s + 1); }, uint8_t(pair[0]), PairValue()},
      {"IcsCurrChar single", [] { return IcsCurrChar(s); }, 'a', 'a'},
      {"IcsNextCharAddr", [] { return IcsNextCharAddr(s + 1) - s; }, 2, 3},
      {"IcsNthChar 2", [] { return IcsNthChar(s, 2); }, uint8_t(pair[1]), 'b'},
      {"IcsNthChar 1", [] { return IcsNthChar(s, 1); }, uint8_t(pair[0]), PairValue()},
      {"IcsNthCharAddr 2", [] { return IcsNthCharAddr(s, 2) - s; }, 2, 3},
      {"IcsPrevCharAddr end", [] { return IcsPrevCharAddr(s, s + 4) - s; }, 3, 3},
      {"IcsPrevCharAddr after pair", [] { return IcsPrevCharAddr(s, s + 3) - s; }, 2, 1},
      {"IcsPrevCharAddr on trail", [] { return IcsPrevCharAddr(s, s + 2) - s; }, 1, 1},
      {"IcsPrevCharAddr start", [] { return int64_t(IcsPrevCharAddr(s, s) == nullptr); }, 1, 1},
      {"IcsPrevCharAddr before", [] { return int64_t(IcsPrevCharAddr(s + 1, s) == nullptr); }, 1, 1},
      {"IcsCharIndex trail", [] { return IcsCharIndex(s, s + 2); }, 2, -1},
      {"IcsCharIndex after pair", [] { return IcsCharIndex(s, s + 3); }, 3, 2},
      {"IcsCharIndex before start", [] { return IcsCharIndex(s + 1, s); }, -1, -1},
      {"IcsCharIndex same", [] { return IcsCharIndex(s, s); }, 0, 0},
      {"IcsStrChars", [] { return IcsStrChars(s); }, 4, 3},
      {"IcsStrChars empty", [] { return IcsStrChars(""); }, 0, 0},
      {"IcsByteCount 2", [] { return IcsByteCount(s, 2); }, 2, 3},
      {"IcsByteCount 3", [] { return IcsByteCount(s, 3); }, 3, 4},
      {"IcsCharCount of 5, last a lead",
       [] {
         // Packs two results into one number, characters times 100 plus the byte count written
         // back. A single-byte set counts all 5 bytes, 505. A double-byte set finds "a", "b" and
         // the pair, 3 characters in 4 bytes, and lowers the count to leave the cut lead byte out:
         // 304.
         const std::string five = "ab" + pair + lead;
         uint32_t bytes = 5;
         const uint32_t chars = IcsCharCount(five.c_str(), &bytes);
         return int64_t(chars) * 100 + bytes;
       },
       505, 304},
      {"IcsNameLen ab+2 blanks", [] { return IcsNameLen("ab  ", 4); }, 2, 2},
      {"IcsNameLen 4 blanks", [] { return IcsNameLen("    ", 4); }, 0, 0},
      {"IcsNameLen no blank", [] { return IcsNameLen("abcd", 4); }, 4, 4},
      {"IcsNameLen inner blank", [] { return IcsNameLen("a b ", 4); }, 3, 3},
      {"IcsCharCmp trail differs n=1", [] { return IcsCharCmp(pair.c_str(), higher.c_str(), 1); }, 0, 0},
      {"IcsCharCmp trail differs n=2", [] { return Sign(IcsCharCmp(pair.c_str(), higher.c_str(), 2)); }, -1, -1},
      {"IcsCharCmp trail differs back", [] { return Sign(IcsCharCmp(higher.c_str(), pair.c_str(), 2)); }, 1, 1},
      {"IcsCharCmp lead against 0xFF", [] { return Sign(IcsCharCmp(pair.c_str(), "\xFF", 5)); }, -1, 1},
      {"IcsCharCmp single against lead", [] { return Sign(IcsCharCmp("\x7F", pair.c_str(), 5)); }, -1, -1},
      {"IcsCharCmp equal", [] { return IcsCharCmp("abc", "abc", 10); }, 0, 0},
      {"IcsCharCmp after", [] { return Sign(IcsCharCmp("abd", "abc", 10)); }, 1, 1},
      {"IcsCharCmp n=0", [] { return IcsCharCmp("abc", "xyz", 0); }, 0, 0},
      {"IcsCharCmp is -1 before", [] { return IcsCharCmp("a", "z", 1); }, -1, -1},
      {"IcsCharCmp is 1 after", [] { return IcsCharCmp("za", "a", 2); }, 1, 1},
      {"IcsCharCmpI is -1 before", [] { return IcsCharCmpI("A", "z", 1); }, -1, -1},
      {"IcsCharCmpI folded", [] { return IcsCharCmpI("aBc", "AbC", 10); }, 0, 0},
      {"IcsCharCmpI before", [] { return Sign(IcsCharCmpI("abc", "ABD", 10)); }, -1, -1},
      {"IcsCharCmpI limit", [] { return IcsCharCmpI("abX", "ABY", 2); }, 0, 0},
      {"IcsIsDigit 7", [] { return IcsIsDigit('7'); }, 1, 1},
      {"IcsIsDigit a", [] { return IcsIsDigit('a'); }, 0, 0},
      {"IcsIsCharAlpha q", [] { return IcsIsCharAlpha('q'); }, 1, 1},
      {"IcsIsCharAlpha 1", [] { return IcsIsCharAlpha('1'); }, 0, 0},
      {"IcsIsCharAlpha 0", [] { return IcsIsCharAlpha(0); }, 0, -1},
      {"IcsIsCharAlpha 0x8241", [] { return IcsIsCharAlpha(0x8241); }, 1, -1},  // low byte "A"
      {"IcsIsCharAlphaNumeric 5", [] { return IcsIsCharAlphaNumeric('5'); }, 1, 1},
      {"IcsIsCharAlphaNumeric .", [] { return IcsIsCharAlphaNumeric('.'); }, 0, 0},
      {"IcsIsCharUpper Q", [] { return IcsIsCharUpper('Q'); }, 1, 1},
      {"IcsIsCharUpper q", [] { return IcsIsCharUpper('q'); }, 0, 0},
      {"IcsIsCharLower q", [] { return IcsIsCharLower('q'); }, 1, 1},
      {"Ics1ByteEquiv A", [] { return Ics1ByteEquiv('A'); }, 'A', 'A'},
  };
  // The calls run here, one by one, not while the table is built; a failure names the case and the
  // set.
  for (const ByKind &c : cases)
    EXPECT_EQ(c.call(), Dbcs() ? c.dbcs : c.single) << c.what << " in set " << Set();
}

// Checks whose answer differs between the sets: one expected value per set id (0 to 6).
// In a single-byte set the platform classifies the low byte by the ANSI code page (1252 in
// these runs; kAny where the Thai code page's letters decide).
constexpr int64_t kAny = INT64_MIN;
struct BySet {
  const char *what;
  std::function<int64_t()> call;
  // Indexed directly by the set id, so the order of the seven values is fixed and a new set would
  // need a new column.
  int64_t expected[7];
};

TEST(IntlAcceptIcs, CharacterFunctionsBySet) {
  // In set 4 the full-width forms with lead A3 map by taking 0x80 from the trail byte: A3C1 gives
  // 0x41 "A", A3A0 gives 0x20, A3FF gives 0x7F. The classifiers go by this one-byte equivalent in
  // a double-byte set and answer -1 for a pair that has none, except IcsIsDigit, which answers 0.
  // In a single-byte set they look at the low byte alone: 0x8250 is alphanumeric because 0x50 is
  // "P", and 0x8260 is no letter because 0x60 is a grave accent.
  const BySet cases[] = {
      {"Ics1ByteEquiv 0x8260", [] { return Ics1ByteEquiv(0x8260); }, {0, 0, 'A', 0, 0, 0, 0}},
      {"Ics1ByteEquiv 0x8281", [] { return Ics1ByteEquiv(0x8281); }, {0, 0, 'a', 0, 0, 0, 0}},
      {"Ics1ByteEquiv 0x8258", [] { return Ics1ByteEquiv(0x8258); }, {0, 0, '9', 0, 0, 0, 0}},
      {"Ics1ByteEquiv 0x816A", [] { return Ics1ByteEquiv(0x816A); }, {0, 0, ')', 0, 0, 0, 0}},
      {"Ics1ByteEquiv 0x8140", [] { return Ics1ByteEquiv(0x8140); }, {0, 0, ' ', 0, 0, 0, 0}},
      {"Ics1ByteEquiv 0x815B", [] { return Ics1ByteEquiv(0x815B); }, {0, 0, 0xB0, 0, 0, 0, 0}},
      {"Ics1ByteEquiv 0x818F", [] { return Ics1ByteEquiv(0x818F); }, {0, 0, 0x5C, 0, 0, 0, 0}},
      {"Ics1ByteEquiv 0x8177", [] { return Ics1ByteEquiv(0x8177); }, {0, 0, '"', 0, 0, 0, 0}},
      {"Ics1ByteEquiv 0x889F", [] { return Ics1ByteEquiv(0x889F); }, {0, 0, 0, 0, 0, 0, 0}},
      {"Ics1ByteEquiv 0xA1", [] { return Ics1ByteEquiv(0xA1); }, {0xA1, 0xA1, '.', 0xA1, 0xA1, 0xA1, 0xA1}},
      {"Ics1ByteEquiv 0xA4", [] { return Ics1ByteEquiv(0xA4); }, {0xA4, 0xA4, ',', 0xA4, 0xA4, 0xA4, 0xA4}},
      {"Ics1ByteEquiv 0xA5", [] { return Ics1ByteEquiv(0xA5); }, {0xA5, 0xA5, ' ', 0xA5, 0xA5, 0xA5, 0xA5}},
      {"Ics1ByteEquiv 0xA3C1", [] { return Ics1ByteEquiv(0xA3C1); }, {0, 0, 0, 0, 'A', 0, 0}},
      {"Ics1ByteEquiv 0xA3A0", [] { return Ics1ByteEquiv(0xA3A0); }, {0, 0, 0, 0, 0x20, 0, 0}},
      {"Ics1ByteEquiv 0xA3FF", [] { return Ics1ByteEquiv(0xA3FF); }, {0, 0, 0, 0, 0x7F, 0, 0}},
      {"Ics1ByteEquiv 0xA49F", [] { return Ics1ByteEquiv(0xA49F); }, {0, 0, 0, 0, 0, 0, 0}},
      {"IcsIsDigit 0x8250", [] { return IcsIsDigit(0x8250); }, {0, 0, 1, 0, 0, 0, 0}},
      {"IcsIsCharAlpha 0x889F", [] { return IcsIsCharAlpha(0x889F); }, {1, 1, -1, kAny, -1, -1, -1}},
      {"IcsIsCharAlpha 0x8260", [] { return IcsIsCharAlpha(0x8260); }, {0, 0, 1, 0, -1, -1, -1}},
      {"IcsIsCharUpper 0x8260", [] { return IcsIsCharUpper(0x8260); }, {0, 0, 1, 0, -1, -1, -1}},
      {"IcsIsCharLower 0x8281", [] { return IcsIsCharLower(0x8281); }, {0, 0, 1, 0, -1, -1, -1}},
      {"IcsIsCharAlphaNumeric 0x8250", [] { return IcsIsCharAlphaNumeric(0x8250); }, {1, 1, 1, 1, -1, -1, -1}},
      {"IcsIsCharAlpha 0xA3C1", [] { return IcsIsCharAlpha(0xA3C1); }, {1, 1, -1, kAny, 1, -1, -1}},
      {"IcsCharCmpI full-width a, A", [] { return IcsCharCmpI("\xA3\xE1", "\xA3\xC1", 2) == 0; }, {0, 0, 0, 0, 1, 0, 0}},
      {"IcsCharCmpI full-width a, A (932)", [] { return IcsCharCmpI("\x82\x81", "\x82\x60", 2) == 0; }, {0, 0, 1, 0, 0, 0, 0}},
      {"IcsCurrChar 82 60", [] { return IcsCurrChar("\x82\x60"); }, {0x82, 0x82, 0x8260, 0x82, 0x82, 0x82, 0x82}},
      {"IcsNextCharAddr 82 60", [] { const char *p = "\x82\x60"; return IcsNextCharAddr(p) - p; }, {1, 1, 2, 1, 1, 1, 1}},
  };
  for (const BySet &c : cases) {
    // INT64_MIN is far outside what these calls return, so it can mark a skipped column without
    // hiding a real answer.
    if (c.expected[Set()] == kAny) continue;
    EXPECT_EQ(c.call(), c.expected[Set()]) << c.what << " in set " << Set();
  }
}

// A string that ends in a lone lead byte: nothing walks past its terminator.
TEST(IntlAcceptIcs, LoneLeadByteAtTheEnd) {
  // The answers need no branch on the kind of set: a lead byte with only the terminator after it
  // counts as a one-byte character, just as the same byte does in a single-byte set. A walk that
  // took the terminator for its trail byte would read on past the end.
  intltest::ExactText t("a" + Lead());
  const char *p = t.get();
  EXPECT_EQ(IcsStrChars(p), 2u);
  EXPECT_EQ(IcsNextCharAddr(p + 1), p + 2);
  EXPECT_EQ(IcsCurrChar(p + 1), uint8_t(Lead()[0]));
  EXPECT_EQ(IcsPrevCharAddr(p, p + 2), p + 1);
  intltest::ExactText u("a" + Lead());
  // The limit of 10 is larger than the two characters present, so the comparison has to stop at
  // the terminators.
  EXPECT_EQ(IcsCharCmp(p, u.get(), 10), 0);
  EXPECT_EQ(IcsCharCmpI(p, u.get(), 10), 0);
  EXPECT_EQ(IcsStrchr(p, 'z'), nullptr);
  // The lone lead is found by its one-byte value, which agrees with what IcsCurrChar returns for
  // it above.
  EXPECT_EQ(IcsStrrchr(p, uint8_t(Lead()[0])), p + 1);
  EXPECT_EQ(IcsStrspn(p, "a"), 1u);
  EXPECT_EQ(IcsStrcspn(p, "z"), 2u);
  EXPECT_EQ(IcsStrpbrk(p, "z"), nullptr);
  EXPECT_EQ(IcsStrstr(p, "zz"), nullptr);
}

TEST(IntlAcceptIcs, Copies) {
  const std::string pair = Pair();
  const std::string src = "a" + pair + "b";
  char dst[10];
  // The "#" filling shows exactly which bytes a copy wrote: one left standing right after the
  // expected text proves that neither a terminator nor an extra byte was added.
  std::memset(dst, '#', sizeof dst);
  // The count is in characters: two of them are "a" and the pair, 3 bytes, in a double-byte set,
  // and 2 bytes otherwise. No terminator follows.
  IcsCharCopy(dst, src.c_str(), 2);
  EXPECT_EQ(std::string(dst, 4), Dbcs() ? src.substr(0, 3) + "#" : src.substr(0, 2) + "##");
  // The last byte that fits is a lead byte: a blank there, blanks after.
  std::memset(dst, '#', sizeof dst);
  IcsFixedByteCopy(dst, 2, src.c_str(), 4);
  EXPECT_EQ(std::string(dst, 3), Dbcs() ? "a #" : src.substr(0, 2) + "#");
  std::memset(dst, '#', sizeof dst);
  // The target is longer than the source: 4 bytes are copied and 3 blanks fill up to 7. A fixed
  // field is padded, not terminated.
  IcsFixedByteCopy(dst, 7, src.c_str(), 4);
  EXPECT_EQ(std::string(dst, 8), src + "   #");
  std::memset(dst, '#', sizeof dst);
  IcsFixedByteCopy(dst, 3, "abcdef", 6);
  EXPECT_EQ(std::string(dst, 4), "abc#");
  std::memset(dst, '#', sizeof dst);
  // Here the target size is in bytes but the source length in characters. Two characters take 3
  // bytes in a double-byte set, leaving 3 blanks, or 2 bytes in a single-byte set, leaving 4.
  IcsFixedCharCopy(dst, 6, src.c_str(), 2);
  EXPECT_EQ(std::string(dst, 7),
            (Dbcs() ? src.substr(0, 3) + "   " : src.substr(0, 2) + "    ") + "#");
  std::memset(dst, '#', sizeof dst);
  // The byte size wins over the character count: of three characters only "a" fits whole into 2
  // bytes in a double-byte set, and the second byte becomes a blank.
  IcsFixedCharCopy(dst, 2, src.c_str(), 3);
  EXPECT_EQ(std::string(dst, 3), Dbcs() ? "a #" : src.substr(0, 2) + "#");
}

// ---- String functions ------------------------------------------------------------------------

TEST(IntlAcceptIcs, SpansInEverySet) {
  // Both spans count characters, not bytes, unlike the C functions strspn and strcspn. An empty
  // set matches nothing, so the span is 0 and the complement runs to the end.
  struct Case { const char *s, *set; uint32_t span, cspan; };
  const Case cases[] = {{"aab", "a", 2, 0}, {"aab", "ab", 3, 0}, {"ba", "a", 0, 1},
                        {"aa", "a", 2, 0},  {"abc", "", 0, 3},   {"", "a", 0, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(IcsStrspn(c.s, c.set), c.span) << c.s << "/" << c.set;
    EXPECT_EQ(IcsStrcspn(c.s, c.set), c.cspan) << c.s << "/" << c.set;
  }
  const std::string pair = Pair();
  const std::string two = pair + pair + "a";
  // Two pairs are 2 characters or 4, while the search for "a" below returns an address and so
  // lands at byte 4 in both kinds of set.
  EXPECT_EQ(IcsStrspn(two.c_str(), pair.c_str()), Dbcs() ? 2u : 4u);
  EXPECT_EQ(IcsStrcspn(two.c_str(), "a"), Dbcs() ? 2u : 4u);
  EXPECT_EQ(IcsStrpbrk(two.c_str(), "a"), two.c_str() + 4);
  // The set holds only the trail byte. In a double-byte set it must not match inside a pair; in a
  // single-byte set it is an ordinary character at offset 1.
  EXPECT_EQ(IcsStrpbrk(two.c_str(), pair.substr(1).c_str()), Dbcs() ? nullptr : two.c_str() + 1);
}

TEST(IntlAcceptIcs, Searches) {
  const char *s = "\x82\x60\x41";
  EXPECT_EQ(IcsStrchr(s, 0x41), s + 2);
  EXPECT_EQ(IcsStrchr(s, 0x60), Set() == 2 ? nullptr : s + 1);  // a trail byte in set 2
  const std::string pa = Pair() + "A";
  // A single-byte set searches for the low byte of the 16-bit value only: 0x8260 becomes 0x60,
  // found at offset 1, the second byte of the pair.
  EXPECT_EQ(IcsStrchr(pa.c_str(), PairValue()), Dbcs() ? pa.c_str() : pa.c_str() + 1);
  const char *abc = "abca";
  // Searching for 0 finds the terminator in a single-byte set, as strchr does, but gives null in a
  // double-byte set. A caller that looks for the end of a string this way depends on the set.
  EXPECT_EQ(IcsStrchr(abc, 0), Dbcs() ? nullptr : abc + 4);
  EXPECT_EQ(IcsStrrchr(abc, 0), Dbcs() ? nullptr : abc + 4);
  EXPECT_EQ(IcsStrrchr(abc, 'a'), abc + 3);
  EXPECT_EQ(IcsStrrchr(abc, 'z'), nullptr);
  const std::string twice = Pair() + "x" + Pair();
  // The bytes are pair, "x", pair. A double-byte set returns the start of the last pair, offset 3;
  // a single-byte set finds the last low byte, offset 4.
  EXPECT_EQ(IcsStrrchr(twice.c_str(), PairValue()), Dbcs() ? twice.c_str() + 3 : twice.c_str() + 4);

  const std::string wanted = Pair() + "b";
  const std::string onlyFirst = "xx" + Pair() + "c";
  // The pair matches but the character after it does not, so a partial match must not be reported.
  EXPECT_EQ(IcsStrstr(onlyFirst.c_str(), wanted.c_str()), nullptr);
  const std::string found = "x" + Pair() + "b";
  EXPECT_EQ(IcsStrstr(found.c_str(), wanted.c_str()), found.c_str() + 1);
  EXPECT_EQ(IcsStrstr("abc", "bcd"), nullptr);  // runs off the end
  EXPECT_EQ(IcsStrstr(abc, "ca"), abc + 2);
  const char *mid = "\x82\x41\x41";  // in set 2 the first "A" is a trail byte
  EXPECT_EQ(IcsStrstr(mid, "A"), Set() == 2 ? mid + 2 : mid + 1);
}

TEST(IntlAcceptIcs, StrnCopy) {
  char dst[16];
  const std::string src = Pair() + Pair() + "xyz";
  std::memset(dst, '#', sizeof dst);
  // The result points to the end of the copied text. With a limit of 3 a double-byte set copies
  // one pair and writes the terminator over the place of the cut lead byte, at offset 2. A
  // single-byte set copies 3 bytes and puts the terminator at offset 3, one byte beyond the limit,
  // so its target needs room for limit + 1.
  char *end = IcsStrnCopy(dst, src.c_str(), 3);
  if (Dbcs()) {
    EXPECT_EQ(end, dst + 2);  // the cut lead byte became the terminator
    EXPECT_EQ(std::string(dst, 4), Pair() + std::string("\0#", 2));
  } else {
    EXPECT_EQ(end, dst + 3);
    EXPECT_EQ(std::string(dst, 5), src.substr(0, 3) + std::string("\0#", 2));
  }
  std::memset(dst, '#', sizeof dst);
  // Two whole pairs use up the limit of 4. A double-byte set then adds no terminator, so byte 4
  // keeps its "#", while a single-byte set writes one there.
  end = IcsStrnCopy(dst, src.c_str(), 4);
  EXPECT_EQ(end, dst + 4);
  EXPECT_EQ(std::string(dst, 5), src.substr(0, 4) + (Dbcs() ? "#" : std::string(1, '\0')));
  std::memset(dst, '#', sizeof dst);
  end = IcsStrnCopy(dst, "abcdef", 3);
  EXPECT_EQ(end, dst + 3);
  EXPECT_EQ(std::string(dst, 5), Dbcs() ? std::string("abc##") : std::string("abc\0#", 5));
  std::memset(dst, '#', sizeof dst);
  // A source shorter than the limit is terminated in both kinds of set, and the rest is left
  // alone: there is no zero padding as strncpy would do.
  end = IcsStrnCopy(dst, "ab", 10);
  EXPECT_EQ(end, dst + 2);
  EXPECT_EQ(std::string(dst, 4), std::string("ab\0#", 4));
}

TEST(IntlAcceptIcs, ComparisonTokensAndCase) {
  EXPECT_EQ(IcsStrCmp("abc", "abc"), 0);
  EXPECT_LT(IcsStrCmp("abc", "abd"), 0);
  EXPECT_NE(IcsStrCmp("abc", "ABC"), 0);
  EXPECT_EQ(IcsStrCmpI("abc", "ABC"), 0);
  EXPECT_GT(IcsStrCmpI("abd", "ABC"), 0);
  // An array, not a pointer to a literal, because strtok-style splitting writes terminators into
  // the text. Later calls pass null to go on from the kept position, and the run ",," yields no
  // empty token.
  char text[] = "one, two,,three";
  std::vector<std::string> tokens;
  for (char *t = IcsStrtok(text, ", "); t; t = IcsStrtok(nullptr, ", ")) tokens.push_back(t);
  EXPECT_EQ(tokens, (std::vector<std::string>{"one", "two", "three"}));

  char s[] = "abc1";
  EXPECT_EQ(IcsUpper(s), s);
  EXPECT_STREQ(s, "ABC1");
  EXPECT_EQ(IcsLower(s), s);
  EXPECT_STREQ(s, "abc1");
  // Counts bytes and returns how many were handled; the IcsUpperChars and IcsLowerChars calls
  // below count characters but still return bytes.
  EXPECT_EQ(IcsUpperBytes(s, 2), 2u);
  EXPECT_STREQ(s, "ABc1");
  EXPECT_EQ(IcsLowerBytes(s, 1), 1u);
  EXPECT_STREQ(s, "aBc1");
  std::string chars = Pair() + "ab";
  // Two characters are the pair and "a" in a double-byte set, 3 bytes, so only "a" is raised. In a
  // single-byte set they are the two bytes of the pair, and "ab" stays as it was.
  EXPECT_EQ(IcsUpperChars(chars.data(), 2), Dbcs() ? 3u : 2u);
  EXPECT_EQ(chars.substr(2), Dbcs() ? "Ab" : "ab");
  EXPECT_EQ(IcsLowerChars(chars.data(), 3), Dbcs() ? 4u : 3u);
  EXPECT_EQ(chars.substr(2), "ab");
  EXPECT_EQ(IcsUpperChar('q'), 'Q');
  EXPECT_EQ(IcsLowerChar('Q'), 'q');
  EXPECT_EQ(IcsUpperChar('1'), '1');
}

// ---- Fonts -------------------------------------------------------------------------------------

std::string Entry(const std::string &ini, const char *key) {
  char buf[300];
  win::GetPrivateProfileStringA("Fonts", key, "<none>", buf, sizeof buf, ini.c_str());
  return buf;
}

TEST(IntlAcceptFonts, DefaultsWrittenAndReadBack) {
  intltest::TempDir dir;
  const std::string ini = dir.File("KVSTUDIO.INI");
  // The name stays set in the library after the test ends, so it has to point into this test's own
  // directory before a font is asked for.
  ASSERT_STREQ(INTSetIniFileName(ini.c_str()), ini.c_str());
  const bool systemFont = Set() >= 2;  // a double-byte or Thai set

  INT_LOGFONT font;
  // Filled with a non-zero pattern so that a field the call leaves alone shows up as 0x5A5A5A5A or
  // "ZZZ" instead of passing for a zero default.
  std::memset(&font, 0x5A, sizeof font);
  EXPECT_EQ(INTGetLogFont(14, &font), 0);  // no such kind: the system font, no file
  EXPECT_STREQ(font.lfFaceName, "System");
  EXPECT_FALSE(std::filesystem::exists(ini));

  std::memset(&font, 0x5A, sizeof font);
  // The file has no entry yet: the call returns the default and also writes it to the file, which
  // the Entry() checks read back.
  EXPECT_EQ(INTGetLogFont(INT_FONT_TOOLTIP, &font), 1);
  if (systemFont) {
    EXPECT_STREQ(font.lfFaceName, "System");
    EXPECT_EQ(Entry(ini, "ToolTip_Font"),
              "System," + std::to_string(font.lfCharSet) + ",0,0,0," +
                  std::to_string(font.lfPitchAndFamily));
  } else {
    EXPECT_STREQ(font.lfFaceName, "Arial");
    EXPECT_EQ(font.lfCharSet, 0);
    // 0x22 is 34, the last number of the entry checked below.
    EXPECT_EQ(font.lfPitchAndFamily, 0x22);
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_EQ(font.lfOutPrecision, 4);
    EXPECT_EQ(font.lfClipPrecision, 0);
    EXPECT_EQ(font.lfQuality, 2);
    EXPECT_EQ(font.lfHeight, 0);
    EXPECT_EQ(font.lfItalic, 0);
    EXPECT_EQ(Entry(ini, "ToolTip_Font"), "Arial,0,0,0,0,34");
  }
  INT_LOGFONT again;
  EXPECT_EQ(INTGetLogFont(INT_FONT_TOOLTIP, &again), 1);  // now read back
  // Compares whole structures, including the bytes after the end of the face name. "again" was
  // never initialised, so the call has to set all 60 bytes to the same values both times.
  EXPECT_EQ(std::memcmp(&font, &again, sizeof font), 0);

  // An entry that is already in the file wins over the default face and pitch.
  ASSERT_TRUE(win::WritePrivateProfileStringA("Fonts", "Table_Font", "Courier New,0,1,0,0,49",
                                              ini.c_str()));
  EXPECT_EQ(INTGetLogFont(INT_FONT_TABLE, &font), 1);
  EXPECT_STREQ(font.lfFaceName, "Courier New");
  EXPECT_EQ(font.lfCharSet, 0);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(font.lfUnderline, 0);
  EXPECT_EQ(font.lfStrikeOut, 0);
  EXPECT_EQ(font.lfPitchAndFamily, 49);
  // The value's order is face, character set, italic, underline, strike-out, pitch.
  ASSERT_TRUE(win::WritePrivateProfileStringA("Fonts", "Graph_Font", "Face,186,1,2,3,17", ini.c_str()));
  EXPECT_EQ(INTGetLogFont(INT_FONT_GRAPH, &font), 1);
  // The five numbers differ from one another, so two swapped fields would be noticed; 2 and 3 also
  // show that the flags are passed on as stored and not reduced to 1.
  EXPECT_EQ(font.lfCharSet, 186);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(font.lfUnderline, 2);
  EXPECT_EQ(font.lfStrikeOut, 3);
  EXPECT_EQ(font.lfPitchAndFamily, 17);

  EXPECT_EQ(INTGetSystemFont(),
            win::GetStockObject(systemFont ? win::SYSTEM_FONT : win::ANSI_VAR_FONT));
}

TEST(IntlAcceptFonts, EveryKindsKeyAndDefault) {
  // Sets 2 and above take the system font as the default, so the values in this table hold for
  // sets 0 and 1 only.
  if (Set() >= 2) GTEST_SKIP() << "the defaults of the single-byte sets";
  intltest::TempDir dir;
  const std::string ini = dir.File("fonts.ini");
  ASSERT_NE(INTSetIniFileName(ini.c_str()), nullptr);
  struct Kind { uint32_t kind; const char *key, *value; };
  const Kind kinds[] = {
      {INT_FONT_TOOLTIP, "ToolTip_Font", "Arial,0,0,0,0,34"},
      {INT_FONT_NCTITLE, "NCTitle_Font", "Small Fonts,0,0,0,0,34"},
      {INT_FONT_BROWSER, "Browser_Font", "MS Sans Serif,0,0,0,0,32"},
      {INT_FONT_CONTROL, "Control_Font", "MS Sans Serif,0,0,0,0,32"},
      {INT_FONT_GRIDCTL, "GridCtl_Font", "MS Sans Serif,0,0,0,0,32"},
      {INT_FONT_MENUEDT, "MenuEdt_Font", "Arial,0,0,0,0,34"},
      {INT_FONT_EDITCTL, "EditCtl_Font", "Arial,0,0,0,0,34"},
      {INT_FONT_PAGEEDT, "PageEdt_Font", "Arial,0,0,0,0,34"},
      {INT_FONT_DIALOGS, "Dialogs_Font", "MS Sans Serif,0,0,0,0,32"},
      {INT_FONT_SELSTATUS, "SelStatus_Font", "Arial,0,0,0,0,34"},
      {INT_FONT_TABCTL, "TabCtl_Font", "MS Sans Serif,0,0,0,0,32"},
      {INT_FONT_BTNTEXT, "BtnText_Font", "MS Sans Serif,0,0,0,0,32"},
      {INT_FONT_TABLE, "Table_Font", "Arial,0,0,0,0,34"},
      {INT_FONT_GRAPH, "Graph_Font", "Arial,0,0,0,0,34"},
  };
  // The file starts without entries, so each call has to write its own key. That checks the
  // pairing of kind, key name and default together.
  for (const Kind &k : kinds) {
    INT_LOGFONT font;
    EXPECT_EQ(INTGetLogFont(k.kind, &font), 1) << k.key;
    EXPECT_EQ(Entry(ini, k.key), k.value) << k.key;
  }
}

TEST(IntlAcceptFonts, SettingsFileNames) {
  intltest::TempDir dir;
  const std::string ini = dir.File("a.ini");
  // Points at the name the library holds. It is read again after the two refused calls to show
  // that they left the name intact.
  char *stored = INTSetIniFileName(ini.c_str());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(INTSetIniFileName(nullptr), nullptr);  // refused; the name is kept
  // A slash and 259 letters make a name of 260 characters, which is refused as too long.
  EXPECT_EQ(INTSetIniFileName(("/" + std::string(259, 'n')).c_str()), nullptr);
  EXPECT_STREQ(stored, ini.c_str());
  INT_LOGFONT font;
  EXPECT_EQ(INTGetLogFont(INT_FONT_DIALOGS, &font), 1);
  EXPECT_TRUE(std::filesystem::exists(ini));
  // A null target is answered with 0 instead of being written through.
  EXPECT_EQ(INTGetLogFont(INT_FONT_DIALOGS, nullptr), 0);
}

// ---- Country -------------------------------------------------------------------------------

TEST(IntlAcceptCountry, ReplaceAndRestore) {
  // Copied into a std::string because INTGetCountry returns a buffer that later calls to
  // INTSetCountry overwrite.
  const std::string original = INTGetCountry();
  const int charset = Set();
  // The result is the buffer with the code that was replaced. The same address comes back from
  // later calls, also refused ones, and its text changes with each accepted one.
  char *previous = INTSetCountry("FRA");
  EXPECT_STREQ(previous, original.c_str());
  EXPECT_STREQ(INTGetCountry(), "FRA");
  EXPECT_EQ(INTSetCountry("FRAN"), previous);  // wrong lengths change nothing
  EXPECT_EQ(INTSetCountry(""), previous);
  EXPECT_EQ(INTSetCountry(nullptr), previous);
  EXPECT_STREQ(INTGetCountry(), "FRA");
  EXPECT_STREQ(previous, original.c_str());
  // Handing back the previous-code buffer restores the code it held.
  if (!original.empty()) {
    // Source and destination overlap here: the argument is the buffer that is about to receive the
    // old code. With ENU as the starting code, current FRA and previous ENU change places, which
    // works only if the new code is read before that buffer is overwritten. An empty starting code
    // is left out, as it would be refused for its length.
    EXPECT_EQ(INTSetCountry(previous), previous);
    EXPECT_STREQ(INTGetCountry(), original.c_str());
    EXPECT_STREQ(previous, "FRA");
  }
  INTSetCountry(INTGetCountry());  // the current buffer itself
  EXPECT_STREQ(INTGetCountry(), original.empty() ? "FRA" : original.c_str());
  struct Case { const char *code; int english; };
  // The order of the last two matters: "EN" has the wrong length and is refused, so the answer 0
  // is still the one for DEU. After an English code the same line would give 1. ENX shows that
  // beginning with EN is not enough, and the lower-case codes that case is ignored.
  const Case cases[] = {{"ENU", 1}, {"enu", 1}, {"ENA", 1}, {"ENC", 1}, {"ENG", 1}, {"eng", 1},
                        {"ENI", 1}, {"ENZ", 1}, {"ENS", 1}, {"ENX", 0}, {"DEU", 0}, {"EN", 0}};
  for (const Case &c : cases) {
    INTSetCountry(c.code);
    EXPECT_EQ(INTIsEnglish(), c.english) << c.code;
  }
  INTSetCountry("CHS");
  EXPECT_EQ(Set(), charset);  // the set is never chosen again
  // An empty code cannot be set again, so in that case the country is left at ENU for the tests
  // that follow.
  INTSetCountry(original.empty() ? "ENU" : original.c_str());
}

// ---- Formatting ------------------------------------------------------------------------------

struct Formatted {
  int32_t length;
  std::string text;
};

template <class... A>
Formatted Fmt(const char *format, A... args) {
  char out[512];
  // With this filling, a text that was not terminated would carry "#" characters and fail the
  // comparison, since the std::string below is built up to the first terminator.
  std::memset(out, '#', sizeof out);
  const int32_t length = StrFmtStr(out, format, sizeof out, args...);
  return {length, std::string(out)};
}

struct FmtCase {
  std::string expected;
  // Formatted while the table is built, so the loop only compares finished results.
  Formatted got;
};

TEST(IntlAcceptStr, Conversions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Several results differ from C's printf: "%-05d" pads with zeros on the right, "%u" prints a
  // signed number, "%.0s" sets no limit, "%p" prints the high and low 16 bits in hex with a colon,
  // and "%f" drops a zero before the point but keeps the point in "3.". An unknown letter such as
  // "y" prints itself. With "%z" the list at the end names the argument for each conversion: in
  // "%z%s/%d/%x%z3,1,2" style, "%s" takes the third argument, "%d" the first and "%x" the second.
  const FmtCase cases[] = {
      {"   42", Fmt("%5d", 42)},
      {"42   |", Fmt("%-5d|", 42)},
      {"-0042", Fmt("%05d", -42)},
      {"42000", Fmt("%-05d", 42)},
      {"  -42", Fmt("%5d", -42)},
      {"ffffffff", Fmt("%x", -1)},
      {"101", Fmt("%b", 5)},
      {"11111111111111111111111111111111", Fmt("%b", -1)},
      {"10", Fmt("%o", 8)},
      {"37777777777", Fmt("%o", -1)},
      {"-1", Fmt("%u", 0xFFFFFFFFu)},
      {"-2147483648", Fmt("%d", INT32_MIN)},
      {"7", Fmt("%ld", 7)},
      {"abc", Fmt("%.3s", "abcdef")},
      {"abcdef", Fmt("%.0s", "abcdef")},
      {"     abc", Fmt("%8.3s", "abcdef")},
      {"A", Fmt("%c", 0x141)},
      {"    42", Fmt("%*d", 6, 42)},
      {"ab", Fmt("%.*s", 2, "abc")},
      {"12:34", Fmt("%p", 0x00120034)},
      {"2.500000", Fmt("%f", 2.5)},
      {"-3.14", Fmt("%.2f", -3.14159)},
      {"-0003.14", Fmt("%08.2f", -3.14159)},
      {".50", Fmt("%.2f", 0.5)},
      {".001234", Fmt("%.6f", 0.001234)},
      {"3.", Fmt("%.0f", 2.7)},
      {"1.500000000000000", Fmt("%.20f", 1.5)},  // at most 15 decimals
      {"1.00", Fmt("%.2f", 0.999)},               // judged after rounding
      {"nan", Fmt("%f", nan)},
      {"-inf", Fmt("%f", -inf)},
      {"1361129467683753853853498429727072845824.0", Fmt("%.1f", std::ldexp(1.0, 130))},
      {"    y", Fmt("%5y")},
      {"y7", Fmt("%y%d", 7)},  // no argument read for "y"
      {"%", Fmt("%%")},
      {"100% sure", Fmt("100%% sure")},
      {"Ann owns 3", Fmt("%z%s owns %d%z2,1", 3, "Ann")},
      {"3 owns Ann", Fmt("%z%d owns %s%z1 2", 3, "Ann")},
      {"s/7/ff", Fmt("%z%s/%d/%x%z3\t1,2", 7, 255, "s")},
  };
  for (const FmtCase &c : cases) {
    EXPECT_EQ(c.got.text, c.expected);
    // The returned length leaves out the terminator.
    EXPECT_EQ(c.got.length, int32_t(c.expected.size())) << c.expected;
  }
  EXPECT_EQ(StrGetVersion(), 257);
}

TEST(IntlAcceptStr, LimitsAndBufferSizes) {
  const std::string long600(600, 'q');
  Formatted f = Fmt("%s", long600.c_str());
  // The formatted text itself stops at 511 characters, so here the length returned is the
  // shortened one, not 600.
  EXPECT_EQ(f.length, 511);
  EXPECT_EQ(f.text, std::string(511, 'q'));
  EXPECT_EQ(Fmt("%600d", 1).length, 511);
  // The largest double has 309 digits before the point; with the point and 15 decimals that is
  // 325, which stays under the limit.
  EXPECT_EQ(Fmt("%.15f", std::numeric_limits<double>::max()).length, 309 + 1 + 15);

  char out[600];
  std::memset(out, '#', sizeof out);
  // Only the written text is cut to size - 1. The result is the length of the whole text, 9
  // letters and one digit, so a result of size or more tells the caller that something was lost.
  EXPECT_EQ(StrFmtStr(out, "%s%d", 4, "abcdefghi", 1), 10);  // the first 3 characters
  EXPECT_EQ(std::string(out, 5), std::string("abc\0#", 5));
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(StrFmtStr(out, "%d", 0, 12345), 5);  // size 0: nothing written
  EXPECT_EQ(out[0], '#');
  // Size 1 has room for the terminator only.
  EXPECT_EQ(StrFmtStr(out, "%d", 1, 12345), 5);
  EXPECT_EQ(out[0], 0);
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(StrFmtStr(out, long600.c_str(), sizeof out), 511);  // a size above 512 is 512
  EXPECT_EQ(out[511], 0);
  EXPECT_EQ(out[512], '#');
  // Reorder lists that do not number the conversions 1 to k once each fail with "".
  for (const char *bad : {"%z%d%z2", "%z%d%z0", "%z%d %d%z1,1", "%z%d", "%z%d%z1,2"}) {
    // Set again in every round, so that the "" of the round before cannot pass for this one's. The
    // lists fail for a number above the count, a 0, a repeated number, no list at all, and more
    // numbers than conversions.
    std::strcpy(out, "untouched");
    EXPECT_EQ(StrFmtStr(out, bad, sizeof out, 1, 2), 0) << bad;
    EXPECT_STREQ(out, "") << bad;
  }
}

// String 1 is the plain format, 2 an order string that swaps its two arguments, and 4 the same
// swap written inside the format. Ids 98 and 99 must stay free, since the tests use them as
// strings that do not load.
const win::StringEntry kStrings[] = {
    {1, "%d owns %s"}, {2, "%V2 %V1"}, {3, "%.1s!"}, {4, "%z%s owns %d%z2,1"},
    {12, "Ann"},       {13, "%s!"},
};

win::HMODULE Module() {
  // A function-local static, so the strings are registered once, on first use, and later calls
  // return the same handle.
  static win::HMODULE module = win::RegisterModule("INTLACCEPT.DLL", kStrings, std::size(kStrings),
                                                   reinterpret_cast<const void *>(&Module));
  return module;
}

int32_t ViaList(char *out, uint32_t size, uint32_t id, ...) {
  va_list args;
  va_start(args, id);
  // The result is kept in a variable because va_end has to run before the function returns.
  const int32_t r = StrGetFmtStrVaList(Module(), id, out, size, args);
  va_end(args);
  return r;
}

TEST(IntlAcceptStr, FormatsById) {
  char out[512];
  EXPECT_EQ(StrGetFmtStr(Module(), 1, out, sizeof out, 3, "Ann"), 10);
  EXPECT_STREQ(out, "3 owns Ann");
  EXPECT_EQ(StrGetLen(Module(), 1, 3, "Ann"), 10);
  EXPECT_EQ(ViaList(out, sizeof out, 1, 4, "Bo"), 9);
  EXPECT_STREQ(out, "4 owns Bo");
  EXPECT_EQ(StrGetFmtStr(Module(), 4, out, sizeof out, 3, "Ann"), 10);
  EXPECT_STREQ(out, "Ann owns 3");
  // 0x10001 has 1 in its low half, so it loads the same string as id 1.
  EXPECT_EQ(StrGetFmtStr(Module(), 0x10001, out, sizeof out, 3, "Ann"), 10);  // low 16 bits
  EXPECT_EQ(StrGetFmtStr(Module(), 1, out, 4, 3, "Ann"), 10);  // the text is cut, not the format
  EXPECT_STREQ(out, "3 o");
  // The usual way to size a buffer: ask for the length, then add 1 for the terminator. "a!" has 2
  // characters, so the size passed is 3.
  EXPECT_EQ(StrGetFmtStr(Module(), 3, out, uint32_t(StrGetLen(Module(), 3, "abc")) + 1, "abc"), 2);
  EXPECT_STREQ(out, "a!");
  std::strcpy(out, "untouched");
  EXPECT_EQ(StrGetFmtStr(Module(), 99, out, sizeof out, 1), 0);  // does not load: ""
  EXPECT_STREQ(out, "");
  std::strcpy(out, "untouched");
  EXPECT_EQ(ViaList(out, sizeof out, 99, 1), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(StrGetLen(Module(), 99, 1), 0);
}

template <class... A>
Formatted Mapped(const char *order, const char *format, A... args) {
  char out[512];
  // A marker that tells the two kinds of failure apart: "" means the call cleared the output,
  // "untouched" that it never wrote to it.
  std::strcpy(out, "untouched");
  const int32_t length = StrGetFmtStrEx(Module(), order, format, out, sizeof out, args...);
  // The length-only call must agree with the formatting call for each mapping tried, including the
  // ones that fail with 0.
  EXPECT_EQ(StrGetLenEx(Module(), order, format, args...), length) << format << " / " << order;
  return {length, std::string(out)};
}

TEST(IntlAcceptStr, ArgumentMapping) {
  // Each "%Vn" puts argument n into the next place of the format. The argument brings its own
  // conversion letter, while width, alignment and precision stay with the place: "%5d|%-5s|"
  // swapped gives "  Ann|3    |", and "%d and %.2f" swapped gives 2.500000, as the first place has
  // no precision. In the last case 0x00010002 prints by "%x" as 10002 and 255 by "%p" as 0:ff. A
  // number beyond the count leaves the place's letter as text, and "%%" is not counted as a place.
  const FmtCase cases[] = {
      {"Ann owns 3", Mapped("%V2 %V1", "%d owns %s", 3, "Ann")},
      {"3 owns Ann", Mapped("%V1 %V2", "%d owns %s", 3, "Ann")},
      {"3 owns s", Mapped("%V1 %V3", "%d owns %s", 3, "Ann")},  // 3 is beyond c = 2
      {"Ann owns 3", Mapped("%V2 %V1", "%d owns %s", 3, INT_STRID(12))},  // a string by id
      {"50% done by Ann", Mapped("%V1 %V2", "%d%% done by %s", 50, "Ann")},
      {"42    |", Mapped("%V1", "%-6d|", 42)},
      {"  Ann|3    |", Mapped("%V2 %V1", "%5d|%-5s|", 3, "Ann")},
      {"Ann owns 3", Mapped(INT_STRID(2), INT_STRID(1), 3, "Ann")},
      {"7 and 2.50", Mapped("%V1 %V2", "%d and %.2f", 7, 2.5)},
      {"2.500000 and 7", Mapped("%V2 %V1", "%d and %.2f", 7, 2.5)},
      {"10002:0:ff", Mapped("%V2 %V1", "%p:%x", 255, 0x00010002)},
  };
  for (const FmtCase &c : cases) {
    EXPECT_EQ(c.got.text, c.expected);
    EXPECT_EQ(c.got.length, int32_t(c.expected.size())) << c.expected;
  }
}

TEST(IntlAcceptStr, ArgumentMappingFailures) {
  // Both strings loaded, then formatting fails: 0 and "".
  Formatted f = Mapped("%1 %2", "%d owns %s", 3, "Ann");  // no "V"
  EXPECT_EQ(f.length, 0);
  EXPECT_EQ(f.text, "");
  f = Mapped("%V2 %V1", "%d owns %s", 3, INT_STRID(99));  // the string argument does not load
  EXPECT_EQ(f.length, 0);
  EXPECT_EQ(f.text, "");
  // A run of 257 percent signs before "V1" makes the order string unusable; it has to fail like
  // the others, with length 0 and an empty output.
  const std::string many = std::string(257, '%') + "V1";
  f = Mapped(many.c_str(), "%d", 3);
  EXPECT_EQ(f.length, 0);
  EXPECT_EQ(f.text, "");
  // One of the two strings does not load: 0, the output untouched.
  f = Mapped(INT_STRID(98), "%d", 3);
  EXPECT_EQ(f.length, 0);
  EXPECT_EQ(f.text, "untouched");
  f = Mapped("%V1", INT_STRID(98), 3);
  EXPECT_EQ(f.length, 0);
  EXPECT_EQ(f.text, "untouched");
  // A small buffer gets the first size - 1 characters; the length is the whole text's.
  char out[8];
  // The whole text is "Ann owns 3", 10 characters; size 4 leaves room for three of them and the
  // terminator.
  EXPECT_EQ(StrGetFmtStrEx(Module(), INT_STRID(2), INT_STRID(1), out, 4, 3, "Ann"), 10);
  EXPECT_STREQ(out, "Ann");
}

}  // namespace
