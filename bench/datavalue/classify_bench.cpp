// Classifying 10,000,000 mixed data values with DM_DataGetDataClass, against a plain
// std::isnan loop over the same values in the same run. The goal is at most twice the time
// of the NaN loop; each is run seven times and the medians are compared, since the machine
// is shared. Measured two ways: as an optimised C++ client compiles the call (the
// header's inline form), and through the exported symbol (one call into the shared library
// per value, which no caller can inline). Both ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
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

void BM_DataGetDataClass(benchmark::State &state) {
  const std::vector<DM_DATA> &values = MixedValues();
  for (auto _ : state) {
    int64_t sum = 0;
    for (DM_DATA d : values) sum += DM_DataGetDataClass(d);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

// The exported function itself: a call through a pointer the compiler cannot see through.
int (*volatile g_exportedClass)(DM_DATA) = &DM_DataGetDataClass;

void BM_DataGetDataClassExported(benchmark::State &state) {
  const std::vector<DM_DATA> &values = MixedValues();
  int (*classify)(DM_DATA) = g_exportedClass;
  for (auto _ : state) {
    int64_t sum = 0;
    for (DM_DATA d : values) sum += classify(d);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

void BM_IsNanLoop(benchmark::State &state) {
  const std::vector<DM_DATA> &values = MixedValues();
  for (auto _ : state) {
    int64_t count = 0;
    for (DM_DATA d : values) count += std::isnan(d) ? 1 : 0;
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

BENCHMARK(BM_DataGetDataClass)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly();
BENCHMARK(BM_DataGetDataClassExported)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly();
BENCHMARK(BM_IsNanLoop)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly();

// Keeps the median time per iteration of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
          !run.error_occurred)
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string &name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MixedValues();  // built before timing starts
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double classify = reporter.Time("BM_DataGetDataClass");
  double exported = reporter.Time("BM_DataGetDataClassExported");
  double isnan = reporter.Time("BM_IsNanLoop");
  if (classify > 0 && isnan > 0)
    std::printf("ratio DM_DataGetDataClass (as compiled in callers) / std::isnan loop: %.2f"
                " (goal: at most 2.00)\n", classify / isnan);
  if (exported > 0 && isnan > 0)
    std::printf("ratio DM_DataGetDataClass (exported symbol, one call per value) / std::isnan"
                " loop: %.2f\n", exported / isnan);
  return 0;
}
