// KVHEAP against its standard alternatives, both sides timed back to back in every
// iteration (the order alternating): single-record appends against std::vector::push_back
// (for scale), the time per record at 1,000,000 records against 10,000, which shows whether
// appends stay amortised constant (goal at most 2), and block allocation and release against
// KVHEAP32 (goal at most 3). The program ends with one line per ratio: the median of
// interleaved repetitions with their spread.
#include <KVHEAP.h>
#include <KVHEAP32.h>

#include "paired_ratio.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using kvbench::Clock;
using kvbench::Seconds;

// Appends n records one at a time into a fresh array whose chunks take up to 65000 bytes.
double appendSeconds(HMHeap heap, uint32_t n) {
  auto t0 = Clock::now();
  HMHandle array = HEAP_RECORDALLOC(heap, 0, 4, 16250);
  for (uint32_t i = 0; i < n; ++i) array = HEAP_RECORDINSERT(heap, array, -1, 1, &i);
  auto t1 = Clock::now();
  if (HEAP_RECORDCOUNT(array) != n) std::fprintf(stderr, "append stopped at %u\n", HEAP_RECORDCOUNT(array));
  HEAP_RECORDFREE(heap, array);
  return Seconds(t0, t1);
}

double pushBackSeconds(uint32_t n) {
  auto t0 = Clock::now();
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < n; ++i) v.push_back(i);
  benchmark::DoNotOptimize(v.data());
  return Seconds(t0, Clock::now());
}

// 10000 as "10,000", for the printed lines.
std::string Grouped(uint32_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void AppendVsPushBack(benchmark::State &state) {
  const uint32_t n = uint32_t(state.range(0));
  HMHeap heap = HEAP_CREATE(0);
  kvbench::Repetition repetition(state, Grouped(n) + " HEAP_RECORDINSERT appends / vector::push_back", "for scale",
                                 Grouped(n) + " appends");
  kvbench::PairedSeconds(
      state, repetition, [&] { return appendSeconds(heap, n); }, [&] { return pushBackSeconds(n); });
  HEAP_DESTROY(heap);
}

// The time per record of 1,000,000 appends against that of 10,000 (run 100 times: the same
// number of records).
void AppendAmortised(benchmark::State &state) {
  HMHeap heap = HEAP_CREATE(0);
  kvbench::Repetition repetition(state, "time per record: 1,000,000 appends / 10,000 appends", "<= 2", "record");
  kvbench::PerItemBigVsSmall(state, repetition, 1000000, 10000, 100,
                             [&](size_t n) { return appendSeconds(heap, uint32_t(n)); });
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
  kvbench::Repetition repetition(state,
                                 Serialised ? "HEAP_ALLOC+HEAP_FREE 16-256 B / KVHEAP32's, serialised"
                                            : "HEAP_ALLOC+HEAP_FREE 16-256 B / KVHEAP32's, unserialised",
                                 "<= 3", "1,000 pairs");
  kvbench::Paired(
      state, repetition,
      [&] {
        for (size_t i = 0; i < kBatch; ++i) ours[i] = HEAP_ALLOC(heap, sizes[i]);
        for (size_t i = 0; i < kBatch; ++i) HEAP_FREE(ours[i]);
        benchmark::DoNotOptimize(ours.data());
      },
      [&] {
        for (size_t i = 0; i < kBatch; ++i) theirs[i] = Heap_Alloc(heap32, sizes[i]);
        for (size_t i = 0; i < kBatch; ++i) Heap_Free(theirs[i]);
        benchmark::DoNotOptimize(theirs.data());
      });
  Heap_Destroy(heap32);
  HEAP_DESTROY(heap);
}

BENCHMARK(AppendAmortised)->UseManualTime()->Unit(benchmark::kNanosecond)->Iterations(1);
BENCHMARK(AppendVsPushBack)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(AppendVsPushBack)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(AllocFreeVsHeap32<true>)->Name("AllocFreeVsHeap32Serialised")->UseManualTime()->Iterations(2000);
BENCHMARK(AllocFreeVsHeap32<false>)->Name("AllocFreeVsHeap32Unserialised")->UseManualTime()->Iterations(2000);

}  // namespace

int main(int argc, char **argv) { return kvbench::Main(argc, argv); }
