// Value queries and assignments of many distinct cells in one call (each named by a paired
// list), on the embedded server: one script and one round trip whatever the number of
// cells. Every ratio is timed back to back (bench/paired_ratio.h):
// - DM_VarGetValues and DM_VarSetValues of 100,000 cells against a loop that formats and
//   parses the same number of number texts with snprintf and strtod (goal: within 5 times);
// - the same calls of 100,000 cells against 100 calls of 1,000 (linear: within 2 times);
// - making and destroying 100,000 paired lists on one variable (newest first, then by
//   tearing down their heap) against 100 rounds of 1,000 (linear: within 2 times).
#include "paired_ratio.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <kvedm.h>
#include <kveh.h>
#include <kvkdm.h>
#include <kvkdm_session.h>

namespace {

constexpr int kRows = 1000, kCols = 100;  // 100,000 distinct cells
constexpr int kMany = kRows * kCols, kFew = 1000;

struct Setup {
  uint32_t task = 0, db = 0, df = 0, var = 0, heap = 0;
  std::map<int, std::pair<uint32_t, uint32_t>> made;  // cells and numbers, by count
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
    if (var == 0) std::abort();
  }
  ~Setup() { DM_TaskDestroy(task); }
  // n paired lists naming n distinct cells of the variable, in `into`.
  uint32_t PairedLists(int n, uint32_t into) const {
    const uint32_t l = DM_HandleListCreate(DM_CLASS_PAIREDLIST, 0, into);
    for (int i = 0; i < n; ++i) {
      const uint32_t pl = DM_PairedListCreate(var, 0, DM_LIST_NAALLOWED, into);
      DM_PairedListSetNthIndex(pl, 0, i % kRows);
      DM_PairedListSetNthIndex(pl, 1, i / kRows);
      DM_HandleListInsert(l, -1, pl);
    }
    return l;
  }
  // A handle list of paired lists naming n distinct cells, and a data list of n numbers;
  // made once per count.
  std::pair<uint32_t, uint32_t> Cells(int n) {
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    HANDLE_REC_struct *numbers = BDM_DataListCreate(heap, 0, 0);
    for (int i = 0; i < n; ++i) {
      const DM_DATA v = 1.0 / (i + 3);
      BDM_DataListAppend(numbers, &v, 0);
    }
    return made[n] = {PairedLists(n, heap), numbers->handle};
  }
};

Setup &S() {
  static Setup s;
  return s;
}

void Get(int n) {
  kdm::ClearTranscript();
  const uint32_t got = DM_VarGetValues(S().var, S().Cells(n).first, S().heap);
  if (got == 0 || DM_DataListGetCount(got) != n) std::abort();
  DM_ObjDestroy(got);
}

void Set(int n) {
  kdm::ClearTranscript();
  const auto [cells, numbers] = S().Cells(n);
  if (DM_VarSetValues(S().var, cells, numbers, 0, 0) != 0) std::abort();
}

// The standard alternative: the same number of number texts formatted and parsed.
void FormatAndParse(int n) {
  char buf[64];
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%.14e", 1.0 / (i + 3));
    sum += std::strtod(buf, nullptr);
  }
  benchmark::DoNotOptimize(sum);
}

// n paired lists made in a heap of their own; the newer half destroyed one by one, newest
// first, the rest with the heap.
void MakeAndDestroy(int n) {
  const uint32_t heap = DM_HeapCreate(S().task, 0);
  if (heap == 0) std::abort();
  const uint32_t list = S().PairedLists(n, heap);
  for (int i = n - 1; i >= n / 2; --i) DM_ObjDestroy(DM_HandleListGetNth(list, i));
  DM_HeapDestroy(heap, 0);
}

void Many(void (*op)(int)) { op(kMany); }
void FewTimes(void (*op)(int)) {
  for (int i = 0; i < kMany / kFew; ++i) op(kFew);
}

void GetVsLoop(benchmark::State &state) {
  kvbench::Repetition r(state, "DM_VarGetValues / snprintf+strtod, 100,000 cells", "<= 5", "100,000 cells");
  kvbench::Paired(state, r, [] { Get(kMany); }, [] { FormatAndParse(kMany); });
}

void SetVsLoop(benchmark::State &state) {
  kvbench::Repetition r(state, "DM_VarSetValues / snprintf+strtod, 100,000 cells", "<= 5", "100,000 cells");
  kvbench::Paired(state, r, [] { Set(kMany); }, [] { FormatAndParse(kMany); });
}

void GetLinear(benchmark::State &state) {
  kvbench::Repetition r(state, "DM_VarGetValues per cell, 100,000 / 1,000 cells", "<= 2", "100,000 cells");
  kvbench::Paired(state, r, [] { Many(Get); }, [] { FewTimes(Get); });
}

void SetLinear(benchmark::State &state) {
  kvbench::Repetition r(state, "DM_VarSetValues per cell, 100,000 / 1,000 cells", "<= 2", "100,000 cells");
  kvbench::Paired(state, r, [] { Many(Set); }, [] { FewTimes(Set); });
}

void PairedListsLinear(benchmark::State &state) {
  kvbench::Repetition r(state, "paired lists made and destroyed, 100,000 / 1,000 at a time", "<= 2",
                        "100,000 paired lists");
  kvbench::Paired(state, r, [] { Many(MakeAndDestroy); }, [] { FewTimes(MakeAndDestroy); });
}

BENCHMARK(GetVsLoop)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(SetVsLoop)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(GetLinear)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SetLinear)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PairedListsLinear)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  EH_Initialize();
  // The variable and both sets of cells are made before anything is timed.
  const int result = kvbench::Main(argc, argv, [] {
    S().Cells(kFew);
    S().Cells(kMany);
  });
  EH_Terminate();
  return result;
}
