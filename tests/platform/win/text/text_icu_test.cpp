// The generated code-page tables checked against ICU, an independent implementation of
// the same code pages and of Unicode's character properties: lead bytes, classification
// and case mapping of single bytes, case pairs of double-byte characters, and the
// narrow -> wide conversion wherever both sides define a character.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <optional>
#include <string>

#include "win/test_hooks.h"
#include "win/text.h"

namespace {

// Compares the library's code-page functions with ICU, byte by byte and pair by pair, for six
// Windows code pages. The parameterized fixture sets KV_ACP and reloads the tables before each
// test, while the converter is opened by ICU's name for the same page. ICU decodes a byte or pair
// to a code point, its Unicode properties give the expected answer, and a case image is encoded
// back into the page for comparison. What ICU does not define is skipped, so the tests also
// require a minimum number of comparisons. Every test has to check that the converter opened
// before it uses the helpers.
struct Converter {
  explicit Converter(const char *name) {
    UErrorCode e = U_ZERO_ERROR;
    cnv = ucnv_open(name, &e);
    if (U_FAILURE(e)) cnv = nullptr;
    // ICU functions return at once when handed an error code that already holds a failure, so it
    // is reset before the next calls.
    e = U_ZERO_ERROR;
    if (cnv) {
      // By default ICU replaces what it cannot convert with a substitute character. Stopping turns
      // that into an error, which Decode and Encode report as nothing.
      ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
      ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
    }
  }
  ~Converter() {
    if (cnv) ucnv_close(cnv);
  }
  // The one code point that `bytes` decode to as a whole, or nothing.
  std::optional<UChar32> Decode(const std::string &bytes) {
    UChar out[8];
    UErrorCode e = U_ZERO_ERROR;
    // Clears any state that an earlier conversion, perhaps one stopped halfway, left in the
    // converter.
    ucnv_reset(cnv);
    int32_t n = ucnv_toUChars(cnv, out, 8, bytes.data(), int32_t(bytes.size()), &e);
    // Two units mean two characters or a surrogate pair; neither is the single character the
    // callers compare.
    if (U_FAILURE(e) || n != 1 || U16_IS_SURROGATE(out[0])) return std::nullopt;
    return out[0];
  }
  // Whether ICU takes `lead` and some trail byte as one character.
  bool IsLead(uint8_t lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      char in[2] = {char(lead), char(trail)};
      const char *src = in;
      UErrorCode e = U_ZERO_ERROR;
      ucnv_reset(cnv);
      ucnv_getNextUChar(cnv, &src, in + 2, &e);
      // What counts is how far ICU moved, not its result or error: a pair taken whole marks a lead
      // byte even if it stands for no character.
      if (src - in == 2) return true;
    }
    return false;
  }
  std::optional<std::string> Encode(UChar32 c) {
    UChar in[2];
    int32_t len = 0;
    // Writes one or two units and advances len to match, so the two-unit array is enough for any
    // code point.
    U16_APPEND_UNSAFE(in, len, c);
    char out[8];
    UErrorCode e = U_ZERO_ERROR;
    ucnv_reset(cnv);
    int32_t n = ucnv_fromUChars(cnv, out, 8, in, len, &e);
    if (U_FAILURE(e) || n <= 0) return std::nullopt;
    return std::string(out, size_t(n));
  }
  UConverter *cnv = nullptr;
};

struct Page {
  uint32_t cp;
  const char *icuName;
};

// GoogleTest finds this by argument-dependent lookup and shows the number in its messages instead
// of the raw bytes of the struct.
void PrintTo(const Page &p, std::ostream *os) { *os << p.cp; }

class KvwinTextIcu : public ::testing::TestWithParam<Page> {
 protected:
  void SetUp() override {
    setenv("KV_ACP", std::to_string(GetParam().cp).c_str(), 1);
    // The code page is read at first use and then kept, so the variable takes effect only after a
    // reload; TearDown reloads again for the same reason.
    win::TestReloadCodePages();
    ASSERT_EQ(win::GetACP(), GetParam().cp);
  }
  void TearDown() override {
    unsetenv("KV_ACP");
    win::TestReloadCodePages();
  }
};

TEST_P(KvwinTextIcu, LeadBytesAgree) {
  Converter icu(GetParam().icuName);
  ASSERT_NE(icu.cnv, nullptr);
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(win::IsDBCSLeadByte(uint8_t(b)) != 0, icu.IsLead(uint8_t(b))) << std::hex << b;
}

TEST_P(KvwinTextIcu, SingleBytesAgree) {
  Converter icu(GetParam().icuName);
  ASSERT_NE(icu.cnv, nullptr);
  int checked = 0;
  for (int b = 1; b < 256; ++b) {
    if (win::IsDBCSLeadByte(uint8_t(b))) continue;
    std::optional<UChar32> u = icu.Decode(std::string(1, char(b)));
    if (!u) continue;
    ++checked;
    char c = char(b);
    EXPECT_EQ(win::IsCharAlphaA(c) != 0, bool(u_isalpha(*u))) << std::hex << b;
    EXPECT_EQ(win::IsCharUpperA(c) != 0, bool(u_isupper(*u))) << std::hex << b;
    EXPECT_EQ(win::IsCharLowerA(c) != 0, bool(u_islower(*u))) << std::hex << b;
    EXPECT_EQ(win::IsCharAlphaNumericA(c) != 0, bool(u_isalnum(*u))) << std::hex << b;
    for (bool upper : {true, false}) {
      UChar32 mapped = upper ? u_toupper(*u) : u_tolower(*u);
      // The byte itself is expected unless its case image exists in the page as one byte. In 1252,
      // 0xFF has the capital U+0178, which encodes to 0x9F; 0xB5 has the capital U+039C, which the
      // page lacks, so it stays 0xB5.
      unsigned expected = unsigned(b);
      if (mapped != *u) {
        std::optional<std::string> e = icu.Encode(mapped);
        if (e && e->size() == 1) expected = uint8_t((*e)[0]);
      }
      unsigned got = upper ? win::CharUpperCharA(unsigned(b)) : win::CharLowerCharA(unsigned(b));
      EXPECT_EQ(got, expected) << (upper ? "upper " : "lower ") << std::hex << b;
      // The narrow -> wide conversion agrees where ICU defines the byte.
      char16_t w = 0;
      ASSERT_EQ(win::MultiByteToWideChar(0, &c, 1, &w, 1), 1);
      // (Controls are left out: ICU's 932 table swaps some, as IBM's code pages do.)
      if (w != 0xFFFD && b >= 0x20 && b != 0x7F) {
        EXPECT_EQ(UChar32(w), *u) << std::hex << b;
      }
    }
  }
  // Keeps the test from passing emptily if ICU were to decode hardly anything.
  EXPECT_GT(checked, 120);
}

TEST_P(KvwinTextIcu, DoubleByteCaseAndConversionAgree) {
  Converter icu(GetParam().icuName);
  ASSERT_NE(icu.cnv, nullptr);
  // These pages have no lead bytes, so no pair would be found and the minimum counts at the end
  // would fail.
  if (GetParam().cp == 1252 || GetParam().cp == 874) GTEST_SKIP() << "single-byte code page";
  int pairs = 0, mapped = 0, converted = 0;
  for (int lead = 0x81; lead < 0xFF; ++lead) {
    if (!win::IsDBCSLeadByte(uint8_t(lead))) continue;
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      // The braces build a string of these two bytes; parentheses would mean a count and a fill
      // character.
      std::string ch{char(lead), char(trail)};
      std::optional<UChar32> u = icu.Decode(ch);
      if (!u) continue;
      ++pairs;
      char16_t w = 0;
      ASSERT_EQ(win::MultiByteToWideChar(0, ch.data(), 2, &w, 1), 1);
      // U+E000 to U+F8FF is the private use area, whose characters have no fixed meaning, so the
      // two tables need not agree there.
      if (w != 0xFFFD && !(*u >= 0xE000 && *u <= 0xF8FF)) {
        ++converted;
        EXPECT_EQ(UChar32(w), *u) << std::hex << lead << " " << trail;
      }
      for (bool upper : {true, false}) {
        std::string s = ch;
        if (upper) win::CharUpperBuffA(s.data(), 2);
        else win::CharLowerBuffA(s.data(), 2);
        UChar32 want = upper ? u_toupper(*u) : u_tolower(*u);
        std::optional<std::string> image = want != *u ? icu.Encode(want) : std::nullopt;
        // Mapping happens in place in two bytes, so an image of another length cannot be stored,
        // and the pair has to stay as it was.
        if (image && image->size() == 2) {
          ++mapped;
          // Our image may be another code of the same character (duplicate rows).
          EXPECT_EQ(icu.Decode(s), want) << std::hex << lead << " " << trail;
        } else {
          EXPECT_EQ(s, ch) << std::hex << lead << " " << trail;
        }
      }
    }
  }
  EXPECT_GT(pairs, 5000);
  EXPECT_GT(mapped, 60);
  EXPECT_GT(converted, 5000);
}

// The last argument names each instance by its number, as test names may not contain the hyphen of
// ICU's converter names.
INSTANTIATE_TEST_SUITE_P(CodePages, KvwinTextIcu,
                         ::testing::Values(Page{1252, "windows-1252"}, Page{874, "windows-874"},
                                           Page{932, "windows-932"}, Page{936, "windows-936"},
                                           Page{949, "windows-949"}, Page{950, "windows-950"}),
                         [](const auto &info) { return std::to_string(info.param.cp); });

}  // namespace
