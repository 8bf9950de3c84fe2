// Speed of the embedded server. A value query of one cell must cost the same in a variable of
// 1,024 cells and of 1,000,000 cells (constant time: goal at most 2), next to the same lookup
// in a plain std::unordered_map for scale; a LIMIT of n elements must cost time linear in n
// (time per element at 100,000 and 1,000 within 2x). Both sides of each ratio are timed back
// to back in every iteration and printed at the end as the median of interleaved repetitions
// with their spread.
#include "paired_ratio.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kvserver.h"

using namespace kvserver;

namespace {

// A variable of side x side cells, every cell set.
std::unique_ptr<Server> MakeSquareVariable(int side) {
  auto s = std::make_unique<Server>();
  std::string n = std::to_string(side);
  s->Run({"ATTACH B.DF", "USE B.DF", "DEFINE A DIMENSION INTEGER", "END A", "DEFINE B DIMENSION INTEGER", "END B",
          "DEFINE V VARIABLE INTEGER <A B>", "END V", "ELEMENT ADD A '" + n + "'", "ELEMENT ADD B '" + n + "'",
          "V(A OPEN(A) B OPEN(B))=-", "7"},
         0);
  return s;
}

// Built once per size: the big one takes seconds.
Server &SquareVariable(int side) {
  static std::map<int, std::unique_ptr<Server>> all;
  auto &s = all[side];
  if (!s) s = MakeSquareVariable(side);
  return *s;
}

std::vector<std::string> OneCellQuery(int side) {
  return {"VALUE V(A " + std::to_string(side / 2) + " B " + std::to_string(side - 1) + ")"};
}

constexpr int kQueries = 1000;  // queries per side in each iteration: one is too short to time

void QueryBigVsSmall(benchmark::State &state) {
  Server &big = SquareVariable(1000), &small = SquareVariable(32);
  const auto qBig = OneCellQuery(1000), qSmall = OneCellQuery(32);
  kvbench::Repetition repetition(state, "one-cell query: in 1,000,000 cells / in 1,024 cells", "<= 2 (constant)",
                                 "1,000 queries");
  auto run = [](Server &s, const std::vector<std::string> &q) {
    for (int i = 0; i < kQueries; ++i) {
      Reply r = s.Run(q, 0);
      benchmark::DoNotOptimize(r);
    }
  };
  kvbench::Paired(state, repetition, [&] { run(big, qBig); }, [&] { run(small, qSmall); });
}
BENCHMARK(QueryBigVsSmall)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

// The same cells in a std::unordered_map keyed by "i,j", built once per size.
const std::unordered_map<std::string, int> &MapCells(int side) {
  static std::map<int, std::unordered_map<std::string, int>> all;
  auto &m = all[side];
  if (m.empty())
    for (int i = 0; i < side; ++i)
      for (int j = 0; j < side; ++j) m[std::to_string(i) + "," + std::to_string(j)] = 7;
  return m;
}

void MapBigVsSmall(benchmark::State &state) {
  const auto &big = MapCells(1000), &small = MapCells(32);
  const std::string kBig = "500,999", kSmall = "16,31";
  kvbench::Repetition repetition(state, "unordered_map::find: in 1,000,000 cells / in 1,024 cells", "for scale",
                                 "1,000 lookups");
  auto run = [](const std::unordered_map<std::string, int> &m, const std::string &key) {
    for (int i = 0; i < kQueries; ++i) benchmark::DoNotOptimize(m.find(key));
  };
  kvbench::Paired(state, repetition, [&] { run(big, kBig); }, [&] { run(small, kSmall); });
}
BENCHMARK(MapBigVsSmall)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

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

// A server whose dimension D has 2n elements, and the LIMIT script of n of them.
struct LimitWorld {
  Server s;
  std::vector<std::string> script;
  explicit LimitWorld(int n) : script(LimitScript(n)) {
    s.Run({"ATTACH B.DF", "USE B.DF", "DEFINE D DIMENSION INTEGER", "END D",
           "ELEMENT ADD D '" + std::to_string(2 * n) + "'"},
          0);
  }
};

void LimitBigVsSmall(benchmark::State &state) {
  LimitWorld big(100000), small(1000);
  kvbench::Repetition repetition(state, "LIMIT: per element at 100,000 / at 1,000", "<= 2", "element");
  kvbench::PerItemBigVsSmall(state, repetition, 100000, 1000, 20, [&](size_t n) {
    LimitWorld &w = n == 1000 ? small : big;
    auto t0 = kvbench::Clock::now();
    Reply r = w.s.Run(w.script, 0);
    const double t = kvbench::Seconds(t0, kvbench::Clock::now());
    if (r.refused) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r);
    return t;
  });
}
BENCHMARK(LimitBigVsSmall)->UseManualTime()->Iterations(10)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char **argv) { return kvbench::Main(argc, argv); }
