// A keyword that no file holds makes FINDKEY read every keyword index of the set, as the
// Find dialog's incremental mode does on every keystroke: 20 help files with 500 KB of
// keyword index each. The standard alternative reads the same files with std::ifstream and
// looks for the keyword's bytes with std::search (for scale), both timed back to back in
// every iteration. The time per search has a budget of 50 ms, a keystroke's worth (goal: the
// ratio to it under 1). Both are printed at the end as medians of interleaved repetitions
// with their spread.
#include "paired_ratio.h"

#include <helpviewer/viewer.h>
#include <kvhelp.h>
#include <win/ui_dialogproc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "help_fixture.h"

namespace {

struct Set {
  std::string settings;
  std::vector<std::string> files;
  win::HWND window = nullptr;
};

const Set &set() {
  static Set *s = [] {
    auto *s = new Set();
    std::string dir = helpfixture::TempDir("bench");
    setenv("KV_WINDIR", dir.c_str(), 1);
    helpfixture::KeywordTree tree;
    for (int i = 0; i < 25000; ++i) tree.keywords.push_back("KEYWORD" + std::to_string(100000 + i));
    helpfixture::HelpFile f;
    f.keywords = tree;
    helpfixture::Bytes image = helpfixture::Build(f);
    s->settings = dir + "/set.ini";
    std::ofstream ini(s->settings);
    ini << "[Set]\n";
    for (int i = 0; i < 20; ++i) {
      s->files.push_back(dir + "/f" + std::to_string(i) + ".hlp");
      helpfixture::WriteFile(s->files.back(), image);
      ini << s->files.back() << "=\n";
    }
    LDLLHANDLER(KVHELP_DW_CALLBACKS, reinterpret_cast<intptr_t>(helpviewer::FunctionTable()), 0);
    s->window = win::CreateTopLevelWindow("bench", nullptr);
    return s;
  }();
  return *s;
}

void FindKey(const Set &s) {
  auto window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s.window));
  FINDKEY(s.settings.c_str(), "Set", "NOSUCHKEYWORD", window);
  win::MSG m;
  while (win::PeekMessageA(&m, s.window, 0, 0, win::PM_REMOVE)) benchmark::DoNotOptimize(m);
  helpviewer::Reset();
}

void ReadAndSearch(const Set &s) {
  const std::string needle = "NOSUCHKEYWORD";
  bool found = false;
  for (const std::string &f : s.files) {
    std::ifstream in(f, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    found = found || std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
  }
  benchmark::DoNotOptimize(found);
}

void FindKeyVsReadAndSearch(benchmark::State &state) {
  const Set &s = set();
  kvbench::Repetition repetition(state, "FINDKEY over 20 x 500 KB of keyword index / ifstream + std::search",
                                 "for scale", "search");
  kvbench::Paired(state, repetition, [&] { FindKey(s); }, [&] { ReadAndSearch(s); });
}
BENCHMARK(FindKeyVsReadAndSearch)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void FindKeyVsBudget(benchmark::State &state) {
  const Set &s = set();
  kvbench::Repetition repetition(state, "FINDKEY over 20 x 500 KB of keyword index / 50 ms budget", "< 1", "search");
  kvbench::AgainstBudget(state, repetition, 50e-3, 1, [&] { FindKey(s); });
}
BENCHMARK(FindKeyVsBudget)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return kvbench::Main(argc, argv, [] { set(); });  // the files are written before timing starts
}
