// Speed of the object store; each goal is a ratio of two workloads timed back to back in
// every iteration (the order alternating), printed at the end as the median of interleaved
// repetitions with their spread:
// - creating and destroying text lines in one heap is linear: time per line at 1,000,000
//   lines within 2x of the time at 1,000;
// - BDM_HndGetPtr is constant time: a lookup among 1,000,000 live objects within 2x of one
//   among 1,000;
// - a directory lookup by name costs at 100,000 names within 2x of that at 1,000.
// Each also has a line for scale against the standard container doing the same job.
#include "paired_ratio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <kvbdm.h>
#include <kvbdm_test.h>

namespace {

uint32_t Task() {
  static uint32_t task = DM_TaskCreate();
  return task;
}

// Per item: the sizes differ, so each side's time is divided by its count.
double PerItem(double seconds, size_t n) { return seconds / double(n); }

void TextLinesBigVsSmall(benchmark::State &state) {
  constexpr size_t kSmall = 1000, kBig = 1000000;
  std::vector<HANDLE_REC_struct *> lines(kBig, nullptr);
  auto run = [&](size_t n) {
    auto t0 = kvbench::Clock::now();
    uint32_t heap = DM_HeapCreate(Task(), 0);
    for (size_t i = 0; i < n; ++i) lines[i] = BDM_TextLineCreate("a text line", 0, heap, 0, 0, 0);
    for (size_t i = 0; i < n; ++i) BDM_ObjDestroy(lines[i]);
    DM_HeapDestroy(heap, 0);
    return PerItem(kvbench::Seconds(t0, kvbench::Clock::now()), n);
  };
  kvbench::Repetition repetition(state, "text lines: per line at 1,000,000 / at 1,000", "<= 2", "line");
  for (auto _ : state) {
    double small = 0;
    for (int k = 0; k < 20; ++k) small += run(kSmall) / 20;  // the small side is short: many runs
    repetition.Add(run(kBig), small);
  }
}
BENCHMARK(TextLinesBigVsSmall)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void TextLinesVsMalloc(benchmark::State &state) {
  constexpr size_t kBig = 1000000;
  std::vector<HANDLE_REC_struct *> lines(kBig, nullptr);
  std::vector<char *> strings(kBig, nullptr);
  kvbench::Repetition repetition(state, "text lines / malloc+free of the strings, at 1,000,000", "for scale",
                                 "1,000,000 lines");
  kvbench::Paired(
      state, repetition,
      [&] {
        uint32_t heap = DM_HeapCreate(Task(), 0);
        for (size_t i = 0; i < kBig; ++i) lines[i] = BDM_TextLineCreate("a text line", 0, heap, 0, 0, 0);
        for (size_t i = 0; i < kBig; ++i) BDM_ObjDestroy(lines[i]);
        DM_HeapDestroy(heap, 0);
      },
      [&] {
        for (size_t i = 0; i < kBig; ++i) {
          strings[i] = static_cast<char *>(std::malloc(12));
          std::memcpy(strings[i], "a text line", 12);
        }
        for (size_t i = 0; i < kBig; ++i) std::free(strings[i]);
      });
}
BENCHMARK(TextLinesVsMalloc)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// Live objects to look up, in a heap of their own, and their handles in random order.
struct Population {
  uint32_t heap = 0;
  std::vector<uint32_t> handles;
};
Population &Objects(int64_t n) {
  static std::map<int64_t, Population> pops;
  Population &p = pops[n];
  if (!p.heap) {
    p.heap = DM_HeapCreate(Task(), 0);
    for (int64_t i = 0; i < n; ++i) p.handles.push_back(BDM_TextLineCreate("x", 0, p.heap, 0, 0, 0)->handle);
    std::shuffle(p.handles.begin(), p.handles.end(), std::mt19937(5));
  }
  return p;
}

// The same number of distinct handles (1,000, spread over the whole table) is looked up at
// both sizes, so the ratio shows the cost of the lookup, not of the cache misses a sweep
// over a million objects makes.
constexpr size_t kProbes = 1000;
constexpr int kRounds = 100;  // lookups per iteration: kRounds times the probes

void HndGetPtrBigVsSmall(benchmark::State &state) {
  Population &big = Objects(1000000), &small = Objects(1000);
  auto probe = [](Population &p) {
    for (int r = 0; r < kRounds; ++r)
      for (size_t i = 0; i < kProbes; ++i) benchmark::DoNotOptimize(BDM_HndGetPtr(p.handles[i]));
  };
  kvbench::Repetition repetition(state, "BDM_HndGetPtr: among 1,000,000 / among 1,000", "<= 2", "100,000 lookups");
  kvbench::Paired(state, repetition, [&] { probe(big); }, [&] { probe(small); });
}
BENCHMARK(HndGetPtrBigVsSmall)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

void HndGetPtrVsUnorderedMap(benchmark::State &state) {
  Population &p = Objects(1000000);
  static std::unordered_map<uint32_t, HANDLE_REC_struct *> m;
  if (m.empty())
    for (uint32_t h : p.handles) m[h] = BDM_HndGetPtr(h);
  kvbench::Repetition repetition(state, "BDM_HndGetPtr sweep / unordered_map::find sweep, 1,000,000", "for scale",
                                 "1,000,000 lookups");
  kvbench::Paired(
      state, repetition,
      [&] {
        for (uint32_t h : p.handles) benchmark::DoNotOptimize(BDM_HndGetPtr(h));
      },
      [&] {
        for (uint32_t h : p.handles) benchmark::DoNotOptimize(m.find(h));
      });
}
BENCHMARK(HndGetPtrVsUnorderedMap)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A named class with directories, so that names can be looked up.
int16_t DirInit(uint32_t task, uint16_t cls) {
  BDM_CRT *crt = BDM_ClassGetCRT(task, cls);
  crt->dir[0] = BDM_DirCreate(task, 0);
  crt->dir[1] = BDM_DirCreate(task, 1);
  return 0;
}
struct Names {
  uint32_t task = 0;
  std::vector<std::string> names;
  std::map<std::string, uint32_t> model;
};
Names &Named(int64_t n) {
  static std::map<int64_t, Names> all;
  Names &d = all[n];
  if (d.task) return d;
  DM_CLASSOPS ops{};
  ops.ClassInit = DirInit;
  BDM_ClassInit(DM_CLASS_TEST1, &ops);
  d.task = DM_TaskCreate();
  uint32_t heap = BDM_ObjDecodeHeap(d.task);
  for (int64_t i = 0; i < n; ++i) {
    char name[19];
    std::snprintf(name, sizeof name, "N%07d", static_cast<int>((i * 7919) % n));
    auto *obj = ::new (DMObj::operator new(sizeof(DMObj), uint16_t(d.task >> 22), -3)) DMObj();
    obj->header = DM_CLASS_TEST1;
    obj->heap = heap;
    BDM_ObjSetName(obj, 0, BDM_NameCopy(name, heap, 0), 0);
    d.names.push_back(name);
    d.model[name] = obj->handle;
  }
  std::shuffle(d.names.begin(), d.names.end(), std::mt19937(9));
  return d;
}

void LookUp(Names &d) {
  for (int r = 0; r < kRounds; ++r)
    for (size_t i = 0; i < kProbes; ++i)
      benchmark::DoNotOptimize(DM_ObjLookupNoUpper(d.task, DM_CLASS_TEST1, d.names[i].c_str(), 0, 0));
}

void DirLookupBigVsSmall(benchmark::State &state) {
  Names &big = Named(100000), &small = Named(1000);
  kvbench::Repetition repetition(state, "directory lookup: 100,000 names / 1,000 names", "<= 2", "100,000 lookups");
  kvbench::Paired(state, repetition, [&] { LookUp(big); }, [&] { LookUp(small); });
}
BENCHMARK(DirLookupBigVsSmall)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

void DirLookupVsStdMap(benchmark::State &state) {
  Names &d = Named(100000);
  kvbench::Repetition repetition(state, "directory lookup / std::map::find, 100,000 names", "for scale",
                                 "100,000 lookups");
  kvbench::Paired(
      state, repetition, [&] { LookUp(d); },
      [&] {
        for (int r = 0; r < kRounds; ++r)
          for (size_t i = 0; i < kProbes; ++i) benchmark::DoNotOptimize(d.model.find(d.names[i]));
      });
}
BENCHMARK(DirLookupVsStdMap)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  int result = kvbench::Main(argc, argv);
  BDMTest_Reset();
  return result;
}
