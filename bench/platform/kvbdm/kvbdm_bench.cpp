// Speed of the object store, each goal measured in the same run against its alternative:
// - creating and destroying text lines in one heap is linear: time per line at 1,000,000
//   lines within 2x of the time at 1,000 (and the ratio against malloc/free of the same
//   strings);
// - BDM_HndGetPtr is constant time: a lookup among 1,000,000 live objects within 2x of one
//   among 1,000 (and against std::unordered_map::find);
// - a directory lookup by name is logarithmic: 100,000 names against 1,000 (and against
//   std::map::find over the same keys).
// The ratios are printed at the end.
#include <benchmark/benchmark.h>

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

void BM_TextLines(benchmark::State &state) {
  const int64_t n = state.range(0);
  std::vector<HANDLE_REC_struct *> lines(size_t(n), nullptr);
  for (auto _ : state) {
    uint32_t heap = DM_HeapCreate(Task(), 0);
    for (int64_t i = 0; i < n; ++i) lines[size_t(i)] = BDM_TextLineCreate("a text line", 0, heap, 0, 0, 0);
    for (int64_t i = 0; i < n; ++i) BDM_ObjDestroy(lines[size_t(i)]);
    DM_HeapDestroy(heap, 0);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// Medians of five runs: the machine is shared.
BENCHMARK(BM_TextLines)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MallocStrings(benchmark::State &state) {
  const int64_t n = state.range(0);
  std::vector<char *> lines(size_t(n), nullptr);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) {
      lines[size_t(i)] = static_cast<char *>(std::malloc(12));
      std::memcpy(lines[size_t(i)], "a text line", 12);
    }
    for (int64_t i = 0; i < n; ++i) std::free(lines[size_t(i)]);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MallocStrings)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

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
// over a million objects makes; the sweep is measured too, for scale.
constexpr size_t kProbes = 1000;

void BM_HndGetPtr(benchmark::State &state) {
  Population &p = Objects(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(BDM_HndGetPtr(p.handles[i]));
    if (++i == kProbes) i = 0;
  }
}
BENCHMARK(BM_HndGetPtr)->Arg(1000)->Arg(1000000);

void BM_HndGetPtrSweep(benchmark::State &state) {
  Population &p = Objects(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(BDM_HndGetPtr(p.handles[i]));
    if (++i == p.handles.size()) i = 0;
  }
}
BENCHMARK(BM_HndGetPtrSweep)->Arg(1000000);

void BM_UnorderedMapFind(benchmark::State &state) {
  Population &p = Objects(state.range(0));
  static std::map<int64_t, std::unordered_map<uint32_t, HANDLE_REC_struct *>> maps;
  auto &m = maps[state.range(0)];
  if (m.empty())
    for (uint32_t h : p.handles) m[h] = BDM_HndGetPtr(h);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.find(p.handles[i]));
    if (++i == p.handles.size()) i = 0;
  }
}
BENCHMARK(BM_UnorderedMapFind)->Arg(1000000);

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

void BM_DirLookup(benchmark::State &state) {
  Names &d = Named(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DM_ObjLookupNoUpper(d.task, DM_CLASS_TEST1, d.names[i].c_str(), 0, 0));
    if (++i == kProbes) i = 0;
  }
}
BENCHMARK(BM_DirLookup)->Arg(1000)->Arg(100000);

void BM_StdMapFind(benchmark::State &state) {
  Names &d = Named(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.model.find(d.names[i]));
    if (++i == kProbes) i = 0;
  }
}
BENCHMARK(BM_StdMapFind)->Arg(1000)->Arg(100000);

// Collects the time per item (or per iteration) of every run.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> perItem;
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (!median && (r.run_type != Run::RT_Iteration || r.iterations == 0)) continue;
      double t = r.GetAdjustedRealTime();
      auto it = r.counters.find("items_per_second");
      std::string name = median ? r.run_name.str() : r.benchmark_name();
      if (auto rep = name.find("/repeats:"); rep != std::string::npos) name.erase(rep);
      perItem[name] = it != r.counters.end() && it->second.value > 0 ? 1e9 / it->second.value : t;
    }
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  auto &p = collector.perItem;
  auto ratio = [&](const char *what, const std::string &a, const std::string &b, const char *goal) {
    if (!p.count(a) || !p.count(b) || p[b] == 0) return;
    std::printf("%-58s %6.2f  (%s)\n", what, p[a] / p[b], goal);
  };
  std::printf("\nratios:\n");
  ratio("text lines: per line at 1,000,000 / at 1,000", "BM_TextLines/1000000", "BM_TextLines/1000", "goal <= 2");
  ratio("text lines / malloc+free of the strings, at 1,000,000", "BM_TextLines/1000000", "BM_MallocStrings/1000000",
        "for scale");
  ratio("BDM_HndGetPtr: among 1,000,000 / among 1,000", "BM_HndGetPtr/1000000", "BM_HndGetPtr/1000", "goal <= 2");
  ratio("BDM_HndGetPtr sweep / unordered_map::find sweep, 1,000,000", "BM_HndGetPtrSweep/1000000",
        "BM_UnorderedMapFind/1000000", "for scale");
  ratio("directory lookup: 100,000 names / 1,000 names", "BM_DirLookup/100000", "BM_DirLookup/1000",
        "log2 ratio 1.67; goal <= 3");
  ratio("std::map::find: 100,000 / 1,000", "BM_StdMapFind/100000", "BM_StdMapFind/1000", "for scale");
  ratio("directory lookup / std::map::find, 100,000 names", "BM_DirLookup/100000", "BM_StdMapFind/100000",
        "for scale");
  benchmark::Shutdown();
  BDMTest_Reset();
  return 0;
}
