// Costs of kvedm's hot helpers against their plain alternatives, measured in one run:
// - template formatting of a command line (checked, bounded) against snprintf;
// - telling a dimension's users of a change through a store copy of the users list (what
//   EDM_DimUpdateUsers does) against a std::vector snapshot of the entries.
// Each pair prints its ratio (ours / alternative) when both have run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include <kvbdm_test.h>
#include <kvedm.h>
#include <kveh.h>

#include "format.h"

namespace {

double g_format = 0, g_snprintf = 0, g_users = 0, g_vector = 0;

void PrintRatio(const char *what, double ours, double alt) {
  if (ours > 0 && alt > 0) std::printf("ratio %s: %.2f\n", what, ours / alt);
}

// Nanoseconds per iteration of the timed loop.
struct Clock {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  double PerIteration(const benchmark::State &state) const {
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() ? ns / static_cast<double>(state.iterations()) : 0;
  }
};

void BM_FormatTemplate(benchmark::State &state) {
  char line[200];
  Clock clock;
  for (auto _ : state) {
    int n = edm::FormatTemplate(line, sizeof line, "RENAME %s %s", {"OLDDIMENSION", "NEWDIMENSION"});
    benchmark::DoNotOptimize(n);
  }
  g_format = clock.PerIteration(state);
}
BENCHMARK(BM_FormatTemplate)->MinTime(0.2);

void BM_Snprintf(benchmark::State &state) {
  char line[200];
  Clock clock;
  for (auto _ : state) {
    int n = std::snprintf(line, sizeof line, "RENAME %s %s", "OLDDIMENSION", "NEWDIMENSION");
    benchmark::DoNotOptimize(n);
  }
  g_snprintf = clock.PerIteration(state);
}
BENCHMARK(BM_Snprintf)->MinTime(0.2);

int16_t Quiet(uint32_t, uint32_t, int32_t, int32_t, int16_t) { return 0; }

struct Users {
  uint32_t task = 0;
  HANDLE_REC_struct *dim = nullptr;
  explicit Users(int n) {
    DM_CLASSOPS ops{};
    ops.ObjDimUpdate = Quiet;
    BDM_ClassInit(DM_CLASS_TEST1, &ops);
    task = DM_TaskCreate();
    dim = EDM_IsDim(DM_TaskGetDimDim(task));
    const uint16_t t = static_cast<uint16_t>(task >> DM_HANDLE_TASK_SHIFT);
    for (int i = 0; i < n; ++i) {
      DMObj *u = new (t, 0) DMObj();
      u->header = DM_CLASS_TEST1;
      u->heap = BDM_ObjDecodeHeap(task);
      BDM_ObjAddUser(dim, u);
    }
  }
  ~Users() {
    DM_TaskDestroy(task);
    BDMTest_ClearClass(DM_CLASS_TEST1);
  }
};

void BM_DimUpdateUsers(benchmark::State &state) {
  Users u(static_cast<int>(state.range(0)));
  Clock clock;
  for (auto _ : state) benchmark::DoNotOptimize(EDM_DimUpdateUsers(u.dim, 3, -1, 1));
  g_users = clock.PerIteration(state);
}
BENCHMARK(BM_DimUpdateUsers)->Arg(100)->MinTime(0.2);

void BM_VectorSnapshot(benchmark::State &state) {
  Users u(static_cast<int>(state.range(0)));
  Clock clock;
  for (auto _ : state) {
    std::vector<HANDLE_REC_struct *> snap;
    const int32_t n = BDM_HandleListGetCount(u.dim->users);
    snap.reserve(n);
    for (int32_t i = 0; i < n; ++i) snap.push_back(BDM_HandleListGetNth(u.dim->users, i));
    for (HANDLE_REC_struct *e : snap) benchmark::DoNotOptimize(BDM_DimUpdate(e, u.dim, 3, -1, 1));
  }
  g_vector = clock.PerIteration(state);
}
BENCHMARK(BM_VectorSnapshot)->Arg(100)->MinTime(0.2);

}  // namespace

int main(int argc, char **argv) {
  EH_Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintRatio("FormatTemplate / snprintf (time per call)", g_format, g_snprintf);
  PrintRatio("DimUpdateUsers / vector snapshot (time per call, 100 users)", g_users, g_vector);
  benchmark::Shutdown();
  EH_Terminate();
  return 0;
}
