// Ratios of our time against an alternative's, robust on a shared machine. Each benchmark
// times both sides back to back inside every iteration and hands the two times to a
// Repetition; one run of the benchmark function is one repetition, and the ratio of a
// repetition is its summed time against the alternative's. The closing summary prints, per
// ratio, the median over the repetitions, how many there were and their spread (lowest and
// highest), beside the goal.
//
// Main() runs Google Benchmark with its own reporters, so every flag of the library holds
// (--benchmark_filter, --benchmark_format, --benchmark_out, ...). Unless the command line
// says otherwise it asks for 7 repetitions in random interleaving, aggregates only. Paired
// benchmarks give an explicit iteration count, so that every run of their function is a
// measured repetition and none is an estimation run.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kvbench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Series {
  std::string goal;
  std::string unit;  // what one iteration is, for the per-iteration times
  std::vector<double> ratios;
  std::vector<double> ours, theirs;  // per iteration, one entry per repetition
};

inline std::map<std::string, Series> &AllSeries() {
  static std::map<std::string, Series> all;
  return all;
}

// One repetition of a paired benchmark: add both times of each iteration; the repetition is
// recorded when it goes out of scope (at the end of the benchmark function).
class Repetition {
 public:
  Repetition(benchmark::State &state, std::string name, std::string goal, std::string unit = "iteration")
      : state_(state), name_(std::move(name)), goal_(std::move(goal)), unit_(std::move(unit)) {}
  Repetition(const Repetition &) = delete;
  Repetition &operator=(const Repetition &) = delete;

  // Records one iteration; the benchmark's own (manual) time is ours.
  void Add(double ours, double theirs) {
    state_.SetIterationTime(ours);
    ours_ += ours;
    theirs_ += theirs;
    ++iterations_;
  }

  // Whether ours goes first in the next iteration: alternating from one iteration to the
  // next, and from one repetition to the next (which matters where a repetition is one
  // iteration).
  bool OursFirst() const {
    auto it = AllSeries().find(name_);
    size_t done = it == AllSeries().end() ? 0 : it->second.ratios.size();
    return (done + size_t(iterations_)) % 2 == 0;
  }

  ~Repetition() {
    if (iterations_ == 0 || theirs_ <= 0) return;
    Series &s = AllSeries()[name_];
    s.goal = goal_;
    s.unit = unit_;
    s.ratios.push_back(ours_ / theirs_);
    s.ours.push_back(ours_ / double(iterations_));
    s.theirs.push_back(theirs_ / double(iterations_));
    state_.counters["ratio"] = ours_ / theirs_;
  }

 private:
  benchmark::State &state_;
  std::string name_, goal_, unit_;
  double ours_ = 0, theirs_ = 0;
  long iterations_ = 0;
};

// Runs ours and theirs back to back in every iteration, the order alternating, and adds
// the seconds each returns to the repetition: for sides that time only part of their work
// (set-up they need stays outside their own clock).
template <typename Ours, typename Theirs>
void PairedSeconds(benchmark::State &state, Repetition &repetition, Ours ours, Theirs theirs) {
  for (auto _ : state) {
    bool oursFirst = repetition.OursFirst();
    double a = 0, b = 0;
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == oursFirst) a = ours();
      else b = theirs();
    }
    repetition.Add(a, b);
  }
}

// Runs ours and theirs back to back in every iteration, the order alternating, and adds
// both times to the repetition.
template <typename Ours, typename Theirs>
void Paired(benchmark::State &state, Repetition &repetition, Ours ours, Theirs theirs) {
  auto timed = [](auto &side) {
    auto t0 = Clock::now();
    side();
    return Seconds(t0, Clock::now());
  };
  PairedSeconds(state, repetition, [&] { return timed(ours); }, [&] { return timed(theirs); });
}

// One workload at two sizes, per item: `run(n)` does n items and returns the seconds it
// spent on them (set-up it needs stays outside its own clock). In every iteration the big
// size runs once and the small one `smallRuns` times (its mean taken, so that a short run's
// noise counts less), the order alternating; the ratio is the big size's time per item
// against the small one's.
template <typename Run>
void PerItemBigVsSmall(benchmark::State &state, Repetition &repetition, size_t big, size_t small, int smallRuns,
                       Run run) {
  PairedSeconds(
      state, repetition, [&] { return run(big) / double(big); },
      [&] {
        double sum = 0;
        for (int k = 0; k < smallRuns; ++k) sum += run(small);
        return sum / double(smallRuns) / double(small);
      });
}

// Times `ours` (which does `items` items) in every iteration against a fixed budget per
// item, for goals stated as a time rather than as another workload's: the ratio is the time
// per item over the budget.
template <typename Ours>
void AgainstBudget(benchmark::State &state, Repetition &repetition, double budgetPerItem, double items, Ours ours) {
  for (auto _ : state) {
    auto t0 = Clock::now();
    ours();
    repetition.Add(Seconds(t0, Clock::now()) / items, budgetPerItem);
  }
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline std::string Scaled(double seconds) {
  char text[32];
  if (seconds >= 1e-3) std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  else if (seconds >= 1e-6) std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  else std::snprintf(text, sizeof text, "%.2f ns", seconds * 1e9);
  return text;
}

inline void PrintSummary(FILE *out) {
  std::fprintf(out, "\nratio = our time / the alternative's, timed back to back; median over the repetitions\n");
  for (const auto &[name, s] : AllSeries()) {
    auto [lo, hi] = std::minmax_element(s.ratios.begin(), s.ratios.end());
    std::fprintf(out, "%-64s ratio %6.3f  (goal %s; %zu repetitions, spread %.3f-%.3f; %s against %s per %s)\n",
                 name.c_str(), Median(s.ratios), s.goal.c_str(), s.ratios.size(), *lo, *hi, Scaled(Median(s.ours)).c_str(),
                 Scaled(Median(s.theirs)).c_str(), s.unit.c_str());
  }
}

inline bool HasFlag(int argc, char **argv, const char *flag) {
  size_t n = std::strlen(flag);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], flag, n) == 0 && (argv[i][n] == '=' || argv[i][n] == '\0')) return true;
  return false;
}

// Runs the registered benchmarks and prints the summary (to stderr when the library's
// output is not the console table, so that JSON or CSV on stdout stays whole). `before`
// runs once after the flags are read and before anything is timed.
inline int Main(int argc, char **argv, void (*before)() = nullptr, void (*after)(FILE *) = nullptr) {
  std::vector<char *> args(argv, argv + argc);
  static char repetitions[] = "--benchmark_repetitions=7";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  std::vector<char *> defaults;
  if (!HasFlag(argc, argv, "--benchmark_repetitions")) defaults.push_back(repetitions);
  if (!HasFlag(argc, argv, "--benchmark_enable_random_interleaving")) defaults.push_back(interleave);
  if (!HasFlag(argc, argv, "--benchmark_report_aggregates_only") &&
      !HasFlag(argc, argv, "--benchmark_display_aggregates_only"))
    defaults.push_back(aggregates);
  args.insert(args.begin() + 1, defaults.begin(), defaults.end());
  // Read before the library takes its flags out of the list; the last one given counts.
  FILE *out = stdout;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0)
      out = std::strcmp(argv[i] + 19, "console") == 0 ? stdout : stderr;
  int count = int(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  if (before != nullptr) before();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary(out);
  if (after != nullptr) after(out);
  return 0;
}

}  // namespace kvbench
