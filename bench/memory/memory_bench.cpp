// Heap manager and pools against their standard alternatives: mimalloc's zero-filling
// allocation (loaded with dlopen, so that it never replaces malloc for the process; skipped,
// saying so, where it is not installed), malloc/free, std::vector and std::find. Every
// benchmark times its own workload and the alternative's back to back in each iteration (the
// order alternating); the closing summary prints each ratio as the median of interleaved
// repetitions with their spread. The process has a second thread before anything is timed,
// so that "serialised" means the heap's serialisation is really at work.
#include "KVHEAP32.h"
#include "kvmemmgr.h"
#include "paired_ratio.h"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using kvbench::Clock;
using kvbench::Seconds;

// mimalloc's entry points, when the library is there.
struct Mimalloc {
  void *(*zalloc)(size_t) = nullptr;
  void *(*rezalloc)(void *, size_t) = nullptr;
  void (*free)(void *) = nullptr;
  bool loaded = false;
};
const Mimalloc &Mi() {
  static const Mimalloc mi = [] {
    Mimalloc m;
    void *lib = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return m;
    m.zalloc = reinterpret_cast<void *(*)(size_t)>(dlsym(lib, "mi_zalloc"));
    m.rezalloc = reinterpret_cast<void *(*)(void *, size_t)>(dlsym(lib, "mi_rezalloc"));
    m.free = reinterpret_cast<void (*)(void *)>(dlsym(lib, "mi_free"));
    m.loaded = m.zalloc != nullptr && m.rezalloc != nullptr && m.free != nullptr;
    return m;
  }();
  return mi;
}

std::vector<uint32_t> smallSizes(size_t n) {
  std::mt19937 rng(42);
  std::vector<uint32_t> sizes(n);
  for (auto &s : sizes) s = 16 + rng() % 241;
  return sizes;
}

constexpr size_t kBatch = 1000;

using kvbench::Paired;

// Heap_Alloc + Heap_Free of 1,000 blocks of 16-256 bytes, against the same with `alloc`.
void AllocFree(benchmark::State &state, bool serialised, const char *name, const char *goal,
               void *(*alloc)(size_t), void (*release)(void *)) {
  std::vector<uint32_t> sizes = smallSizes(kBatch);
  std::vector<HMHandle> handles(kBatch);
  std::vector<void *> pointers(kBatch);
  HMHeap heap = Heap_Create(0);
  Heap_Serialize(heap, serialised ? 1 : 0);
  kvbench::Repetition repetition(state, name, goal, "1,000 pairs");
  Paired(
      state, repetition,
      [&] {
        for (size_t i = 0; i < kBatch; ++i) handles[i] = Heap_Alloc(heap, sizes[i]);
        for (size_t i = 0; i < kBatch; ++i) Heap_Free(handles[i]);
        benchmark::DoNotOptimize(handles.data());
      },
      [&] {
        for (size_t i = 0; i < kBatch; ++i) {
          pointers[i] = alloc(sizes[i]);
          benchmark::DoNotOptimize(pointers[i]);
        }
        for (size_t i = 0; i < kBatch; ++i) release(pointers[i]);
      });
  Heap_Destroy(heap);
}

void *zeroedMalloc(size_t n) { return std::calloc(1, n); }

// Heap_Alloc, Heap_Realloc to twice the size (what grows is zero), Heap_Free, against
// mi_zalloc, mi_rezalloc, mi_free.
void ReallocGrowth(benchmark::State &state, bool serialised, const char *name) {
  const Mimalloc &mi = Mi();
  std::vector<uint32_t> sizes = smallSizes(kBatch);
  std::vector<HMHandle> handles(kBatch);
  std::vector<void *> pointers(kBatch);
  HMHeap heap = Heap_Create(0);
  Heap_Serialize(heap, serialised ? 1 : 0);
  kvbench::Repetition repetition(state, name, "<= 1.5", "1,000 blocks");
  Paired(
      state, repetition,
      [&] {
        for (size_t i = 0; i < kBatch; ++i) handles[i] = Heap_Alloc(heap, sizes[i]);
        for (size_t i = 0; i < kBatch; ++i) handles[i] = Heap_Realloc(heap, handles[i], 2 * sizes[i]);
        for (size_t i = 0; i < kBatch; ++i) Heap_Free(handles[i]);
        benchmark::DoNotOptimize(handles.data());
      },
      [&] {
        for (size_t i = 0; i < kBatch; ++i) {
          pointers[i] = mi.zalloc(sizes[i]);
          benchmark::DoNotOptimize(pointers[i]);
        }
        for (size_t i = 0; i < kBatch; ++i) pointers[i] = mi.rezalloc(pointers[i], 2 * sizes[i]);
        for (size_t i = 0; i < kBatch; ++i) mi.free(pointers[i]);
      });
  Heap_Destroy(heap);
}

void AllocFreeVsMalloc(benchmark::State &state) {
  AllocFree(state, false, "Heap_Alloc+Heap_Free 16-256 B, unserialised / malloc+free", "<= 1.0", std::malloc, std::free);
}

void AllocFreeVsCalloc(benchmark::State &state) {
  AllocFree(state, true, "Heap_Alloc+Heap_Free 16-256 B, serialised / calloc+free", "<= 1.0", zeroedMalloc, std::free);
}

void DestroyVsFreeEach(benchmark::State &state) {
  constexpr size_t kBlocks = 100000;
  std::vector<uint32_t> sizes = smallSizes(kBlocks);
  std::vector<void *> pointers(kBlocks);
  kvbench::Repetition repetition(state, "Heap_Destroy of 100,000 blocks / free() of each", "<= 0.1", "100,000 blocks");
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
    repetition.Add(Seconds(t0, t1), Seconds(t1, t2));
  }
}

void AppendVsPushBack(benchmark::State &state) {
  constexpr uint32_t kRecords = 1000000;
  HMHeap heap = Heap_Create(0);
  kvbench::Repetition repetition(state, "1,000,000 Heap_RecordInsert appends / vector::push_back", "<= 3.0",
                                 "1,000,000 appends");
  Paired(
      state, repetition,
      [&] {
        HMHandle array = Heap_RecordAlloc(heap, 0, 4, 32);
        for (uint32_t i = 0; i < kRecords; ++i) array = Heap_RecordInsert(heap, array, -1, 1, &i);
        benchmark::DoNotOptimize(array);
        Heap_RecordFree(heap, array);
      },
      [&] {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < kRecords; ++i) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
      });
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
  kvbench::Repetition repetition(state, "Heap_RecordLookup over 1,000,000 records / std::find", "<= 2.0", "lookup");
  Paired(
      state, repetition, [&] { benchmark::DoNotOptimize(Heap_RecordLookup(array, 1, -1, 1, 4, &key)); },
      [&] { benchmark::DoNotOptimize(std::find(values.begin(), values.end(), key)); });
  Heap_Destroy(heap);
}

template <bool Fixed>
void PoolVsMalloc(benchmark::State &state) {
  std::vector<uint32_t> sizes = smallSizes(kBatch);
  std::vector<void *> ours(kBatch), theirs(kBatch);
  MMHANDLE pool = nullptr;
  if (Fixed) MMFSCreate(&pool, 64, 128);
  else MMVSCreate(&pool);
  kvbench::Repetition repetition(
      state, Fixed ? "MMFSAlloc+MMFSFree 16-256 B / malloc+free" : "MMVSAlloc+MMVSFree 16-256 B / malloc+free",
      "<= 1.0", "1,000 pairs");
  Paired(
      state, repetition,
      [&] {
        if (Fixed) {
          for (size_t i = 0; i < kBatch; ++i) ours[i] = MMFSAlloc(pool, uint16_t(sizes[i]));
          for (size_t i = 0; i < kBatch; ++i) MMFSFree(pool, ours[i]);
        } else {
          for (size_t i = 0; i < kBatch; ++i) ours[i] = MMVSAlloc(pool, sizes[i]);
          for (size_t i = 0; i < kBatch; ++i) MMVSFree(pool, ours[i]);
        }
      },
      [&] {
        for (size_t i = 0; i < kBatch; ++i) {
          theirs[i] = std::malloc(sizes[i]);
          benchmark::DoNotOptimize(theirs[i]);
        }
        for (size_t i = 0; i < kBatch; ++i) std::free(theirs[i]);
      });
  MMDestroy(pool);
}

// Those that allocate big runs of memory go first, while the process is fresh for both
// sides; the one that leaves glibc holding 100,000 freed blocks goes last.
BENCHMARK(AppendVsPushBack)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(LookupVsFind)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(AllocFreeVsMalloc)->UseManualTime()->Iterations(2000);
BENCHMARK(AllocFreeVsCalloc)->UseManualTime()->Iterations(2000);
BENCHMARK(PoolVsMalloc<false>)->Name("MMVSAllocVsMalloc")->UseManualTime()->Iterations(2000);
BENCHMARK(PoolVsMalloc<true>)->Name("MMFSAllocVsMalloc")->UseManualTime()->Iterations(2000);
BENCHMARK(DestroyVsFreeEach)->UseManualTime()->Iterations(5);

// Before anything is timed: the process gets a second thread (which ends at once), so that
// a serialised heap serialises every call as in any multi-threaded client; a process that
// never had one skips the lock as the C library does. Then the mimalloc comparisons,
// registered only where the library could be loaded.
void Prepare() {
  std::thread([] {}).join();
  std::fprintf(stderr, "serialised heaps are measured in a process that has had a second thread\n");
  // The C library keeps what it frees, as our heaps keep their chunks: otherwise whether
  // std::vector's growing buffer comes from fresh pages (and faults them in) or from the
  // heap depends on its adaptive mapping threshold, that is on which benchmark ran before.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
  const Mimalloc &mi = Mi();
  if (!mi.loaded) {
    std::fprintf(stderr, "mimalloc comparisons skipped: libmimalloc.so.2 is not installed (Debian: libmimalloc-dev)\n");
    return;
  }
  for (bool serialised : {true, false}) {
    std::string on = serialised ? "Serialised" : "Unserialised";
    benchmark::RegisterBenchmark(("AllocFreeVsMiZalloc/" + on).c_str(),
                                 [serialised](benchmark::State &state) {
                                   AllocFree(state, serialised,
                                             serialised ? "Heap_Alloc+Heap_Free 16-256 B, serialised / mi_zalloc+mi_free"
                                                        : "Heap_Alloc+Heap_Free 16-256 B, unserialised / mi_zalloc+mi_free",
                                             "<= 1.5", Mi().zalloc, Mi().free);
                                 })
        ->UseManualTime()
        ->Iterations(2000);
    benchmark::RegisterBenchmark(("ReallocGrowthVsMiRezalloc/" + on).c_str(),
                                 [serialised](benchmark::State &state) {
                                   ReallocGrowth(state, serialised,
                                                 serialised ? "Heap_Alloc+Heap_Realloc(x2)+Heap_Free, serialised / mimalloc"
                                                            : "Heap_Alloc+Heap_Realloc(x2)+Heap_Free, unserialised / mimalloc");
                                 })
        ->UseManualTime()
        ->Iterations(1000);
  }
}

}  // namespace

int main(int argc, char **argv) { return kvbench::Main(argc, argv, Prepare); }
