// Costs of dimension elements on the embedded server, each against its alternative timed
// back to back in every iteration (the order alternating) and printed at the end as the
// median of interleaved repetitions with their spread:
// - the names of a whole selection (DM_DimElGetNames): one round trip, time per element at
//   100,000 against 1,000 elements (linear: goal at most 2), and against copying as many
//   strings into a std::vector (for scale);
// - adding elements one DM_DimElInsert at a time: time per element when a dimension grows
//   to 100,000 against 1,000 (no step grows with the dimension: goal at most 2), and against
//   std::vector<std::string>::push_back (for scale).
#include "paired_ratio.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <kvbdm.h>
#include <kvedm.h>
#include <kveh.h>
#include <kvkdm.h>
#include <kvkdm_session.h>

#include "kvserver.h"

namespace {

using kvbench::Clock;
using kvbench::Seconds;

std::string ElementName(int i) { return "ELEMENT" + std::to_string(i); }

// A task with a database on a server of its own and one text dimension.
struct World {
  uint32_t task = 0, heap = 0, dim = 0;
  World() {
    static int serial = 0;
    const std::string server = "DIMBENCH" + std::to_string(serial++);
    task = DM_TaskCreate();
    heap = BDM_ObjDecodeHeap(task);
    const uint32_t df = DM_DFAttach(KDM_DBCreate(task, server.c_str()), "BENCH", 0, 0, 0);
    dim = DM_DimCreate(df, "NAMES", nullptr, DM_ELTYPE_TEXT, 0, 0);
    if (dim == 0) std::abort();
  }
  World(const World &) = delete;
  World &operator=(const World &) = delete;
  // The server registry would keep every world's database; a live world's database is held
  // by its task, so only the dead ones go.
  ~World() {
    DM_TaskDestroy(task);
    kvserver::ForgetServers();
  }
  // n elements added by one script.
  void Fill(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "ELEMENT ADD NAMES '" + ElementName(i) + "'\n";
    if (DM_DimUpdateAdd(dim, text.c_str(), 0) != 0 || DM_DimGetCount(dim) != n) std::abort();
  }
  bool Add(int i) {
    HANDLE_REC_struct *line = BDM_TextLineCreate(ElementName(i).c_str(), 0, heap, 0, 0, 0);
    const bool ok = line && DM_DimElInsert(dim, -1, line->handle, 0) == 0;
    BDM_ObjDestroy(line);
    return ok;
  }
};

// A dimension of n elements and a positional list of all of them.
struct Selection {
  World w;
  int n;
  HANDLE_REC_struct *list = nullptr;
  explicit Selection(int count) : n(count) {
    w.Fill(n);
    list = EDM_IndexListCreate(EDM_IsDim(w.dim), DM_LIST_POSITIONAL, w.heap, 0, 0, 0);
    for (int i = 0; i < n; ++i) EDM_IndexListInsert(list, -1, i);
  }
  // Seconds for the names of the whole selection; counts the round trips it took.
  double Names(benchmark::State &state, size_t &trips) const {
    const size_t before = kdm::Transcript().size();
    auto t0 = Clock::now();
    const uint32_t names = DM_DimElGetNames(w.dim, list->handle, w.heap);
    const double t = Seconds(t0, Clock::now());
    trips = kdm::Transcript().size() - before;
    if (DM_TextGetCount(names) != n) state.SkipWithError("wrong number of names");
    DM_ObjDestroy(names);
    return t;
  }
};

void NamesBigVsSmall(benchmark::State &state) {
  Selection big(100000), small(1000);
  size_t trips = 0, most = 0;
  kvbench::Repetition repetition(state, "DM_DimElGetNames: per element at 100,000 / at 1,000", "<= 2", "element");
  kvbench::PerItemBigVsSmall(state, repetition, 100000, 1000, 20, [&](size_t n) {
    const double t = (n == 1000 ? small : big).Names(state, trips);
    most = std::max(most, trips);
    return t;
  });
  state.counters["round_trips"] = double(most);  // the most any call took: the goal is one
}
BENCHMARK(NamesBigVsSmall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

void NamesVsVectorCopy(benchmark::State &state) {
  Selection big(100000);
  std::vector<std::string> source;
  for (int i = 0; i < big.n; ++i) source.push_back(ElementName(i));
  size_t trips = 0;
  kvbench::Repetition repetition(state, "DM_DimElGetNames / std::vector copy of the names, 100,000",
                                 "for scale", "100,000 names");
  kvbench::PairedSeconds(
      state, repetition, [&] { return big.Names(state, trips); },
      [&] {
        auto t0 = Clock::now();
        std::vector<std::string> copy(source);
        benchmark::DoNotOptimize(copy.data());
        return Seconds(t0, Clock::now());
      });
}
BENCHMARK(NamesVsVectorCopy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Seconds for n one-at-a-time adds to a fresh dimension; the world is made and destroyed
// outside the clock.
double AddSeconds(benchmark::State &state, int n) {
  World w;
  auto t0 = Clock::now();
  for (int i = 0; i < n; ++i)
    if (!w.Add(i)) {
      state.SkipWithError("an add failed");
      break;
    }
  const double t = Seconds(t0, Clock::now());
  if (DM_DimGetCount(w.dim) != n) state.SkipWithError("wrong count");
  return t;
}

void AddsBigVsSmall(benchmark::State &state) {
  kvbench::Repetition repetition(state, "DM_DimElInsert one by one: per element at 100,000 / at 1,000", "<= 2",
                                 "element");
  kvbench::PerItemBigVsSmall(state, repetition, 100000, 1000, 10,
                             [&](size_t n) { return AddSeconds(state, static_cast<int>(n)); });
}
BENCHMARK(AddsBigVsSmall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

void AddsVsPushBack(benchmark::State &state) {
  constexpr int n = 100000;
  kvbench::Repetition repetition(state, "DM_DimElInsert one by one / vector<string>::push_back, 100,000",
                                 "for scale", "100,000 adds");
  kvbench::PairedSeconds(
      state, repetition, [&] { return AddSeconds(state, n); },
      [&] {
        auto t0 = Clock::now();
        std::vector<std::string> v;
        for (int i = 0; i < n; ++i) v.push_back(ElementName(i));
        benchmark::DoNotOptimize(v.data());
        return Seconds(t0, Clock::now());
      });
}
BENCHMARK(AddsVsPushBack)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  EH_Initialize();
  int result = kvbench::Main(argc, argv);
  EH_Terminate();
  return result;
}
