// The Str formatter against snprintf for the same conversions (goal: at most 2 times), both
// timed back to back in every iteration and printed at the end as the median of interleaved
// repetitions with their spread.
#include <kvintnat.h>

#include <cstdio>
#include <string>

#include "paired_ratio.h"

namespace {

constexpr int kCalls = 1000;  // calls per side in each iteration: one call is too short to time

// Both formatters, kCalls times each, back to back in every iteration.
template <class Ours, class Theirs>
void Formats(benchmark::State &state, const std::string &ratio, Ours ours, Theirs theirs) {
  char out[512];
  kvbench::Repetition repetition(state, ratio, "<= 2", "1,000 calls");
  kvbench::Paired(
      state, repetition,
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          benchmark::DoNotOptimize(ours(out));
          benchmark::ClobberMemory();
        }
      },
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          benchmark::DoNotOptimize(theirs(out));
          benchmark::ClobberMemory();
        }
      });
}

template <class Ours, class Theirs>
void Pair(const char *name, Ours ours, Theirs theirs) {
  const std::string ratio = std::string("StrFmtStr / snprintf, ") + name;
  benchmark::RegisterBenchmark(name, [=](benchmark::State &state) { Formats(state, ratio, ours, theirs); })
      ->UseManualTime()
      ->Iterations(200)
      ->Unit(benchmark::kMicrosecond);
}

volatile int32_t kInt = -123456;
volatile double kDouble = 3.14159;
const char *volatile kText = "element name";

void Register() {
  Pair("mixed", [](char *o) { return StrFmtStr(o, "%d %s %.2f|%5x", 512, kInt, kText, kDouble, kInt); },
       [](char *o) { return std::snprintf(o, 512, "%d %s %.2f|%5x", kInt, kText, kDouble, kInt); });
  Pair("integers", [](char *o) { return StrFmtStr(o, "%d, %08x, %o, %-6d|", 512, kInt, kInt, kInt, kInt); },
       [](char *o) { return std::snprintf(o, 512, "%d, %08x, %o, %-6d|", kInt, kInt, kInt, kInt); });
  Pair("strings", [](char *o) { return StrFmtStr(o, "Cannot find %s in %.20s (%12s)", 512, kText, kText, kText); },
       [](char *o) { return std::snprintf(o, 512, "Cannot find %s in %.20s (%12s)", kText, kText, kText); });
  Pair("fixed", [](char *o) { return StrFmtStr(o, "%.2f %10.4f %f", 512, kDouble, kDouble, kDouble); },
       [](char *o) { return std::snprintf(o, 512, "%.2f %10.4f %f", kDouble, kDouble, kDouble); });
}

}  // namespace

int main(int argc, char **argv) {
  Register();
  return kvbench::Main(argc, argv);
}
