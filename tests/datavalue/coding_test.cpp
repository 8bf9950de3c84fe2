// Classification and reading of data values: a table of bit patterns covering every row of
// the class and data-type tables, each checked through the value and the pointer form, the
// null-pointer results, and a randomized check against a step-by-step reading of the rules.
// Built twice: against the exported functions and against the header's inline forms; the
// suite names say which.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kvdmdata.h"

#ifdef KVDMDATA_NO_INLINE
// Both builds define the same tests, and the prefix keeps their results apart in the output.
#define KV_SUITE(name) Kvdmdata##name
#else
#define KV_SUITE(name) KvdmdataInline##name
#endif
#define TABLE KV_SUITE(Table)

namespace {

// Also the correct reading of a stored INT32_MIN, so the long alone cannot tell the two apart; the
// class can.
constexpr int32_t kNotLong = INT32_MIN;

// Copies the bit pattern with no numeric conversion, which the NaN patterns here depend on.
DM_DATA Value(uint64_t bits) { return std::bit_cast<DM_DATA>(bits); }
uint64_t BitsOf(DM_DATA d) { return std::bit_cast<uint64_t>(d); }

// One bit pattern with the result expected from each reader. The rows below fill the fields by
// position, so their order matters.
struct Case {
  const char *what;
  // Read as a 16-bit top word, a 32-bit middle and a 16-bit kind word. 0x7FF8FFFFFFFF0800 has top
  // word 0x7FF8, middle 0xFFFFFFFF (the long -1) and kind word 0x0800.
  uint64_t bits;
  int cls;
  // For class -30 this is the missing-value code: the kind word 0x0010 reads as 0x7810.
  uint16_t type;
  int32_t asLong;
  // 0x7C00, the no-data code, for values that are not of class -30.
  uint16_t asNan;
  // 0 only for codes from 0x7C00 to 0x7FFF; unknown kinds and handles count as data.
  int data;
  int numeric;
};

// Expected results written out by hand from the coding rules.
const Case kCases[] = {
    // numbers: exponent bits not all ones, whatever the low words hold
    {"zero", 0x0000000000000000, -3, 0x0C00, kNotLong, 0x7C00, 1, 1},
    {"negative zero", 0x8000000000000000, -3, 0x0C00, kNotLong, 0x7C00, 1, 1},
    {"1.5", 0x3FF8000000000000, -3, 0x0C00, kNotLong, 0x7C00, 1, 1},
    {"-2.25", 0xC002000000000000, -3, 0x0C00, kNotLong, 0x7C00, 1, 1},
    {"smallest subnormal", 0x0000000000000001, -3, 0x0C00, kNotLong, 0x7C00, 1, 1},
    {"largest finite", 0x7FEFFFFFFFFFFFFF, -3, 0x0C00, kNotLong, 0x7C00, 1, 1},
    {"most negative finite", 0xFFEFFFFFFFFFFFFF, -3, 0x0C00, kNotLong, 0x7C00, 1, 1},
    {"number with a long's low words", 0x7FE8000000050800, -3, 0x0C00, kNotLong, 0x7C00, 1, 1},
    {"number with an NA kind word", 0x4000000000000010, -3, 0x0C00, kNotLong, 0x7C00, 1, 1},
    // infinities and the processors' default NaNs: kind word 0
    {"+infinity", 0x7FF0000000000000, -30, 0x7800, kNotLong, 0x7800, 1, 0},
    {"-infinity", 0xFFF0000000000000, -30, 0x7800, kNotLong, 0x7800, 1, 0},
    {"x86-64 default NaN", 0xFFF8000000000000, -30, 0x7800, kNotLong, 0x7800, 1, 0},
    {"positive quiet NaN", 0x7FF8000000000000, -30, 0x7800, kNotLong, 0x7800, 1, 0},
    // missing-value codes, kind word below 0x0800
    {"NA", 0x7FF8000000000010, -30, 0x7810, kNotLong, 0x7810, 1, 0},
    {"NA, sign set", 0xFFF8000000000010, -30, 0x7810, kNotLong, 0x7810, 1, 0},
    {"NA, signalling top word", 0x7FF4000000000010, -30, 0x7810, kNotLong, 0x7810, 1, 0},
    {"NA with a payload", 0x7FF8123456780010, -30, 0x7810, kNotLong, 0x7810, 1, 0},
    {"last code that is data", 0x7FF80000000003FF, -30, 0x7BFF, kNotLong, 0x7BFF, 1, 0},
    {"not data", 0x7FF8000000000400, -30, 0x7C00, kNotLong, 0x7C00, 0, 0},
    {"not data, sign set", 0xFFF8000000000400, -30, 0x7C00, kNotLong, 0x7C00, 0, 0},
    {"not data 0x7C01", 0x7FF8000000000401, -30, 0x7C01, kNotLong, 0x7C01, 0, 0},
    {"kind word 0x07FF", 0x7FF80000000007FF, -30, 0x7FFF, kNotLong, 0x7FFF, 0, 0},
    // codes with bit 15 set: only the low four bits survive
    {"kind word 0x8000", 0x7FF8000000008000, -30, 0x7800, kNotLong, 0x7800, 1, 0},
    {"kind word 0x8005", 0x7FF8000000008005, -30, 0x7805, kNotLong, 0x7805, 1, 0},
    {"kind word 0x8010", 0x7FF8000000008010, -30, 0x7800, kNotLong, 0x7800, 1, 0},
    {"kind word 0x87FF", 0x7FF80000000087FF, -30, 0x780F, kNotLong, 0x780F, 1, 0},
    {"kind word 0xFC00", 0xFFF800000000FC00, -30, 0x7800, kNotLong, 0x7800, 1, 0},
    {"kind word 0xFFFF", 0x7FF800000000FFFF, -30, 0x780F, kNotLong, 0x780F, 1, 0},
    // longs: kind words 0x0800-0x0BFF
    {"long 0", 0x7FF8000000000800, -2, 0x0800, 0, 0x7C00, 1, 1},
    {"long -1", 0x7FF8FFFFFFFF0800, -2, 0x0800, -1, 0x7C00, 1, 1},
    {"long INT32_MAX", 0x7FF87FFFFFFF0800, -2, 0x0800, INT32_MAX, 0x7C00, 1, 1},
    {"long INT32_MIN", 0x7FF8800000000800, -2, 0x0800, INT32_MIN, 0x7C00, 1, 1},
    {"long, sign set", 0xFFF8000000070800, -2, 0x0800, 7, 0x7C00, 1, 1},
    {"long, infinity top word", 0x7FF0000000070800, -2, 0x0800, 7, 0x7C00, 1, 1},
    {"long, kind word 0x0BFF", 0x7FF8000000070BFF, -2, 0x0800, 7, 0x7C00, 1, 1},
    // unknown kinds: class 0, type 0, counted as data
    {"kind word 0x0C00", 0x7FF8000000000C00, 0, 0, kNotLong, 0x7C00, 1, 0},
    {"kind word 0x0FFF", 0x7FF8000000070FFF, 0, 0, kNotLong, 0x7C00, 1, 0},
    {"kind word 0x1800", 0x7FF8000000001800, 0, 0, kNotLong, 0x7C00, 1, 0},
    {"kind word 0x7FFF", 0xFFF0000000007FFF, 0, 0, kNotLong, 0x7C00, 1, 0},
    {"kind word 0x0C00, sign set", 0xFFF8000000000C00, 0, 0, kNotLong, 0x7C00, 1, 0},
    // handles: kind words 0x1000-0x17FF, type in the low eleven bits
    {"handle kind word 0x1000", 0x7FF8004000011000, -4, 0x0000, kNotLong, 0x7C00, 1, 0},
    {"handle of type 3", 0x7FF8004000011003, -4, 0x0003, kNotLong, 0x7C00, 1, 0},
    {"handle kind word 0x1403", 0x7FF8004000011403, -4, 0x0403, kNotLong, 0x7C00, 1, 0},
    {"handle kind word 0x17FF", 0xFFF80000000017FF, -4, 0x07FF, kNotLong, 0x7C00, 1, 0},
};

// Short names in test output instead of a byte dump.
void PrintTo(const Case &c, std::ostream *os) { *os << c.what; }

// Has no state of its own; each TEST_P below runs once for each row of kCases.
class TABLE : public ::testing::TestWithParam<Case> {};

TEST_P(TABLE, ValueForm) {
  const Case &c = GetParam();
  DM_DATA d = Value(c.bits);
  EXPECT_EQ(DM_DataGetDataClass(d), c.cls);
  EXPECT_EQ(DM_DataGetDataType(d), c.type);
  EXPECT_EQ(DM_DataToLong(d), c.asLong);
  EXPECT_EQ(DM_DataToNan(d), c.asNan);
  EXPECT_EQ(DM_IsDataData(d), c.data);
  EXPECT_EQ(DM_IsDataNumeric(d), c.numeric);
}

TEST_P(TABLE, PointerForm) {
  const Case &c = GetParam();
  const DM_DATA d = Value(c.bits);
  EXPECT_EQ(DM_PDataGetDataClass(&d), c.cls);
  EXPECT_EQ(DM_PDataGetDataType(&d), c.type);
  EXPECT_EQ(DM_PDataToLong(&d), c.asLong);
  EXPECT_EQ(DM_PDataToNan(&d), c.asNan);
  EXPECT_EQ(DM_PIsDataData(&d), c.data);
  EXPECT_EQ(DM_PIsDataNumeric(&d), c.numeric);
  // Compares bits, because a NaN is never equal to itself as a number.
  EXPECT_EQ(BitsOf(d), c.bits) << "a reader changed the value";
}

TEST_P(TABLE, InlineCodingAgrees) {
  const Case &c = GetParam();
  EXPECT_EQ(kvdmdata::ClassOfBits(c.bits), c.cls);
  EXPECT_EQ(kvdmdata::TypeOfBits(c.bits), c.type);
  EXPECT_EQ(kvdmdata::LongOfBits(c.bits), c.asLong);
  EXPECT_EQ(kvdmdata::NanOfBits(c.bits), c.asNan);
  // These forms give a truth value, so the table's 1 or 0 is turned into one first.
  EXPECT_EQ(kvdmdata::IsDataBits(c.bits), c.data == 1);
  EXPECT_EQ(kvdmdata::IsNumericBits(c.bits), c.numeric == 1);
}

// Test names may hold only letters, digits and underscores, and must be unique. "+infinity" and
// "-infinity" both turn into "_infinity", so the row index is added: "1.5" becomes "1_5_2".
std::string CaseName(const ::testing::TestParamInfo<Case> &info) {
  std::string name;
  for (const char *p = info.param.what; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Kvdmdata, TABLE, ::testing::ValuesIn(kCases), CaseName);

TEST(KV_SUITE(Making), LongMinusOne) {
  DM_DATA d = DM_DataFromLong(-1);
  uint64_t b = BitsOf(d);
  // Checks the three fields separately. The middle one must hold all 32 bits of -1 without its
  // sign spilling into the top word.
  EXPECT_EQ(b >> 48, 0x7FF8u);
  EXPECT_EQ((b >> 16) & 0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_EQ(b & 0xFFFF, 0x0800u);
  EXPECT_EQ(DM_DataToLong(d), -1);
  EXPECT_EQ(DM_DataGetDataClass(d), DM_DATACLASS_LONG);
  EXPECT_EQ(DM_DataGetDataType(d), DM_DATATYPE_LONG);
}

TEST(KV_SUITE(Making), NamedCodes) {
  DM_DATA na = DM_DataFromNan(DM_NA_CODE);
  // Storing drops the 0x7800 bits of the code and reading puts them back, so 0x7810 is kept as
  // kind word 0x0010.
  EXPECT_EQ(BitsOf(na), 0x7FF8000000000010u);
  EXPECT_EQ(DM_DataGetDataClass(na), DM_DATACLASS_NAN);
  EXPECT_EQ(DM_DataGetDataType(na), DM_NA_CODE);
  EXPECT_EQ(DM_IsDataData(na), 1);
  EXPECT_EQ(DM_DataToNan(na), DM_NA_CODE);

  DM_DATA none = DM_DataFromNan(DM_NODATA_CODE);
  EXPECT_EQ(BitsOf(none), 0x7FF8000000000400u);
  EXPECT_EQ(DM_IsDataData(none), 0);
  // Covers the 1024 codes that do not count as data, not just the named one.
  for (unsigned c = 0x7C00; c <= 0x7FFF; ++c)
    ASSERT_EQ(DM_IsDataData(DM_DataFromNan(static_cast<uint16_t>(c))), 0) << std::hex << c;
}

TEST(KV_SUITE(Making), CodeWithBit15) {
  DM_DATA d = DM_DataFromNan(0x8005);
  EXPECT_EQ(BitsOf(d), 0x7FF8000000008005u);
  // With bit 15 set the code does not come back unchanged: reading keeps the low four bits and
  // adds 0x7800, so 0x8005 gives 0x7805.
  EXPECT_EQ(DM_DataToNan(d), 0x7805);
}

TEST(KV_SUITE(Making), PointerFormsWriteTheSameBits) {
  DM_DATA out = 0;
  // The pointer makers return their destination, so a call can be used as an argument.
  EXPECT_EQ(DM_PDataFromLong(-123456, &out), &out);
  EXPECT_EQ(BitsOf(out), BitsOf(DM_DataFromLong(-123456)));
  // The code overwrites a value that was a long: nothing of the long is left.
  EXPECT_EQ(DM_PDataFromNan(0x7C17, &out), &out);
  // 0x7C17 without its 0x7800 bits is 0x0417. The middle 32 bits must be zero again, although the
  // long had filled them.
  EXPECT_EQ(BitsOf(out), 0x7FF8000000000417u);
}

TEST(KV_SUITE(Making), IsNanAgreesForMadeValues) {
  // A made value is a NaN to every float test, so clients never take it for a number.
  EXPECT_TRUE(std::isnan(DM_DataFromLong(0)));
  EXPECT_TRUE(std::isnan(DM_DataFromNan(0x7800)));
}

TEST(KV_SUITE(Null), ReadersGiveTheirNullResults) {
  EXPECT_EQ(DM_PDataGetDataClass(nullptr), 0);
  EXPECT_EQ(DM_PDataGetDataType(nullptr), 0);
  EXPECT_EQ(DM_PDataToLong(nullptr), INT32_MIN);
  EXPECT_EQ(DM_PDataToNan(nullptr), DM_NODATA_CODE);
  // Null reads as class 0 and type 0, like an unknown kind, and those count as data, even though
  // DM_PDataToNan gives the no-data code for it.
  EXPECT_EQ(DM_PIsDataData(nullptr), 1);
  EXPECT_EQ(DM_PIsDataNumeric(nullptr), 0);
}

TEST(KV_SUITE(Null), MakersRefuseANullDestination) {
  EXPECT_EQ(DM_PDataFromLong(5, nullptr), nullptr);
  EXPECT_EQ(DM_PDataFromNan(DM_NA_CODE, nullptr), nullptr);
}

TEST(KV_SUITE(Version), IsFour) { EXPECT_EQ(DMD_GetAPIVersion(), 4); }

// The rules read step by step, as a reference for the table-driven coding.
int ReferenceClass(uint64_t b) {
  uint16_t top = static_cast<uint16_t>(b >> 48);
  // An exponent that is not all ones is an ordinary number, whatever the low words hold. The mask
  // leaves out the sign bit.
  if ((top & 0x7FF0) != 0x7FF0) return -3;
  // Signed on purpose: kind words with bit 15 set become negative and so fall under the test for
  // missing-value codes below.
  int16_t k = static_cast<int16_t>(b & 0xFFFF);
  if (k < 0x0800) return -30;
  // Bits 10 and up give the kind: 0x0800 to 0x0BFF give -2, 0x1000 to 0x13FF give -4 and 0x1400 to
  // 0x17FF give -5, which is folded into -4. The rest, such as 0x0C00 with -3, end as 0, so a kind
  // word never yields the class of a number.
  int t = -(k >> 10);
  if (t == -5) t = -4;
  return (t == -4 || t == -2) ? t : 0;
}

uint16_t ReferenceType(uint64_t b) {
  uint16_t k = static_cast<uint16_t>(b & 0xFFFF);
  switch (ReferenceClass(b)) {
    case -3: return 0x0C00;
    case -2: return 0x0800;
    // Keeps eleven bits, so the kind word 0x1403 has type 0x0403 and not 0x0003.
    case -4: return k & 0x07FF;
    // 0x0010 becomes 0x7810. With bit 15 set only the low four bits are kept, so 0x87FF becomes
    // 0x780F.
    case -30: return (k & 0x8000) ? (0x7800 | (k & 0x000F)) : (k | 0x7800);
    default: return 0;
  }
}

TEST(KV_SUITE(Model), RandomPatternsMatchTheStepByStepRules) {
  // The fixed seed makes each run test the same patterns, so a failure can be repeated.
  std::mt19937_64 rng(20261226);
  const uint16_t tops[] = {0x7FF0, 0x7FF8, 0x7FFF, 0xFFF0, 0xFFF8, 0xFFFF, 0x7FEF, 0x0000};
  for (int i = 0; i < 200000; ++i) {
    uint64_t b = rng();
    // A random top word has an exponent of all ones only once in 2048 draws, so three patterns in
    // four get a listed one. Six of those eight lead to the kind word rules and two are plain
    // numbers.
    if (i % 4 != 0) b = (b & 0x0000FFFFFFFFFFFF) | uint64_t{tops[rng() % 8]} << 48;
    const DM_DATA d = Value(b);
    int cls = ReferenceClass(b);
    uint16_t type = ReferenceType(b);
    // The long is the middle 32 bits, taken as unsigned first so that the cut drops the top word.
    int32_t asLong = cls == -2 ? static_cast<int32_t>(static_cast<uint32_t>(b >> 16)) : INT32_MIN;
    // Only class -30 has types from 0x7800 up: numbers give 0x0C00, longs 0x0800 and handles at
    // most 0x07FF.
    uint16_t asNan = type >= 0x7800 ? type : 0x7C00;
    // All five bits of the mask must be set: 0x7C01 is not data, while 0x7BFF and a number's
    // 0x0C00 are.
    int data = (type & 0x7C00) == 0x7C00 ? 0 : 1;
    int numeric = (cls == -2 || cls == -3) ? 1 : 0;
    ASSERT_EQ(DM_DataGetDataClass(d), cls) << std::hex << b;
    ASSERT_EQ(DM_PDataGetDataClass(&d), cls) << std::hex << b;
    ASSERT_EQ(DM_DataGetDataType(d), type) << std::hex << b;
    ASSERT_EQ(DM_PDataGetDataType(&d), type) << std::hex << b;
    ASSERT_EQ(DM_DataToLong(d), asLong) << std::hex << b;
    ASSERT_EQ(DM_PDataToLong(&d), asLong) << std::hex << b;
    ASSERT_EQ(DM_DataToNan(d), asNan) << std::hex << b;
    ASSERT_EQ(DM_PDataToNan(&d), asNan) << std::hex << b;
    ASSERT_EQ(DM_IsDataData(d), data) << std::hex << b;
    ASSERT_EQ(DM_PIsDataData(&d), data) << std::hex << b;
    ASSERT_EQ(DM_IsDataNumeric(d), numeric) << std::hex << b;
    ASSERT_EQ(DM_PIsDataNumeric(&d), numeric) << std::hex << b;
  }
}

TEST(KV_SUITE(Model), EveryKindWordUnderEveryNonNumberTopWordClass) {
  // All 65536 kind words, with a NaN top word of each sign and an infinity top word.
  const uint16_t tops[] = {0x7FF0, 0x7FF8, 0xFFF0, 0xFFF8};
  // Four top words with 65536 kind words each make 262144 patterns, so no limit between kinds is
  // left to chance.
  for (uint16_t top : tops)
    for (uint32_t k = 0; k <= 0xFFFF; ++k) {
      // The fixed middle part is not zero, so a reader that let it leak into the kind word would
      // show up here.
      uint64_t b = uint64_t{top} << 48 | uint64_t{0x12345678} << 16 | k;
      const DM_DATA d = Value(b);
      // The class goes through the value form and the type through the pointer form, so both are
      // run over all the kind words.
      ASSERT_EQ(DM_DataGetDataClass(d), ReferenceClass(b)) << std::hex << b;
      ASSERT_EQ(DM_PDataGetDataType(&d), ReferenceType(b)) << std::hex << b;
    }
}

}  // namespace
