// KVHEAP against its standard alternatives, each timed in the same iteration: single-record
// appends against std::vector::push_back (and the time per record at 10,000 records against
// 1,000,000, which shows whether appends stay amortised constant), and block allocation and
// release against KVHEAP32. The program ends with one summary line per goal.
#include <KVHEAP.h>
#include <KVHEAP32.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Totals {
  double ours = 0, alternative = 0;
  long iterations = 0;
  std::string goal;
};
std::map<std::string, Totals> &totals() {
  static std::map<std::string, Totals> t;
  return t;
}

void record(benchmark::State &state, const std::string &name, const char *goal, double ours, double alternative) {
  state.SetIterationTime(ours);
  Totals &t = totals()[name];
  t.ours += ours;
  t.alternative += alternative;
  ++t.iterations;
  t.goal = goal;
  state.counters["ratio"] = t.ours / t.alternative;
}

// Appends n records one at a time into a fresh array whose chunks take up to 65000 bytes.
double appendSeconds(HMHeap heap, uint32_t n) {
  auto t0 = Clock::now();
  HMHandle array = HEAP_RECORDALLOC(heap, 0, 4, 16250);
  for (uint32_t i = 0; i < n; ++i) array = HEAP_RECORDINSERT(heap, array, -1, 1, &i);
  auto t1 = Clock::now();
  if (HEAP_RECORDCOUNT(array) != n) std::fprintf(stderr, "append stopped at %u\n", HEAP_RECORDCOUNT(array));
  HEAP_RECORDFREE(heap, array);
  return seconds(t0, t1);
}

double pushBackSeconds(uint32_t n) {
  auto t0 = Clock::now();
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < n; ++i) v.push_back(i);
  benchmark::DoNotOptimize(v.data());
  return seconds(t0, Clock::now());
}

void AppendVsPushBack(benchmark::State &state) {
  const uint32_t n = uint32_t(state.range(0));
  HMHeap heap = HEAP_CREATE(0);
  for (auto _ : state) {
    const double ours = appendSeconds(heap, n);
    record(state, std::to_string(n) + " HEAP_RECORDINSERT appends / vector::push_back", "none; for scale", ours,
           pushBackSeconds(n));
  }
  HEAP_DESTROY(heap);
}

// The time per record of 1,000,000 appends against that of 10,000.
void AppendAmortised(benchmark::State &state) {
  HMHeap heap = HEAP_CREATE(0);
  for (auto _ : state) {
    double small = 0;
    for (int k = 0; k < 100; ++k) small += appendSeconds(heap, 10000);  // the same number of records
    const double large = appendSeconds(heap, 1000000);
    record(state, "time per record: 1,000,000 appends / 10,000 appends", "<= 2.0", large, small);
  }
  HEAP_DESTROY(heap);
}

std::vector<uint32_t> smallSizes(size_t n) {
  std::mt19937 rng(42);
  std::vector<uint32_t> sizes(n);
  for (auto &s : sizes) s = 16 + rng() % 241;
  return sizes;
}

template <bool Serialised>
void AllocFreeVsHeap32(benchmark::State &state) {
  constexpr size_t kBatch = 1000;
  const std::vector<uint32_t> sizes = smallSizes(kBatch);
  std::vector<HMHandle> ours(kBatch), theirs(kBatch);
  HMHeap heap = HEAP_CREATE(0);
  HMHeap heap32 = Heap_Create(0);
  if (!Serialised) Heap_Serialize(heap32, 0);
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (size_t i = 0; i < kBatch; ++i) ours[i] = HEAP_ALLOC(heap, sizes[i]);
    for (size_t i = 0; i < kBatch; ++i) HEAP_FREE(ours[i]);
    auto t1 = Clock::now();
    for (size_t i = 0; i < kBatch; ++i) theirs[i] = Heap_Alloc(heap32, sizes[i]);
    for (size_t i = 0; i < kBatch; ++i) Heap_Free(theirs[i]);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(ours.data());
    benchmark::DoNotOptimize(theirs.data());
    record(state,
           Serialised ? "HEAP_ALLOC+HEAP_FREE 16-256 B / KVHEAP32's, serialised"
                      : "HEAP_ALLOC+HEAP_FREE 16-256 B / KVHEAP32's, unserialised",
           "<= 3.0", seconds(t0, t1), seconds(t1, t2));
  }
  Heap_Destroy(heap32);
  HEAP_DESTROY(heap);
}

BENCHMARK(AppendAmortised)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AppendVsPushBack)->Arg(10000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AllocFreeVsHeap32<true>)->Name("AllocFreeVsHeap32Serialised")->UseManualTime();
BENCHMARK(AllocFreeVsHeap32<false>)->Name("AllocFreeVsHeap32Unserialised")->UseManualTime();

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nratio = our time / the alternative's time, over every iteration of this run\n");
  for (const auto &[name, t] : totals())
    std::printf("%-66s ratio %7.3f  (goal %s; %.1f us against %.1f us)\n", name.c_str(), t.ours / t.alternative,
                t.goal.c_str(), t.ours * 1e6 / double(t.iterations), t.alternative * 1e6 / double(t.iterations));
  return 0;
}
