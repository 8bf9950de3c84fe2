// Costs of index-list set operations and paging, each against its alternative in one run:
// - intersection and union of two lists of 1,000,000 entries (in no order) against
//   std::set_intersection / std::set_union over the same values already sorted;
// - the same at 10,000 entries against the entry-by-entry matching the operations replace;
// - building a list of 10,000 and 100,000 entries with DM_IndexListInsert (time per insert);
// - locating a 100-entry page in a server list of 1,000,000 against a local list of 1,000.
// Each pair prints its ratio when both have run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <kvbdm_test.h>
#include <kvedm.h>
#include <kveh.h>
#include <kvkdm.h>

#include "il_world.h"

namespace {

using ilbench::Clock;
using ilbench::PrintRatio;
using ilbench::World;
std::map<std::string, double> &g_ns = ilbench::Times();

// Two random halves of the dimension's positions, each in no order.
void Operands(int32_t n, std::vector<int32_t> &a, std::vector<int32_t> &b) {
  std::mt19937 rng(5);
  std::vector<int32_t> all(size_t(2 * n));
  for (int32_t i = 0; i < 2 * n; ++i) all[size_t(i)] = i;
  std::shuffle(all.begin(), all.end(), rng);
  a.assign(all.begin(), all.begin() + n);
  std::shuffle(all.begin(), all.end(), rng);
  b.assign(all.begin(), all.begin() + n);
}

HANDLE_REC_struct *Fill(World &w, const std::vector<int32_t> &v) {
  HANDLE_REC_struct *l = EDM_IndexListCreate(w.dim, 0, w.heap, 0, 0, 0);
  if (!v.empty()) EDM_IndexListExpand(l, -1, int32_t(v.size()), 0);
  int32_t *e = static_cast<int32_t *>(Heap_RecordGetAddress(l->data, 2));
  std::copy(v.begin(), v.end(), e);
  return l;
}

void BM_ListAndOr(benchmark::State &state) {
  const int32_t n = int32_t(state.range(0));
  const bool isAnd = state.range(1) != 0;
  World w("SETBENCH", 2 * n);
  std::vector<int32_t> a, b;
  Operands(n, a, b);
  HANDLE_REC_struct *l1 = Fill(w, a), *l2 = Fill(w, b);
  double ns = 0;
  for (auto _ : state) {
    Clock c;
    HANDLE_REC_struct *r = isAnd ? EDM_IndexListAnd(l1, l2, DM_LIST_POSITIONAL, w.heap)
                                 : EDM_IndexListOr(l1, l2, DM_LIST_POSITIONAL, w.heap);
    ns += c.Ns();
    if (r == nullptr) std::abort();
    state.PauseTiming();
    DMIndexListObj::ObjDestroy(r);
    state.ResumeTiming();
  }
  g_ns[std::string(isAnd ? "and" : "or") + std::to_string(n)] = ns / double(state.iterations());
}
BENCHMARK(BM_ListAndOr)->Args({1000000, 1})->Args({1000000, 0})->Args({10000, 1})->Args({10000, 0})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StdSetOps(benchmark::State &state) {
  const int32_t n = int32_t(state.range(0));
  const bool isAnd = state.range(1) != 0;
  std::vector<int32_t> a, b, out;
  Operands(n, a, b);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  double ns = 0;
  for (auto _ : state) {
    Clock c;
    out.clear();
    if (isAnd) std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    else std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    benchmark::DoNotOptimize(out.data());
    ns += c.Ns();
  }
  g_ns[std::string(isAnd ? "std_and" : "std_or") + std::to_string(n)] = ns / double(state.iterations());
}
BENCHMARK(BM_StdSetOps)->Args({1000000, 1})->Args({1000000, 0})->Unit(benchmark::kMillisecond)->Iterations(3);

// The entry-by-entry matching as specified (set rule): a search of list 2 and of the result
// for every entry of list 1.
void BM_LiteralSetOps(benchmark::State &state) {
  const int32_t n = int32_t(state.range(0));
  const bool isAnd = state.range(1) != 0;
  std::vector<int32_t> a, b;
  Operands(n, a, b);
  double ns = 0;
  for (auto _ : state) {
    Clock c;
    std::vector<int32_t> res;
    auto holds = [](const std::vector<int32_t> &v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); };
    for (int32_t v : a)
      if ((!isAnd || holds(b, v)) && !holds(res, v)) res.push_back(v);
    if (!isAnd)
      for (int32_t v : b)
        if (!holds(res, v)) res.push_back(v);
    benchmark::DoNotOptimize(res.data());
    ns += c.Ns();
  }
  g_ns[std::string(isAnd ? "lit_and" : "lit_or") + std::to_string(n)] = ns / double(state.iterations());
}
BENCHMARK(BM_LiteralSetOps)->Args({10000, 1})->Args({10000, 0})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CheckedInserts(benchmark::State &state) {
  const int32_t n = int32_t(state.range(0));
  World w("INSBENCH", n);
  double ns = 0;
  for (auto _ : state) {
    const uint32_t l = DM_IndexListCreate(w.dim->handle, 0, w.task);
    Clock c;
    for (int32_t i = 0; i < n; ++i) DM_IndexListInsert(l, -1, int32_t((int64_t(i) * 7919) % n));
    ns += c.Ns();
    DM_IndexListDestroy(l);
  }
  g_ns["insert" + std::to_string(n)] = ns / (double(state.iterations()) * n);
}
BENCHMARK(BM_CheckedInserts)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LocatePage(benchmark::State &state) {
  const int32_t n = int32_t(state.range(0));
  const bool server = state.range(1) != 0;
  World w("PAGEBENCH", n);
  std::vector<int32_t> all(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) all[size_t(i)] = int32_t((int64_t(i) * 7919) % n);  // distinct, in no order
  HANDLE_REC_struct *L = Fill(w, all);
  if (server && EDM_IndexListToContext(L) != 0) std::abort();
  // the page: 100 entries from the middle
  std::vector<int32_t> page(all.begin() + n / 2, all.begin() + n / 2 + 100);
  HANDLE_REC_struct *X = Fill(w, page);
  int32_t count = 0;
  Clock c;
  for (auto _ : state) benchmark::DoNotOptimize(EDM_IndexListExtractLocate(L, n / 2 + 50, 100, X, &count));
  g_ns[std::string(server ? "locate_server" : "locate_local") + std::to_string(n)] = c.Ns() / double(state.iterations());
}
BENCHMARK(BM_LocatePage)->Args({1000000, 1})->Args({1000, 0})->MinTime(0.2);

}  // namespace

int main(int argc, char **argv) {
  EH_Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintRatio("intersection of 1,000,000 / std::set_intersection (sorted)", "and1000000", "std_and1000000");
  PrintRatio("union of 1,000,000 / std::set_union (sorted)", "or1000000", "std_or1000000");
  PrintRatio("literal intersection / intersection, 10,000", "lit_and10000", "and10000");
  PrintRatio("literal union / union, 10,000", "lit_or10000", "or10000");
  PrintRatio("DM_IndexListInsert per insert, 100,000 / 10,000", "insert100000", "insert10000");
  PrintRatio("locate a 100-entry page, server list of 1,000,000 / local list of 1,000", "locate_server1000000",
             "locate_local1000");
  benchmark::Shutdown();
  EH_Terminate();
  return 0;
}
