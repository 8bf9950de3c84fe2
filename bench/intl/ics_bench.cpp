// Character counting and comparison over 1 MB of double-byte (Japanese set) text through the
// Ics exports, against a plain table-driven loop over the same bytes.
#include <kvintnat.h>

#include <array>
#include <random>
#include <string>

#include "bench_ratio.h"
#include "charset.h"

namespace {

const std::string &Text() {
  static const std::string text = [] {
    std::mt19937 rng(3);
    std::string s;
    while (s.size() < (1u << 20)) {
      if (rng() % 2) {
        s.push_back(static_cast<char>(0x81 + rng() % 0x1F));  // a lead byte
        s.push_back(static_cast<char>(0x40 + rng() % 0xBC));  // its trail
      } else {
        s.push_back(static_cast<char>(0x20 + rng() % 0x5F));
      }
    }
    return s;
  }();
  return text;
}

const std::array<bool, 256> &LeadTable() {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    for (int b = 0x81; b <= 0x9F; ++b) t[size_t(b)] = true;
    for (int b = 0xE0; b <= 0xFC; ++b) t[size_t(b)] = true;
    return t;
  }();
  return table;
}

void CountOurs(benchmark::State &state) {
  kvintnat::SelectCharset(INT_CHARSET_JAPANESE);
  const char *s = Text().c_str();
  for (auto _ : state) benchmark::DoNotOptimize(IcsStrChars(s));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

void CountBaseline(benchmark::State &state) {
  const auto &lead = LeadTable();
  const auto *s = reinterpret_cast<const unsigned char *>(Text().c_str());
  for (auto _ : state) {
    uint32_t count = 0;
    for (const unsigned char *p = s; *p; p += lead[*p] ? 2 : 1) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

void CompareOurs(benchmark::State &state) {
  kvintnat::SelectCharset(INT_CHARSET_JAPANESE);
  static const std::string copy = Text();
  for (auto _ : state)
    benchmark::DoNotOptimize(IcsCharCmp(Text().c_str(), copy.c_str(), uint32_t(Text().size()) + 1));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

void CompareBaseline(benchmark::State &state) {
  const auto &lead = LeadTable();
  static const std::string copy = Text();
  const auto *a = reinterpret_cast<const unsigned char *>(Text().c_str());
  const auto *b = reinterpret_cast<const unsigned char *>(copy.c_str());
  for (auto _ : state) {
    int result = 0;
    for (size_t i = 0;;) {
      const bool la = lead[a[i]], lb = lead[b[i]];
      if (la != lb) { result = la ? 1 : -1; break; }
      const unsigned va = la ? (a[i] << 8 | a[i + 1]) : a[i];
      const unsigned vb = lb ? (b[i] << 8 | b[i + 1]) : b[i];
      if (va != vb) { result = va > vb ? 1 : -1; break; }
      if (va == 0) break;
      i += la ? 2 : 1;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

BENCHMARK(CountOurs)->Name("IcsStrChars/ours");
BENCHMARK(CountBaseline)->Name("IcsStrChars/baseline");
BENCHMARK(CompareOurs)->Name("IcsCharCmp/ours");
BENCHMARK(CompareBaseline)->Name("IcsCharCmp/baseline");

}  // namespace

int main(int argc, char **argv) { return intlbench::RunWithRatios(argc, argv); }
