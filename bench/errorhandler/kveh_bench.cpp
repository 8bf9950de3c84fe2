// Pushing errors with texts onto kveh's stack (then resetting it) against formatting the
// same error lines with snprintf into a std::vector<std::string>, timed back to back in
// every iteration (goal: at most 3 times), and the cost of a push that the severity filter
// drops, against a budget of 20 ns. Both ratios are printed at the end as medians of
// interleaved repetitions with their spread.
#include "paired_ratio.h"

#include <kveh.h>

#include <cstdio>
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

const char *const kSeverityNames[] = {"", "Informational", "Warning", "Non-fatal", "Fatal"};

void PushVsSnprintf(benchmark::State &state) {
  const auto &ls = lines();
  kvbench::Repetition repetition(state, "EH_StackPush of 1,000,000 with texts + reset / snprintf lines", "<= 3",
                                 "1,000,000 errors");
  EH_Initialize();
  kvbench::Paired(
      state, repetition,
      [&] {
        for (const Line &l : ls)
          benchmark::DoNotOptimize(EH_StackPush(nullptr, l.message, l.module, l.id, 0x1, l.severity));
        EH_StackReset();
      },
      [&] {
        std::vector<std::string> out;
        char buf[512];
        for (const Line &l : ls) {
          if (*l.module)
            std::snprintf(buf, sizeof buf, "Error #%u in %s: %s (%04x): %s", l.id, l.module,
                          kSeverityNames[l.severity >> 8], unsigned{l.severity}, l.message);
          else
            std::snprintf(buf, sizeof buf, "Error #%u: %s (%04x): %s", l.id, kSeverityNames[l.severity >> 8],
                          unsigned{l.severity}, l.message);
          out.emplace_back(buf);
        }
        benchmark::DoNotOptimize(out.data());
      });
  EH_Terminate();
}
BENCHMARK(PushVsSnprintf)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

constexpr int kDropped = 1000000;  // filtered pushes per iteration

void FilteredPushVsBudget(benchmark::State &state) {
  kvbench::Repetition repetition(state, "EH_StackPush dropped by the severity filter / 20 ns budget", "< 1", "push");
  EH_Initialize();
  EH_StackSetSeverityFilter(EH_SEV_NONFATAL);
  kvbench::AgainstBudget(state, repetition, 20e-9, kDropped, [] {
    for (int i = 0; i < kDropped; ++i)
      benchmark::DoNotOptimize(EH_StackPush(nullptr, kMessages[0], kModules[0], 42, 0x1, EH_SEV_WARNING));
  });
  EH_StackSetSeverityFilter(0);
  EH_Terminate();
}
BENCHMARK(FilteredPushVsBudget)->UseManualTime()->Iterations(20)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char **argv) {
  return kvbench::Main(argc, argv, [] { lines(); });  // the lines are built before timing starts
}
