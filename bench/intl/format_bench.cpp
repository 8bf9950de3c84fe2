// The Str formatter against snprintf for the same conversions.
#include <kvintnat.h>

#include <cstdio>

#include "bench_ratio.h"

namespace {

template <class Ours, class Theirs>
void Pair(const char *name, Ours ours, Theirs theirs) {
  benchmark::RegisterBenchmark((std::string(name) + "/ours").c_str(), [ours](benchmark::State &state) {
    char out[512];
    for (auto _ : state) {
      benchmark::DoNotOptimize(ours(out));
      benchmark::ClobberMemory();
    }
  });
  benchmark::RegisterBenchmark((std::string(name) + "/baseline").c_str(), [theirs](benchmark::State &state) {
    char out[512];
    for (auto _ : state) {
      benchmark::DoNotOptimize(theirs(out));
      benchmark::ClobberMemory();
    }
  });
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
  return intlbench::RunWithRatios(argc, argv);
}
