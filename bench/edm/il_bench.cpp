// Costs of index lists, each timed back to back against its alternative
// (bench/paired_ratio.h: medians of interleaved repetitions with their spread):
// - appends to a local list that allows duplicates against std::vector::push_back;
// - the LIMIT text of a list, time per entry at 1,000,000 entries against 10,000 (linear);
// - a round trip local -> server -> local, time per entry at 100,000 against 10,000 (linear);
// - a lookup of one entry in a server list of 1,000,000 against one of 1,000 (constant).
#include <benchmark/benchmark.h>

#include <memory>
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
using kvbench::PairedSeconds;
using ilbench::World;

// A local list of the dimension holding `entries`.
HANDLE_REC_struct *List(const World &w, const std::vector<int32_t> &entries, HANDLE_REC_struct *d) {
  HANDLE_REC_struct *l = EDM_IndexListCreate(d, 0, w.heap, 0, 0, 0);
  for (int32_t v : entries) EDM_IndexListInsert(l, -1, v);
  return l;
}

// What a benchmark works on, made on its first run and kept for the repetitions (main
// destroys it before the error handler goes).
template <class T>
T &Made(std::unique_ptr<T> &p, int32_t n) {
  if (!p) p = std::make_unique<T>(n);
  return *p;
}

// ---- appends -----------------------------------------------------------------------------------

constexpr int kAppends = 1000000;

void AppendVsPushBack(benchmark::State &state) {
  const uint32_t task = DM_TaskCreate();
  const uint32_t heap = BDM_ObjDecodeHeap(task);
  kvbench::Repetition repetition(state, "local append / std::vector::push_back, 1,000,000 appends", "for scale",
                                 "1,000,000 appends");
  PairedSeconds(
      state, repetition,
      [&] {
        HANDLE_REC_struct *l = EDM_IndexListCreate(nullptr, DM_LIST_DUPLICATES, heap, 0, 0, 0);
        Clock c;
        for (int i = 0; i < kAppends; ++i) EDM_IndexListInsert(l, -1, i & 1023);
        const double t = c.Seconds();
        DMIndexListObj::ObjDestroy(l);
        return t;
      },
      [&] {
        std::vector<int32_t> v;
        Clock c;
        for (int i = 0; i < kAppends; ++i) v.push_back(i & 1023);
        benchmark::DoNotOptimize(v.data());
        return c.Seconds();
      });
  DM_TaskDestroy(task);
}
BENCHMARK(AppendVsPushBack)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- LIMIT text -----------------------------------------------------------------------------------

// A list of n entries in runs and singles, and the time per entry of its LIMIT text.
struct LimitList {
  std::unique_ptr<World> world;
  HANDLE_REC_struct *list = nullptr;
  int32_t n;
  explicit LimitList(int32_t size) : world(std::make_unique<World>(("ILBENCHLIMIT" + std::to_string(size)).c_str(), 10)), n(size) {
    list = EDM_IndexListCreate(nullptr, 0, world->heap, 0, 0, 0);
    EDM_IndexListExpand(list, -1, n, 0);
    for (int32_t i = 0; i < n; ++i) EDM_IndexListReplace(list, i, (i % 3 == 0) ? 2 * i : 2 * i - 1);
  }
  double PerEntry() {
    HANDLE_REC_struct *script = BDM_ScriptCreate(nullptr, 0, world->heap, 0, 0, 0);
    Clock c;
    benchmark::DoNotOptimize(EDM_LimitScrConstruct(list, 0, -1, world->dim, script));
    const double t = c.Seconds();
    BDM_ObjDestroy(script);
    return t / n;
  }
};

std::unique_ptr<LimitList> g_limitBig, g_limitSmall;

void LimitTextBigVsSmall(benchmark::State &state) {
  LimitList &big = Made(g_limitBig, 1000000), &small = Made(g_limitSmall, 10000);
  kvbench::Repetition repetition(state, "LIMIT text per entry, 1,000,000 / 10,000 entries", "near 1 (linear)", "entry");
  PairedSeconds(state, repetition, [&] { return big.PerEntry(); }, [&] {
    double t = 0;
    for (int k = 0; k < 10; ++k) t += small.PerEntry() / 10;
    return t;
  });
}
BENCHMARK(LimitTextBigVsSmall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- round trip -----------------------------------------------------------------------------------

// A list of n distinct entries in no order, and the time per entry of its move up and back.
// Both sizes share one world: a script for a context not made yet goes to the server of the
// database that sent the last one, so two worlds with a dimension of one name would mix.
std::unique_ptr<World> g_tripWorld;
struct TripList {
  std::vector<int32_t> entries;
  HANDLE_REC_struct *list = nullptr;
  int32_t n;
  explicit TripList(int32_t size) : n(size) {
    if (!g_tripWorld) g_tripWorld = std::make_unique<World>("ILBENCHTRIP", 200000);
    for (int32_t i = 0; i < n; ++i) entries.push_back((i * 7919) % (2 * n));
    list = List(*g_tripWorld, entries, g_tripWorld->dim);
  }
  double PerEntry() {
    Clock c;
    if (EDM_IndexListToContext(list) != 0 || EDM_IndexListToLocal(list) != 0) std::abort();
    const double t = c.Seconds();
    for (int32_t i = 0; i < n; i += n / 10)
      if (EDM_IndexListGetNth(list, i) != entries[static_cast<size_t>(i)]) std::abort();  // the order survived
    return t / n;
  }
};

std::unique_ptr<TripList> g_tripBig, g_tripSmall;

void RoundTripBigVsSmall(benchmark::State &state) {
  TripList &big = Made(g_tripBig, 100000), &small = Made(g_tripSmall, 10000);
  kvbench::Repetition repetition(state, "round trip per entry, 100,000 / 10,000 entries", "near 1 (linear)", "entry");
  PairedSeconds(state, repetition, [&] { return big.PerEntry(); }, [&] {
    double t = 0;
    for (int k = 0; k < 10; ++k) t += small.PerEntry() / 10;
    return t;
  });
}
BENCHMARK(RoundTripBigVsSmall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- lookup ---------------------------------------------------------------------------------------

// A server list of every element of a dimension of n, and the time of 100,000 lookups in it.
struct ServerList {
  std::unique_ptr<World> world;
  char ctx[16] = {};
  int32_t n;
  explicit ServerList(int32_t size) : world(std::make_unique<World>(("ILBENCHLOOK" + std::to_string(size)).c_str(), size)), n(size) {
    HANDLE_REC_struct *l = EDM_IndexListCreate(world->dim, DM_LIST_CONTEXT, world->heap, 0, 0, 0);
    if (EDM_IndexListSelectAll(l) != 0) std::abort();
    EDM_IndexListComposeContextName(l, ctx, sizeof ctx);
  }
  double Lookups() {
    int32_t v = 1;
    Clock c;
    for (int k = 0; k < 100000; ++k) {
      benchmark::DoNotOptimize(KDC_ContextStatusLookup(ctx, world->dimName.c_str(), v));
      v = v % n + 1;
    }
    return c.Seconds();
  }
};

std::unique_ptr<ServerList> g_lookBig, g_lookSmall;

void ServerLookupBigVsSmall(benchmark::State &state) {
  ServerList &big = Made(g_lookBig, 1000000), &small = Made(g_lookSmall, 1000);
  kvbench::Repetition repetition(state, "server lookup, list of 1,000,000 / of 1,000", "near 1 (constant)",
                                 "100,000 lookups");
  PairedSeconds(state, repetition, [&] { return big.Lookups(); }, [&] { return small.Lookups(); });
}
BENCHMARK(ServerLookupBigVsSmall)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  EH_Initialize();
  const int result = kvbench::Main(argc, argv);
  g_limitBig.reset();
  g_limitSmall.reset();
  g_tripBig.reset();
  g_tripSmall.reset();
  g_tripWorld.reset();
  g_lookBig.reset();
  g_lookSmall.reset();
  EH_Terminate();
  return result;
}
