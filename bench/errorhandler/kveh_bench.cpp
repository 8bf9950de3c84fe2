// Pushing errors with texts onto kveh's stack (then resetting it) against formatting the
// same error lines with snprintf into a std::vector<std::string>, and the cost of a push
// that the severity filter drops. Prints both ratios: the goals are push <= 3x snprintf
// and a dropped push under 20 ns.
#include <benchmark/benchmark.h>

#include "time_keeper.h"
#include <kveh.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kErrors = 1000000;

const char *const kMessages[] = {
    "Disk full while writing the cell cache",
    "The dimension could not be found on the server",
    "Out of memory",
    "The variable is read-only in this database",
};
const char *const kModules[] = {"KVEDM.DLL", "KVBDM.DLL", "", "KVHEAP32.DLL"};

struct Line {
  const char *message;
  const char *module;
  uint32_t id;
  uint16_t severity;
};

const std::vector<Line> &lines() {
  static const std::vector<Line> v = [] {
    std::vector<Line> out;
    out.reserve(kErrors);
    for (int i = 0; i < kErrors; ++i)
      out.push_back({kMessages[i % 4], kModules[(i / 4) % 4], static_cast<uint32_t>(i + 1),
                     static_cast<uint16_t>(((i % 4) + 1) << 8 | (i & 0xF))});
    return out;
  }();
  return v;
}

void BM_PushThenReset(benchmark::State &state) {
  EH_Initialize();
  const auto &ls = lines();
  for (auto _ : state) {
    for (const Line &l : ls)
      benchmark::DoNotOptimize(EH_StackPush(nullptr, l.message, l.module, l.id, 0x1, l.severity));
    EH_StackReset();
  }
  EH_Terminate();
}
BENCHMARK(BM_PushThenReset)->Unit(benchmark::kMillisecond);

void BM_SnprintfLines(benchmark::State &state) {
  static const char *const names[] = {"", "Informational", "Warning", "Non-fatal", "Fatal"};
  const auto &ls = lines();
  for (auto _ : state) {
    std::vector<std::string> out;
    char buf[512];
    for (const Line &l : ls) {
      if (*l.module)
        std::snprintf(buf, sizeof buf, "Error #%u in %s: %s (%04x): %s", l.id, l.module,
                      names[l.severity >> 8], unsigned{l.severity}, l.message);
      else
        std::snprintf(buf, sizeof buf, "Error #%u: %s (%04x): %s", l.id, names[l.severity >> 8],
                      unsigned{l.severity}, l.message);
      out.emplace_back(buf);
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SnprintfLines)->Unit(benchmark::kMillisecond);

void BM_FilteredPush(benchmark::State &state) {
  EH_Initialize();
  EH_StackSetSeverityFilter(EH_SEV_NONFATAL);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        EH_StackPush(nullptr, kMessages[0], kModules[0], 42, 0x1, EH_SEV_WARNING));
  EH_StackSetSeverityFilter(0);
  EH_Terminate();
}
BENCHMARK(BM_FilteredPush);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  kvbench::TimeKeeper reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto get = [&](const char *name) {
    auto it = reporter.ns.find(name);
    return it == reporter.ns.end() ? 0.0 : it->second;
  };
  double push = get("BM_PushThenReset"), fmt = get("BM_SnprintfLines");
  double dropped = get("BM_FilteredPush");
  if (push > 0 && fmt > 0)
    std::printf("push 1,000,000 with texts + reset / snprintf lines: %.2f (goal <= 3)\n",
                push / fmt);
  if (dropped > 0)
    std::printf("filtered push: %.2f ns; ratio to the 20 ns budget: %.2f (goal < 1)\n", dropped,
                dropped / 20.0);
  benchmark::Shutdown();
  return 0;
}
