// Character counting and comparison over 1 MB of double-byte (Japanese set) text through the
// Ics exports, against a plain table-driven loop over the same bytes (goal: at most 2
// times), both timed back to back in every iteration and printed at the end as the median
// of interleaved repetitions with their spread.
#include <kvintnat.h>

#include <array>
#include <random>
#include <string>

#include "charset.h"
#include "paired_ratio.h"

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

uint32_t CountBaseline(const unsigned char *s) {
  const auto &lead = LeadTable();
  uint32_t count = 0;
  for (const unsigned char *p = s; *p; p += lead[*p] ? 2 : 1) ++count;
  return count;
}

int CompareBaseline(const unsigned char *a, const unsigned char *b) {
  const auto &lead = LeadTable();
  for (size_t i = 0;;) {
    const bool la = lead[a[i]], lb = lead[b[i]];
    if (la != lb) return la ? 1 : -1;
    const unsigned va = la ? (a[i] << 8 | a[i + 1]) : a[i];
    const unsigned vb = lb ? (b[i] << 8 | b[i + 1]) : b[i];
    if (va != vb) return va > vb ? 1 : -1;
    if (va == 0) return 0;
    i += la ? 2 : 1;
  }
}

void Count(benchmark::State &state) {
  kvintnat::SelectCharset(INT_CHARSET_JAPANESE);
  const char *s = Text().c_str();
  kvbench::Repetition repetition(state, "IcsStrChars / table-driven loop, 1 MB double-byte", "<= 2", "1 MB");
  kvbench::Paired(
      state, repetition, [&] { benchmark::DoNotOptimize(IcsStrChars(s)); },
      [&] { benchmark::DoNotOptimize(CountBaseline(reinterpret_cast<const unsigned char *>(s))); });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

void Compare(benchmark::State &state) {
  kvintnat::SelectCharset(INT_CHARSET_JAPANESE);
  static const std::string copy = Text();
  const char *a = Text().c_str(), *b = copy.c_str();
  kvbench::Repetition repetition(state, "IcsCharCmp / table-driven loop, 1 MB double-byte", "<= 2", "1 MB");
  kvbench::Paired(
      state, repetition, [&] { benchmark::DoNotOptimize(IcsCharCmp(a, b, uint32_t(Text().size()) + 1)); },
      [&] {
        benchmark::DoNotOptimize(
            CompareBaseline(reinterpret_cast<const unsigned char *>(a), reinterpret_cast<const unsigned char *>(b)));
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

BENCHMARK(Count)->Name("IcsStrChars")->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(Compare)->Name("IcsCharCmp")->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  return kvbench::Main(argc, argv, [] { Text(); });  // the text is built before timing starts
}
