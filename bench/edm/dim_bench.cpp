// Costs of dimension elements on the embedded server, each against its alternative in the
// same run:
// - the names of a whole selection (DM_DimElGetNames): one round trip, time per element at
//   1,000 and at 100,000 elements (linear: the ratio stays within 2), and against copying
//   as many strings into a std::vector;
// - adding elements one DM_DimElInsert at a time: time per element when a dimension grows
//   to 1,000 and to 100,000 (no step grows with the dimension: within 2), and against
//   std::vector<std::string>::push_back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <kvbdm.h>
#include <kvedm.h>
#include <kveh.h>
#include <kvkdm.h>
#include <kvkdm_session.h>

namespace {

std::map<std::string, double> g_ns;  // time per element of each measurement

void PrintRatio(const char *what, const char *a, const char *b) {
  if (g_ns[a] > 0 && g_ns[b] > 0) std::printf("ratio %s: %.2f\n", what, g_ns[a] / g_ns[b]);
}

struct Clock {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  double Ns() const { return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count(); }
};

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
  ~World() { DM_TaskDestroy(task); }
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

void BM_Names(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  World w;
  w.Fill(n);
  HANDLE_REC_struct *list = EDM_IndexListCreate(EDM_IsDim(w.dim), DM_LIST_POSITIONAL, w.heap, 0, 0, 0);
  for (int i = 0; i < n; ++i) EDM_IndexListInsert(list, -1, i);
  double ns = 0;
  size_t trips = 0;
  for (auto _ : state) {
    const size_t before = kdm::Transcript().size();
    Clock c;
    const uint32_t names = DM_DimElGetNames(w.dim, list->handle, w.heap);
    ns += c.Ns();
    trips += kdm::Transcript().size() - before;
    if (DM_TextGetCount(names) != n) state.SkipWithError("wrong number of names");
    DM_ObjDestroy(names);
  }
  const double per = ns / static_cast<double>(state.iterations()) / n;
  g_ns["names" + std::to_string(n)] = per;
  state.counters["ns_per_element"] = per;
  state.counters["round_trips"] = static_cast<double>(trips) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Names)->Arg(1000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_NamesVector(benchmark::State &state) {
  const int n = 100000;
  std::vector<std::string> source;
  for (int i = 0; i < n; ++i) source.push_back(ElementName(i));
  double ns = 0;
  for (auto _ : state) {
    Clock c;
    std::vector<std::string> copy(source);
    benchmark::DoNotOptimize(copy.data());
    ns += c.Ns();
  }
  g_ns["vector"] = ns / static_cast<double>(state.iterations()) / n;
  PrintRatio("names per element, 100,000 / 1,000 (goal <= 2)", "names100000", "names1000");
  PrintRatio("names per element against copying strings", "names100000", "vector");
}
BENCHMARK(BM_NamesVector)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Adds(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  double ns = 0;
  for (auto _ : state) {
    World w;
    Clock c;
    for (int i = 0; i < n; ++i)
      if (!w.Add(i)) {
        state.SkipWithError("an add failed");
        return;
      }
    ns += c.Ns();
    if (DM_DimGetCount(w.dim) != n) state.SkipWithError("wrong count");
  }
  const double per = ns / static_cast<double>(state.iterations()) / n;
  g_ns["adds" + std::to_string(n)] = per;
  state.counters["ns_per_element"] = per;
}
BENCHMARK(BM_Adds)->Arg(1000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AddsVector(benchmark::State &state) {
  const int n = 100000;
  double ns = 0;
  for (auto _ : state) {
    Clock c;
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(ElementName(i));
    benchmark::DoNotOptimize(v.data());
    ns += c.Ns();
  }
  g_ns["pushback"] = ns / static_cast<double>(state.iterations()) / n;
  PrintRatio("adds per element, 100,000 / 1,000 (goal <= 2)", "adds100000", "adds1000");
  PrintRatio("adds per element against push_back", "adds100000", "pushback");
}
BENCHMARK(BM_AddsVector)->Iterations(3)->Unit(benchmark::kMillisecond);

// The embedded server keeps every database: start each run with an error stack.
struct Setup {
  Setup() { EH_Initialize(); }
} g_setup;

}  // namespace

BENCHMARK_MAIN();
