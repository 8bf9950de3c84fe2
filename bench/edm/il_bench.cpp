// Costs of index lists, each against its alternative in the same run:
// - appends to a local list that allows duplicates against std::vector::push_back;
// - the LIMIT text of a list, time per entry at 10,000 and at 1,000,000 entries (linear);
// - a round trip local -> server -> local, time per entry at 10,000 and 100,000 (linear);
// - a lookup of one entry in a server list of 1,000 and of 1,000,000 entries (constant).
// Each pair prints its ratio when both have run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <kvbdm_test.h>
#include <kvedm.h>
#include <kveh.h>
#include <kvkdc.h>
#include <kvkdm.h>

#include "il_world.h"

namespace {

using ilbench::Clock;
using ilbench::PrintRatio;
using ilbench::World;
std::map<std::string, double> &g_ns = ilbench::Times();

// A local list of the dimension holding `entries`.
HANDLE_REC_struct *List(const World &w, const std::vector<int32_t> &entries, HANDLE_REC_struct *d) {
  HANDLE_REC_struct *l = EDM_IndexListCreate(d, 0, w.heap, 0, 0, 0);
  for (int32_t v : entries) EDM_IndexListInsert(l, -1, v);
  return l;
}

// ---- appends -----------------------------------------------------------------------------------

constexpr int kAppends = 1000000;

void BM_ListAppend(benchmark::State &state) {
  const uint32_t task = DM_TaskCreate();
  const uint32_t heap = BDM_ObjDecodeHeap(task);
  double ns = 0;
  for (auto _ : state) {
    HANDLE_REC_struct *l = EDM_IndexListCreate(nullptr, DM_LIST_DUPLICATES, heap, 0, 0, 0);
    Clock c;
    for (int i = 0; i < kAppends; ++i) EDM_IndexListInsert(l, -1, i & 1023);
    ns += c.Ns();
    state.PauseTiming();
    DMIndexListObj::ObjDestroy(l);
    state.ResumeTiming();
  }
  g_ns["append"] = ns / (double(state.iterations()) * kAppends);
  DM_TaskDestroy(task);
}
BENCHMARK(BM_ListAppend)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VectorPushBack(benchmark::State &state) {
  double ns = 0;
  for (auto _ : state) {
    std::vector<int32_t> v;
    Clock c;
    for (int i = 0; i < kAppends; ++i) v.push_back(i & 1023);
    benchmark::DoNotOptimize(v.data());
    ns += c.Ns();
  }
  g_ns["push_back"] = ns / (double(state.iterations()) * kAppends);
}
BENCHMARK(BM_VectorPushBack)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- LIMIT text -----------------------------------------------------------------------------------

void BM_LimitText(benchmark::State &state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  World w(("ILBENCHLIMIT" + std::to_string(n)).c_str(), 10);
  std::vector<int32_t> entries(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) entries[static_cast<size_t>(i)] = (i % 3 == 0) ? 2 * i : 2 * i - 1;  // runs and singles
  HANDLE_REC_struct *l = EDM_IndexListCreate(nullptr, 0, w.heap, 0, 0, 0);
  EDM_IndexListExpand(l, -1, n, 0);
  for (int32_t i = 0; i < n; ++i) EDM_IndexListReplace(l, i, entries[static_cast<size_t>(i)]);
  double ns = 0;
  for (auto _ : state) {
    HANDLE_REC_struct *script = BDM_ScriptCreate(nullptr, 0, w.heap, 0, 0, 0);
    Clock c;
    benchmark::DoNotOptimize(EDM_LimitScrConstruct(l, 0, -1, w.dim, script));
    ns += c.Ns();
    state.PauseTiming();
    BDM_ObjDestroy(script);
    state.ResumeTiming();
  }
  g_ns["limit" + std::to_string(n)] = ns / (double(state.iterations()) * n);
}
BENCHMARK(BM_LimitText)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- round trip -----------------------------------------------------------------------------------

void BM_RoundTrip(benchmark::State &state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  World w(("ILBENCHTRIP" + std::to_string(n)).c_str(), 2 * n);
  std::vector<int32_t> entries;
  for (int32_t i = 0; i < n; ++i) entries.push_back((i * 7919) % (2 * n));  // distinct, in no order
  HANDLE_REC_struct *l = List(w, entries, w.dim);
  double ns = 0;
  for (auto _ : state) {
    Clock c;
    if (EDM_IndexListToContext(l) != 0 || EDM_IndexListToLocal(l) != 0) std::abort();
    ns += c.Ns();
  }
  for (int32_t i = 0; i < n; i += n / 10)
    if (EDM_IndexListGetNth(l, i) != entries[static_cast<size_t>(i)]) std::abort();  // the order survived
  g_ns["trip" + std::to_string(n)] = ns / (double(state.iterations()) * n);
}
BENCHMARK(BM_RoundTrip)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- lookup ---------------------------------------------------------------------------------------

void BM_ServerLookup(benchmark::State &state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  World w(("ILBENCHLOOK" + std::to_string(n)).c_str(), n);
  HANDLE_REC_struct *l = EDM_IndexListCreate(w.dim, DM_LIST_CONTEXT, w.heap, 0, 0, 0);
  if (EDM_IndexListSelectAll(l) != 0) std::abort();
  char ctx[16];
  EDM_IndexListComposeContextName(l, ctx, sizeof ctx);
  int32_t v = 1;
  Clock c;
  for (auto _ : state) {
    benchmark::DoNotOptimize(KDC_ContextStatusLookup(ctx, "BIG", v));
    v = v % n + 1;
  }
  g_ns["lookup" + std::to_string(n)] = c.Ns() / double(state.iterations());
}
BENCHMARK(BM_ServerLookup)->Arg(1000)->Arg(1000000)->MinTime(0.3);

}  // namespace

int main(int argc, char **argv) {
  EH_Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintRatio("local append / std::vector::push_back (time per append, 1,000,000)", "append", "push_back");
  PrintRatio("LIMIT text per entry, 1,000,000 / 10,000 entries", "limit1000000", "limit10000");
  PrintRatio("round trip per entry, 100,000 / 10,000 entries", "trip100000", "trip10000");
  PrintRatio("server lookup, list of 1,000,000 / of 1,000", "lookup1000000", "lookup1000");
  benchmark::Shutdown();
  EH_Terminate();
  return 0;
}
