// Value queries and assignments of many distinct cells in one call (each named by a paired
// list), on the embedded server: one
// script and one round trip whatever the number of cells. Per cell, at 1,000 and 100,000
// cells (linear: the two within 2 times), against a loop that formats and parses the same
// number texts with snprintf and strtod (the goal: within 5 times).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <kvedm.h>
#include <kveh.h>
#include <kvkdm.h>
#include <kvkdm_session.h>

namespace {

struct Setup {
  uint32_t task = 0, db = 0, df = 0, var = 0, heap = 0;
  static constexpr int kRows = 1000, kCols = 100;  // 100,000 distinct cells
  Setup() {
    task = DM_TaskCreate();
    heap = BDM_ObjDecodeHeap(task);
    db = KDM_DBCreate(task, "VALUEBENCH");
    df = DM_DFAttach(db, "BENCH", 0, 0, 0);
    const uint32_t dims = DM_HandleListCreate(DM_CLASS_DIM, 0, heap);
    for (auto [name, n] : {std::pair{"ROWS", kRows}, std::pair{"COLS", kCols}}) {
      const uint32_t d = DM_DimCreate(df, name, nullptr, 3, 0, 0);
      for (int i = 0; i < n; ++i) {
        const std::string e = "E" + std::to_string(i);
        DM_DimElInsert(d, -1, BDM_TextLineCreate(e.c_str(), 0, heap, 0, 0, 0)->handle, 0);
      }
      DM_HandleListInsert(dims, -1, d);
    }
    var = DM_VarCreate(df, "CELLS", nullptr, 3072, dims, nullptr, 0, 0, 0, DM_DataFromNan(DM_NA_CODE),
                       DM_DataFromNan(DM_NA_CODE), 0);
  }
  ~Setup() { DM_TaskDestroy(task); }
  // A handle list of paired lists naming n distinct cells of the variable, and a data list
  // of n numbers.
  uint32_t Cells(int n) {
    const uint32_t l = DM_HandleListCreate(DM_CLASS_PAIREDLIST, 0, heap);
    for (int i = 0; i < n; ++i) {
      const uint32_t pl = DM_PairedListCreate(var, 0, DM_LIST_NAALLOWED, heap);
      DM_PairedListSetNthIndex(pl, 0, i % kRows);
      DM_PairedListSetNthIndex(pl, 1, i / kRows);
      DM_HandleListInsert(l, -1, pl);
    }
    return l;
  }
  uint32_t Numbers(int n) {
    HANDLE_REC_struct *l = BDM_DataListCreate(heap, 0, 0);
    for (int i = 0; i < n; ++i) {
      const DM_DATA v = 1.0 / (i + 3);
      BDM_DataListAppend(l, &v, 0);
    }
    return l->handle;
  }
};

Setup &S() {
  static Setup s;
  return s;
}

double g_get[2], g_set[2], g_loop = 0;

struct Clock {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  double PerCell(const benchmark::State &state, int cells) const {
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() ? ns / static_cast<double>(state.iterations()) / cells : 0;
  }
};

void BM_GetValues(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const uint32_t cells = S().Cells(n);
  Clock clock;
  for (auto _ : state) {
    kdm::ClearTranscript();
    const uint32_t got = DM_VarGetValues(S().var, cells, S().heap);
    if (got == 0) state.SkipWithError("no values");
    DM_ObjDestroy(got);
  }
  g_get[n > 1000] = clock.PerCell(state, n);
}
BENCHMARK(BM_GetValues)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_SetValues(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const uint32_t cells = S().Cells(n), values = S().Numbers(n);
  Clock clock;
  for (auto _ : state) {
    kdm::ClearTranscript();
    if (DM_VarSetValues(S().var, cells, values, 0, 0) != 0) state.SkipWithError("not written");
  }
  g_set[n > 1000] = clock.PerCell(state, n);
  DM_ObjDestroy(values);
}
BENCHMARK(BM_SetValues)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The standard alternative: the same number of number texts formatted and parsed.
void BM_SnprintfStrtod(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  char buf[64];
  Clock clock;
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, "%.14e", 1.0 / (i + 3));
      sum += std::strtod(buf, nullptr);
    }
    benchmark::DoNotOptimize(sum);
  }
  g_loop = clock.PerCell(state, n);
}
BENCHMARK(BM_SnprintfStrtod)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void Ratio(const char *what, double a, double b) {
  if (a > 0 && b > 0) std::printf("ratio %s: %.2f\n", what, a / b);
}

}  // namespace

int main(int argc, char **argv) {
  EH_Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Ratio("DM_VarGetValues per cell, 100,000 / 1,000 cells", g_get[1], g_get[0]);
  Ratio("DM_VarSetValues per cell, 100,000 / 1,000 cells", g_set[1], g_set[0]);
  Ratio("DM_VarGetValues / snprintf+strtod per cell (100,000)", g_get[1], g_loop);
  Ratio("DM_VarSetValues / snprintf+strtod per cell (100,000)", g_set[1], g_loop);
  benchmark::Shutdown();
  EH_Terminate();
  return 0;
}
