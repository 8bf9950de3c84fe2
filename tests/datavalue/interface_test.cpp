// The interface as a client sees it: the named values, the exact type of every export
// (argument order and widths), and the header used from C, where the value crosses the
// call as a plain double.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <type_traits>

#include "kvdmdata.h"

#ifdef KVDMDATA_NO_INLINE
#define KV_SUITE(name) Kvdmdata##name
#else
#define KV_SUITE(name) KvdmdataInline##name
#endif

extern "C" int kvdmdata_c_check(void);

namespace {

template <class Want, class Have>
constexpr bool kSame = std::is_same_v<Want, Have>;

static_assert(kSame<uint16_t (*)(void), decltype(&DMD_GetAPIVersion)>);
static_assert(kSame<DM_DATA (*)(int32_t), decltype(&DM_DataFromLong)>);
static_assert(kSame<DM_DATA (*)(uint16_t), decltype(&DM_DataFromNan)>);
static_assert(kSame<int (*)(DM_DATA), decltype(&DM_DataGetDataClass)>);
static_assert(kSame<uint16_t (*)(DM_DATA), decltype(&DM_DataGetDataType)>);
static_assert(kSame<int32_t (*)(DM_DATA), decltype(&DM_DataToLong)>);
static_assert(kSame<uint16_t (*)(DM_DATA), decltype(&DM_DataToNan)>);
static_assert(kSame<int (*)(DM_DATA), decltype(&DM_IsDataData)>);
static_assert(kSame<int (*)(DM_DATA), decltype(&DM_IsDataNumeric)>);
static_assert(kSame<DM_DATA *(*)(int32_t, DM_DATA *), decltype(&DM_PDataFromLong)>);
static_assert(kSame<DM_DATA *(*)(uint16_t, DM_DATA *), decltype(&DM_PDataFromNan)>);
static_assert(kSame<int (*)(const DM_DATA *), decltype(&DM_PDataGetDataClass)>);
static_assert(kSame<uint16_t (*)(const DM_DATA *), decltype(&DM_PDataGetDataType)>);
static_assert(kSame<int32_t (*)(const DM_DATA *), decltype(&DM_PDataToLong)>);
static_assert(kSame<uint16_t (*)(const DM_DATA *), decltype(&DM_PDataToNan)>);
static_assert(kSame<int (*)(const DM_DATA *), decltype(&DM_PIsDataData)>);
static_assert(kSame<int (*)(const DM_DATA *), decltype(&DM_PIsDataNumeric)>);
static_assert(sizeof(DM_DATA) == 8);

TEST(KV_SUITE(Interface), NamedValues) {
  EXPECT_EQ(DM_DATACLASS_NUMBER, -3);
  EXPECT_EQ(DM_DATACLASS_LONG, -2);
  EXPECT_EQ(DM_DATACLASS_HANDLE, -4);
  EXPECT_EQ(DM_DATACLASS_NAN, -30);
  EXPECT_EQ(DM_DATATYPE_NUMBER, 0x0C00);
  EXPECT_EQ(DM_DATATYPE_LONG, 0x0800);
  EXPECT_EQ(DM_NA_CODE, 0x7810);
  EXPECT_EQ(DM_NODATA_CODE, 0x7C00);
}

// Calls through function pointers always reach the library's own definitions, whatever
// the caller inlines.
TEST(KV_SUITE(Interface), ExportedDefinitionsAgreeWithTheCallersView) {
  const uint64_t patterns[] = {0x3FF8000000000000, 0x7FF8FFFFFFFF0800, 0x7FF8000000000010,
                               0x7FF8000000008005, 0x7FF8004000011403, 0x7FF8000000001800,
                               0xFFF0000000000000};
  int (*volatile cls)(DM_DATA) = &DM_DataGetDataClass;
  uint16_t (*volatile type)(DM_DATA) = &DM_DataGetDataType;
  uint16_t (*volatile nan)(const DM_DATA *) = &DM_PDataToNan;
  for (uint64_t b : patterns) {
    const DM_DATA d = std::bit_cast<DM_DATA>(b);
    EXPECT_EQ(cls(d), DM_DataGetDataClass(d)) << std::hex << b;
    EXPECT_EQ(type(d), DM_DataGetDataType(d)) << std::hex << b;
    EXPECT_EQ(nan(&d), DM_DataToNan(d)) << std::hex << b;
  }
}

TEST(KV_SUITE(Interface), UsableFromC) { EXPECT_EQ(kvdmdata_c_check(), 0); }

}  // namespace
