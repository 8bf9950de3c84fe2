// Round trips: every 32-bit long and every missing-value code made into a value reads back
// unchanged, in both forms, with the documented bits; every other 16-bit code folds into the
// code range as documented.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>
#include <vector>

#include "kvdmdata.h"

namespace {

uint64_t BitsOf(DM_DATA d) { return std::bit_cast<uint64_t>(d); }

uint64_t ExpectedLongBits(int32_t v) {
  return uint64_t{0x7FF8} << 48 | uint64_t{static_cast<uint32_t>(v)} << 16 | 0x0800;
}

// Runs check(v) for all 2^32 longs, split over the processor's threads, and returns the
// number of longs that failed and the first of them.
struct SweepResult {
  uint64_t failures = 0;
  int64_t firstBad = 0;
};

template <typename Check>
SweepResult SweepEveryLong(Check check) {
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  const int64_t total = int64_t{1} << 32;
  std::vector<SweepResult> results(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      int64_t begin = int64_t{INT32_MIN} + total * t / threads;
      int64_t end = int64_t{INT32_MIN} + total * (t + 1) / threads;
      SweepResult &r = results[t];
      for (int64_t i = begin; i < end; ++i)
        if (!check(static_cast<int32_t>(i)) && r.failures++ == 0) r.firstBad = i;
    });
  }
  SweepResult all;
  for (unsigned t = 0; t < threads; ++t) {
    workers[t].join();
    if (results[t].failures != 0 && all.failures == 0) all.firstBad = results[t].firstBad;
    all.failures += results[t].failures;
  }
  return all;
}

// Both forms in one sweep: the sweep is the expensive part, above all in the sanitizer build.
TEST(KvdmdataRoundTrip, EveryLongBothForms) {
  SweepResult r = SweepEveryLong([](int32_t v) {
    DM_DATA d = DM_DataFromLong(v);
    DM_DATA p;
    return BitsOf(d) == ExpectedLongBits(v) && DM_DataToLong(d) == v &&
           DM_PDataFromLong(v, &p) == &p && BitsOf(p) == ExpectedLongBits(v) &&
           DM_PDataToLong(&p) == v;
  });
  EXPECT_EQ(r.failures, 0u) << "first failing long " << r.firstBad;
}

TEST(KvdmdataRoundTrip, LongBoundariesAreLongs) {
  for (int32_t v : {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX}) {
    DM_DATA d = DM_DataFromLong(v);
    EXPECT_EQ(DM_DataGetDataClass(d), DM_DATACLASS_LONG) << v;
    EXPECT_EQ(DM_PDataGetDataType(&d), DM_DATATYPE_LONG) << v;
    EXPECT_EQ(DM_IsDataNumeric(d), 1) << v;
    EXPECT_EQ(DM_PIsDataData(&d), 1) << v;
    EXPECT_EQ(DM_DataToNan(d), DM_NODATA_CODE) << v;
  }
}

TEST(KvdmdataRoundTrip, EveryMissingValueCode) {
  for (uint32_t c = 0x7800; c <= 0x7FFF; ++c) {
    uint16_t code = static_cast<uint16_t>(c);
    uint64_t expected = uint64_t{0x7FF8} << 48 | (c & 0x07FF);
    DM_DATA d = DM_DataFromNan(code);
    DM_DATA p;
    ASSERT_EQ(DM_PDataFromNan(code, &p), &p);
    ASSERT_EQ(BitsOf(d), expected) << std::hex << c;
    ASSERT_EQ(BitsOf(p), expected) << std::hex << c;
    ASSERT_EQ(DM_DataToNan(d), code) << std::hex << c;
    ASSERT_EQ(DM_PDataToNan(&p), code) << std::hex << c;
    ASSERT_EQ(DM_DataGetDataType(d), code) << std::hex << c;
    ASSERT_EQ(DM_PDataGetDataClass(&p), DM_DATACLASS_NAN) << std::hex << c;
    ASSERT_EQ(DM_IsDataData(d), c < 0x7C00 ? 1 : 0) << std::hex << c;
    ASSERT_EQ(DM_PIsDataNumeric(&p), 0) << std::hex << c;
  }
}

TEST(KvdmdataRoundTrip, EveryOtherCodeFoldsIntoTheRange) {
  for (uint32_t c = 0; c <= 0xFFFF; ++c) {
    uint16_t code = static_cast<uint16_t>(c);
    uint16_t expected = (c & 0x8000) ? static_cast<uint16_t>(0x7800 | (c & 0x000F))
                                     : static_cast<uint16_t>(0x7800 | (c & 0x07FF));
    DM_DATA d = DM_DataFromNan(code);
    DM_DATA p;
    DM_PDataFromNan(code, &p);
    ASSERT_EQ(BitsOf(d), BitsOf(p)) << std::hex << c;
    ASSERT_EQ(BitsOf(d), uint64_t{0x7FF8} << 48 | (c & 0x87FF)) << std::hex << c;
    ASSERT_EQ(DM_DataToNan(d), expected) << std::hex << c;
    ASSERT_EQ(DM_PDataToNan(&p), expected) << std::hex << c;
  }
}

TEST(KvdmdataRoundTrip, ValuesSurviveCopiesBitForBit) {
  // Values travel through callers as plain doubles; copying must never quiet or canonicalise.
  const uint64_t patterns[] = {0x7FF0000000010800, 0xFFF4000000000010, 0x7FF8ABCDEF011403,
                               0xFFF000000000FFFF};
  for (uint64_t b : patterns) {
    DM_DATA d = std::bit_cast<DM_DATA>(b);
    DM_DATA copy = d;
    volatile DM_DATA through = copy;
    EXPECT_EQ(BitsOf(through), b);
    EXPECT_EQ(DM_PDataGetDataClass(&copy), DM_DataGetDataClass(through));
  }
}

}  // namespace
