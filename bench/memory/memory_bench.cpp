// Heap manager and pools against malloc/free, std::vector and std::find. Every benchmark
// times its own workload and the alternative's in the same iteration, reports both and
// their ratio as counters, and the program ends with one summary line per goal.
#include "KVHEAP32.h"
#include "kvmemmgr.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Records one iteration's two timings; the benchmark's own time is ours.
void record(benchmark::State &state, const char *name, const char *goal, double ours, double alternative) {
  state.SetIterationTime(ours);
  Totals &t = totals()[name];
  t.ours += ours;
  t.alternative += alternative;
  ++t.iterations;
  t.goal = goal;
  state.counters["ratio"] = t.ours / t.alternative;
}

std::vector<uint32_t> smallSizes(size_t n) {
  std::mt19937 rng(42);
  std::vector<uint32_t> sizes(n);
  for (auto &s : sizes) s = 16 + rng() % 241;
  return sizes;
}

constexpr size_t kBatch = 1000;

void AllocFreeVsMalloc(benchmark::State &state) {
  std::vector<uint32_t> sizes = smallSizes(kBatch);
  std::vector<HMHandle> handles(kBatch);
  std::vector<void *> pointers(kBatch);
  HMHeap heap = Heap_Create(0);
  Heap_Serialize(heap, 0);
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (size_t i = 0; i < kBatch; ++i) handles[i] = Heap_Alloc(heap, sizes[i]);
    for (size_t i = 0; i < kBatch; ++i) Heap_Free(handles[i]);
    auto t1 = Clock::now();
    for (size_t i = 0; i < kBatch; ++i) {
      pointers[i] = std::malloc(sizes[i]);
      benchmark::DoNotOptimize(pointers[i]);
    }
    for (size_t i = 0; i < kBatch; ++i) std::free(pointers[i]);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(handles.data());
    record(state, "Heap_Alloc+Heap_Free 16-256 B, unserialised / malloc+free", "<= 1.0", seconds(t0, t1),
           seconds(t1, t2));
  }
  Heap_Destroy(heap);
}

void DestroyVsFreeEach(benchmark::State &state) {
  constexpr size_t kBlocks = 100000;
  std::vector<uint32_t> sizes = smallSizes(kBlocks);
  std::vector<void *> pointers(kBlocks);
  for (auto _ : state) {
    HMHeap heap = Heap_Create(0);
    for (uint32_t s : sizes) Heap_Alloc(heap, s);
    for (size_t i = 0; i < kBlocks; ++i) {
      pointers[i] = std::malloc(sizes[i]);
      benchmark::DoNotOptimize(pointers[i]);
    }
    auto t0 = Clock::now();
    Heap_Destroy(heap);
    auto t1 = Clock::now();
    for (void *p : pointers) std::free(p);
    auto t2 = Clock::now();
    record(state, "Heap_Destroy of 100,000 blocks / free() of each", "<= 0.1", seconds(t0, t1), seconds(t1, t2));
  }
}

void AppendVsPushBack(benchmark::State &state) {
  constexpr uint32_t kRecords = 1000000;
  HMHeap heap = Heap_Create(0);
  for (auto _ : state) {
    auto t0 = Clock::now();
    HMHandle array = Heap_RecordAlloc(heap, 0, 4, 32);
    for (uint32_t i = 0; i < kRecords; ++i) array = Heap_RecordInsert(heap, array, -1, 1, &i);
    benchmark::DoNotOptimize(array);
    Heap_RecordFree(heap, array);
    auto t1 = Clock::now();
    {
      std::vector<uint32_t> v;
      for (uint32_t i = 0; i < kRecords; ++i) v.push_back(i);
      benchmark::DoNotOptimize(v.data());
    }
    auto t2 = Clock::now();
    record(state, "1,000,000 Heap_RecordInsert appends / vector::push_back", "<= 3.0", seconds(t0, t1),
           seconds(t1, t2));
  }
  Heap_Destroy(heap);
}

void LookupVsFind(benchmark::State &state) {
  constexpr uint32_t kRecords = 1000000;
  HMHeap heap = Heap_Create(0);
  HMHandle array = Heap_RecordAlloc(heap, kRecords, 4, 32);
  std::vector<uint32_t> values(kRecords);
  for (uint32_t i = 0; i < kRecords; ++i) {
    values[i] = i * 3 + 1;
    Heap_RecordSet(array, int32_t(i + 1), &values[i]);
  }
  uint32_t key = kRecords * 3;  // absent: both scan everything
  for (auto _ : state) {
    auto t0 = Clock::now();
    int32_t found = Heap_RecordLookup(array, 1, -1, 1, 4, &key);
    benchmark::DoNotOptimize(found);
    auto t1 = Clock::now();
    auto it = std::find(values.begin(), values.end(), key);
    benchmark::DoNotOptimize(it);
    auto t2 = Clock::now();
    record(state, "Heap_RecordLookup over 1,000,000 records / std::find", "<= 2.0", seconds(t0, t1), seconds(t1, t2));
  }
  Heap_Destroy(heap);
}

template <bool Fixed>
void PoolVsMalloc(benchmark::State &state) {
  std::vector<uint32_t> sizes = smallSizes(kBatch);
  std::vector<void *> ours(kBatch), theirs(kBatch);
  MMHANDLE pool = nullptr;
  if (Fixed) MMFSCreate(&pool, 64, 128);
  else MMVSCreate(&pool);
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (Fixed) {
      for (size_t i = 0; i < kBatch; ++i) ours[i] = MMFSAlloc(pool, uint16_t(sizes[i]));
      for (size_t i = 0; i < kBatch; ++i) MMFSFree(pool, ours[i]);
    } else {
      for (size_t i = 0; i < kBatch; ++i) ours[i] = MMVSAlloc(pool, sizes[i]);
      for (size_t i = 0; i < kBatch; ++i) MMVSFree(pool, ours[i]);
    }
    auto t1 = Clock::now();
    for (size_t i = 0; i < kBatch; ++i) {
      theirs[i] = std::malloc(sizes[i]);
      benchmark::DoNotOptimize(theirs[i]);
    }
    for (size_t i = 0; i < kBatch; ++i) std::free(theirs[i]);
    auto t2 = Clock::now();
    record(state, Fixed ? "MMFSAlloc+MMFSFree 16-256 B / malloc+free" : "MMVSAlloc+MMVSFree 16-256 B / malloc+free",
           "<= 1.0", seconds(t0, t1), seconds(t1, t2));
  }
  MMDestroy(pool);
}

// Those that allocate big runs of memory go first, while the process is fresh for both
// sides; the one that leaves glibc holding 100,000 freed blocks goes last.
BENCHMARK(AppendVsPushBack)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LookupVsFind)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(AllocFreeVsMalloc)->UseManualTime();
BENCHMARK(PoolVsMalloc<false>)->Name("MMVSAllocVsMalloc")->UseManualTime();
BENCHMARK(PoolVsMalloc<true>)->Name("MMFSAllocVsMalloc")->UseManualTime();
BENCHMARK(DestroyVsFreeEach)->UseManualTime()->Iterations(30);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nratio = our time / the alternative's time, over every iteration of this run\n");
  for (const auto &[name, t] : totals())
    std::printf("%-62s ratio %6.3f  (goal %s; %.1f us against %.1f us)\n", name.c_str(), t.ours / t.alternative,
                t.goal.c_str(), t.ours * 1e6 / double(t.iterations), t.alternative * 1e6 / double(t.iterations));
  return 0;
}
