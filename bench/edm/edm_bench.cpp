// Costs of kvedm's hot helpers against their plain alternatives, each pair timed back to
// back in every iteration (the order alternating) and printed at the end as the median of
// interleaved repetitions with their spread; neither has a goal of its own, they are for
// scale:
// - template formatting of a command line (checked, bounded) against snprintf;
// - telling a dimension's users of a change through a store copy of the users list (what
//   EDM_DimUpdateUsers does) against a std::vector snapshot of the entries.
#include "paired_ratio.h"

#include <cstdio>
#include <vector>

#include <kvbdm_test.h>
#include <kvedm.h>
#include <kveh.h>

#include "format.h"

namespace {

constexpr int kCalls = 10000;  // calls per side in each iteration: one call is too short to time

void FormatVsSnprintf(benchmark::State &state) {
  char line[200];
  kvbench::Repetition repetition(state, "edm::FormatTemplate / snprintf, one RENAME line", "for scale",
                                 "10,000 lines");
  kvbench::Paired(
      state, repetition,
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          int n = edm::FormatTemplate(line, sizeof line, "RENAME %s %s", {"OLDDIMENSION", "NEWDIMENSION"});
          benchmark::DoNotOptimize(n);
          benchmark::ClobberMemory();
        }
      },
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          int n = std::snprintf(line, sizeof line, "RENAME %s %s", "OLDDIMENSION", "NEWDIMENSION");
          benchmark::DoNotOptimize(n);
          benchmark::ClobberMemory();
        }
      });
}
BENCHMARK(FormatVsSnprintf)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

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

constexpr int kUpdates = 100;  // updates per side in each iteration

void DimUpdateUsersVsVectorSnapshot(benchmark::State &state) {
  Users u(100);
  kvbench::Repetition repetition(state, "EDM_DimUpdateUsers / std::vector snapshot, 100 users", "for scale",
                                 "100 updates");
  kvbench::Paired(
      state, repetition,
      [&] {
        for (int i = 0; i < kUpdates; ++i) benchmark::DoNotOptimize(EDM_DimUpdateUsers(u.dim, 3, -1, 1));
      },
      [&] {
        for (int i = 0; i < kUpdates; ++i) {
          std::vector<HANDLE_REC_struct *> snap;
          const int32_t n = BDM_HandleListGetCount(u.dim->users);
          snap.reserve(n);
          for (int32_t k = 0; k < n; ++k) snap.push_back(BDM_HandleListGetNth(u.dim->users, k));
          for (HANDLE_REC_struct *e : snap) benchmark::DoNotOptimize(BDM_DimUpdate(e, u.dim, 3, -1, 1));
        }
      });
}
BENCHMARK(DimUpdateUsersVsVectorSnapshot)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  EH_Initialize();
  int result = kvbench::Main(argc, argv);
  EH_Terminate();
  return result;
}
