// Classifying 10,000,000 mixed data values with DM_DataGetDataClass, against a plain
// std::isnan loop over the same values, timed back to back. Measured two ways: as an
// optimised C++ client compiles the call (the header's inline form; goal at most 1.5 times
// the NaN loop), and through the exported symbol (one call into the shared library per
// value, which no caller can inline; goal at most 2.5 times). Both ratios are medians of
// interleaved repetitions, printed at the end with their spread. For scale, a third line
// times the same loop calling, through the same kind of pointer, a function in a shared
// library of its own that only returns its argument's low bit: what any exported call costs
// here before it does any work.
#include "paired_ratio.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kvdmdata.h"

namespace {

constexpr size_t kValueCount = 10'000'000;

// Numbers, longs, handles, missing-value codes, infinities, default NaNs and unknown kinds,
// shuffled so that no kind comes in runs.
const std::vector<DM_DATA> &MixedValues() {
  static const std::vector<DM_DATA> values = [] {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> number(-1e9, 1e9);
    std::vector<DM_DATA> v;
    v.reserve(kValueCount);
    for (size_t i = 0; i < kValueCount; ++i) {
      uint64_t r = rng();
      switch (r % 8) {
        case 0:
        case 1: v.push_back(number(rng)); break;
        case 2: v.push_back(DM_DataFromLong(static_cast<int32_t>(r >> 32))); break;
        case 3: v.push_back(DM_DataFromNan(r & 0x100 ? DM_NA_CODE : DM_NODATA_CODE)); break;
        case 4: v.push_back(std::bit_cast<DM_DATA>(kvdmdata::HandleBits(
                    static_cast<uint32_t>(r >> 32), static_cast<uint16_t>(r >> 16)))); break;
        case 5: v.push_back(std::bit_cast<DM_DATA>(uint64_t{0xFFF8} << 48)); break;
        case 6: v.push_back(r & 0x100 ? INFINITY : -INFINITY); break;
        default: v.push_back(std::bit_cast<DM_DATA>(uint64_t{0x7FF8} << 48 | 0x1800)); break;
      }
    }
    return v;
  }();
  return values;
}

int64_t CountNans(const std::vector<DM_DATA> &values) {
  int64_t count = 0;
  for (DM_DATA d : values) count += std::isnan(d) ? 1 : 0;
  return count;
}

// The exported function itself: a call through a pointer the compiler cannot see through.
int (*volatile g_exportedClass)(DM_DATA) = &DM_DataGetDataClass;

// A call into a shared library that does no work, for the floor of the exported call.
extern "C" int KvBenchCallFloor(double d);
int (*volatile g_emptyCall)(DM_DATA) = &KvBenchCallFloor;

enum class Form { Inline, Exported, EmptyCall };

// Times the classification and the NaN loop back to back in every iteration, the order
// alternating, so that both see the same machine.
template <Form F>
void ClassifyVsIsNan(benchmark::State &state) {
  const std::vector<DM_DATA> &values = MixedValues();
  int (*classify)(DM_DATA) = F == Form::EmptyCall ? g_emptyCall : g_exportedClass;
  kvbench::Repetition repetition(state,
                                 F == Form::Exported    ? "DM_DataGetDataClass, exported call / std::isnan loop"
                                 : F == Form::EmptyCall ? "a shared library's call doing no work / std::isnan loop"
                                                        : "DM_DataGetDataClass, inline form / std::isnan loop",
                                 F == Form::Exported ? "<= 2.5" : F == Form::EmptyCall ? "for scale" : "<= 1.5",
                                 "10,000,000 values");
  bool oursFirst = false;
  for (auto _ : state) {
    oursFirst = !oursFirst;
    double ours = 0, theirs = 0;
    for (int side = 0; side < 2; ++side) {
      bool mine = (side == 0) == oursFirst;
      auto t0 = kvbench::Clock::now();
      int64_t sum = 0;
      if (!mine) sum = CountNans(values);
      else if (F != Form::Inline)
        for (DM_DATA d : values) sum += classify(d);
      else
        for (DM_DATA d : values) sum += DM_DataGetDataClass(d);
      benchmark::DoNotOptimize(sum);
      double t = kvbench::Seconds(t0, kvbench::Clock::now());
      (mine ? ours : theirs) = t;
    }
    repetition.Add(ours, theirs);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

BENCHMARK(ClassifyVsIsNan<Form::Inline>)->Name("InlineClassifyVsIsNan")->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(ClassifyVsIsNan<Form::Exported>)->Name("ExportedClassifyVsIsNan")->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(ClassifyVsIsNan<Form::EmptyCall>)->Name("EmptyCallVsIsNan")->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return kvbench::Main(argc, argv, [] { MixedValues(); });  // the values are built before timing starts
}
