// Costs of index-list set operations and paging, each timed back to back against its
// alternative (bench/paired_ratio.h: medians of interleaved repetitions with their spread):
// - intersection and union of two lists of 1,000,000 entries (in no order) against
//   std::set_intersection / std::set_union over the same values already sorted;
// - the entry-by-entry matching the operations replace against them, at 10,000 entries;
// - building a list one DM_IndexListInsert at a time (duplicates forbidden): time per
//   insert at 100,000 entries against that at 10,000;
// - locating a 100-entry page in a server list of 1,000,000 against a local list of 1,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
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
using kvbench::PairedSeconds;
using ilbench::World;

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

// The operands of one size, made once for every repetition.
struct SetOperands {
  std::unique_ptr<World> world;
  std::vector<int32_t> a, b, sortedA, sortedB;
  HANDLE_REC_struct *l1 = nullptr, *l2 = nullptr;
  explicit SetOperands(int32_t n) : world(std::make_unique<World>("SETBENCH", 2 * n)) {
    Operands(n, a, b);
    sortedA = a;
    sortedB = b;
    std::sort(sortedA.begin(), sortedA.end());
    std::sort(sortedB.begin(), sortedB.end());
    l1 = Fill(*world, a);
    l2 = Fill(*world, b);
  }
};
std::unique_ptr<SetOperands> g_big, g_small;
SetOperands &Big() {
  if (!g_big) g_big = std::make_unique<SetOperands>(1000000);
  return *g_big;
}
SetOperands &Small() {
  if (!g_small) g_small = std::make_unique<SetOperands>(10000);
  return *g_small;
}

// One combination, its result destroyed outside the time.
double Combine(SetOperands &o, bool isAnd) {
  Clock c;
  HANDLE_REC_struct *r = isAnd ? EDM_IndexListAnd(o.l1, o.l2, DM_LIST_POSITIONAL, o.world->heap)
                               : EDM_IndexListOr(o.l1, o.l2, DM_LIST_POSITIONAL, o.world->heap);
  const double t = c.Seconds();
  if (r == nullptr) std::abort();
  DMIndexListObj::ObjDestroy(r);
  return t;
}

double StdCombine(SetOperands &o, bool isAnd) {
  std::vector<int32_t> out;
  Clock c;
  if (isAnd) std::set_intersection(o.sortedA.begin(), o.sortedA.end(), o.sortedB.begin(), o.sortedB.end(), std::back_inserter(out));
  else std::set_union(o.sortedA.begin(), o.sortedA.end(), o.sortedB.begin(), o.sortedB.end(), std::back_inserter(out));
  benchmark::DoNotOptimize(out.data());
  return c.Seconds();
}

// The entry-by-entry matching as specified (set rule): a search of list 2 and of the result
// for every entry of list 1.
double LiteralCombine(SetOperands &o, bool isAnd) {
  Clock c;
  std::vector<int32_t> res;
  auto holds = [](const std::vector<int32_t> &v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); };
  for (int32_t v : o.a)
    if ((!isAnd || holds(o.b, v)) && !holds(res, v)) res.push_back(v);
  if (!isAnd)
    for (int32_t v : o.b)
      if (!holds(res, v)) res.push_back(v);
  benchmark::DoNotOptimize(res.data());
  return c.Seconds();
}

void SetOpVsStd(benchmark::State &state) {
  const bool isAnd = state.range(0) != 0;
  SetOperands &o = Big();
  kvbench::Repetition repetition(state,
                                 isAnd ? "intersection of 1,000,000 / std::set_intersection (sorted)"
                                       : "union of 1,000,000 / std::set_union (sorted)",
                                 "<= 2", "operation");
  PairedSeconds(state, repetition, [&] { return Combine(o, isAnd); }, [&] { return StdCombine(o, isAnd); });
}
BENCHMARK(SetOpVsStd)->Arg(1)->Arg(0)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void LiteralVsSetOp(benchmark::State &state) {
  const bool isAnd = state.range(0) != 0;
  SetOperands &o = Small();
  kvbench::Repetition repetition(state,
                                 isAnd ? "literal intersection / intersection, 10,000" : "literal union / union, 10,000",
                                 ">= 100", "operation");
  PairedSeconds(state, repetition, [&] { return LiteralCombine(o, isAnd); }, [&] { return Combine(o, isAnd); });
}
BENCHMARK(LiteralVsSetOp)->Arg(1)->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- a list built one checked insertion at a time -------------------------------------------------

std::unique_ptr<World> g_insertWorld;
World &InsertWorld() {
  if (!g_insertWorld) g_insertWorld = std::make_unique<World>("INSBENCH", 100000);
  return *g_insertWorld;
}

// Seconds per insert for a list of n entries (distinct, in no order), the list made and
// destroyed outside the time.
double PerInsert(World &w, int32_t n) {
  const uint32_t l = DM_IndexListCreate(w.dim->handle, 0, w.task);
  Clock c;
  for (int32_t i = 0; i < n; ++i) DM_IndexListInsert(l, -1, int32_t((int64_t(i) * 7919) % n));
  const double t = c.Seconds();
  if (DM_IndexListGetCount(l) != n) std::abort();
  DM_IndexListDestroy(l);
  return t / n;
}

void CheckedInserts(benchmark::State &state) {
  World &w = InsertWorld();
  kvbench::Repetition repetition(state, "DM_IndexListInsert per insert, 100,000 / 10,000", "near 1 (sublinear)",
                                 "insert");
  PairedSeconds(state, repetition, [&] { return PerInsert(w, 100000); }, [&] {
    double t = 0;
    for (int k = 0; k < 10; ++k) t += PerInsert(w, 10000) / 10;  // the small side is short: many runs
    return t;
  });
}
BENCHMARK(CheckedInserts)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- locating a page ----------------------------------------------------------------------------

// A list L of n distinct entries in no order, in the given form, and a page X of 100 of
// them. Both sizes live in one world (one database, as a client has), over a dimension of
// 1,000,000 elements.
std::unique_ptr<World> g_pageWorld;
World &PageWorld() {
  if (!g_pageWorld) g_pageWorld = std::make_unique<World>("PAGEBENCH", 1000000);
  return *g_pageWorld;
}
struct Paging {
  HANDLE_REC_struct *L = nullptr, *X = nullptr;
  int32_t n;
  Paging(int32_t size, bool server) : n(size) {
    World &w = PageWorld();
    std::vector<int32_t> all(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) all[size_t(i)] = int32_t((int64_t(i) * 7919) % n);
    L = Fill(w, all);
    if (server && EDM_IndexListToContext(L) != 0) std::abort();
    std::vector<int32_t> page(all.begin() + n / 2, all.begin() + n / 2 + 100);
    X = Fill(w, page);
  }
};
std::unique_ptr<Paging> g_serverPages, g_localPages;

constexpr int kLocates = 200;
double Locates(Paging &p) {
  int32_t count = 0;
  Clock c;
  for (int k = 0; k < kLocates; ++k) benchmark::DoNotOptimize(EDM_IndexListExtractLocate(p.L, p.n / 2 + 50, 100, p.X, &count));
  return c.Seconds();
}

void LocatePage(benchmark::State &state) {
  if (!g_serverPages) g_serverPages = std::make_unique<Paging>(1000000, true);
  if (!g_localPages) g_localPages = std::make_unique<Paging>(1000, false);
  kvbench::Repetition repetition(state, "locate a 100-entry page, server list of 1,000,000 / local list of 1,000",
                                 "<= 10", "200 locates");
  PairedSeconds(state, repetition, [&] { return Locates(*g_serverPages); }, [&] { return Locates(*g_localPages); });
}
BENCHMARK(LocatePage)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  EH_Initialize();
  const int result = kvbench::Main(argc, argv);
  g_big.reset();
  g_small.reset();
  g_insertWorld.reset();
  g_serverPages.reset();
  g_localPages.reset();
  g_pageWorld.reset();
  EH_Terminate();
  return result;
}
