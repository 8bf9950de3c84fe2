// Speed of the embedded server. A value query of one cell must cost the same in a variable of
// 1,000 cells and of 1,000,000 cells; a LIMIT of n elements must cost time linear in n (time
// per element at 1,000 and 100,000 within 2x). Each goal prints its ratio at the end, next to
// the same lookup in a plain std::unordered_map for scale. Medians of five repetitions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kvserver.h"

using namespace kvserver;

namespace {

// A variable of side x side cells, every cell set.
std::unique_ptr<Server> SquareVariable(int side) {
  auto s = std::make_unique<Server>();
  std::string n = std::to_string(side);
  s->Run({"ATTACH B.DF", "USE B.DF", "DEFINE A DIMENSION INTEGER", "END A", "DEFINE B DIMENSION INTEGER", "END B",
          "DEFINE V VARIABLE INTEGER <A B>", "END V", "ELEMENT ADD A '" + n + "'", "ELEMENT ADD B '" + n + "'",
          "V(A OPEN(A) B OPEN(B))=-", "7"},
         0);
  return s;
}

void BM_QueryOneCell(benchmark::State &state) {
  int side = static_cast<int>(state.range(0));
  auto s = SquareVariable(side);
  std::vector<std::string> q = {"VALUE V(A " + std::to_string(side / 2) + " B " + std::to_string(side - 1) + ")"};
  for (auto _ : state) {
    Reply r = s->Run(q, 0);
    benchmark::DoNotOptimize(r);
  }
  state.counters["cells"] = static_cast<double>(side) * side;
}
BENCHMARK(BM_QueryOneCell)->Arg(32)->Arg(1000)->Repetitions(5)->ReportAggregatesOnly(true);  // ~1e3 and 1e6 cells

void BM_UnorderedMapCell(benchmark::State &state) {
  int side = static_cast<int>(state.range(0));
  std::unordered_map<std::string, int> m;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) m[std::to_string(i) + "," + std::to_string(j)] = 7;
  std::string key = std::to_string(side / 2) + "," + std::to_string(side - 1);
  for (auto _ : state) benchmark::DoNotOptimize(m.find(key));
}
BENCHMARK(BM_UnorderedMapCell)->Arg(32)->Arg(1000)->Repetitions(5)->ReportAggregatesOnly(true);

// The LIMIT text of every other element, as the data manager writes it: 149 items in the
// first statement, 150 in each continuation, lines below 80 characters.
std::vector<std::string> LimitScript(int n) {
  std::vector<std::string> lines = {"LIMIT D TO -"};
  std::string line;
  int items = 0;
  for (int i = 0; i < n; ++i) {
    std::string item = std::to_string(2 * i + 1) + ",";
    if (++items == 150) {
      line.pop_back();
      lines.push_back(line);
      lines.push_back("LIMIT D ADD -");
      line.clear();
      items = 1;
    } else if (line.size() + item.size() >= 80) {
      line.back() = '-';
      lines.push_back(line);
      line.clear();
    }
    line += item;
  }
  line.pop_back();
  lines.push_back(line);
  lines.push_back("STATUS D 1");
  return lines;
}

void BM_Limit(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  Server s;
  s.Run({"ATTACH B.DF", "USE B.DF", "DEFINE D DIMENSION INTEGER", "END D", "ELEMENT ADD D '" + std::to_string(2 * n) + "'"},
        0);
  auto script = LimitScript(n);
  for (auto _ : state) {
    Reply r = s.Run(script, 0);
    if (r.refused) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Limit)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

class Keeper : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;  // name -> real nanoseconds per iteration
  void ReportRuns(const std::vector<Run> &runs) override {
    // The medians of the repetitions: a shared machine's noise moves single runs a lot.
    for (const auto &r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        ns[r.run_name.function_name + "/" + r.run_name.args] =
            r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond ? 1000.0 : 1.0);
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Keeper k;
  benchmark::RunSpecifiedBenchmarks(&k);
  auto get = [&](const char *n) { return k.ns.count(n) ? k.ns[n] : 0.0; };
  double q1 = get("BM_QueryOneCell/32"), q2 = get("BM_QueryOneCell/1000");
  double m1 = get("BM_UnorderedMapCell/32"), m2 = get("BM_UnorderedMapCell/1000");
  double l1 = get("BM_Limit/1000") / 1000, l2 = get("BM_Limit/100000") / 100000;
  if (q1 > 0 && q2 > 0)
    std::printf("one-cell query, 1,000,000 vs 1,024 cells: %.2fx (unordered_map alone: %.2fx)\n", q2 / q1,
                m1 > 0 ? m2 / m1 : 0.0);
  if (l1 > 0 && l2 > 0)
    std::printf("LIMIT time per element, 100,000 vs 1,000 elements: %.2fx (%.1f ns vs %.1f ns)\n", l2 / l1, l2, l1);
  benchmark::Shutdown();
  return 0;
}
