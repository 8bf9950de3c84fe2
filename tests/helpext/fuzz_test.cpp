// A bounded fuzz run over damaged help files: fixture files with two- and three-level
// keyword trees and context maps are cut, have bytes changed and counts or offsets set to
// large values, and are searched by FINDKEY, FINDCONTEXT and now and then a Find dialog
// session. Nothing may read out of bounds (run under ASan), the viewer's handles must
// balance and the posted name must be one of the set. It runs for KV_FUZZ_SECONDS seconds
// (default 5), with a fixed seed.
#include <chrono>
#include <random>

#include "help_test.h"

namespace {

using helpfixture::Bytes;

Bytes damage(Bytes b, std::mt19937 &rng) {
  int edits = 1 + static_cast<int>(rng() % 6);
  for (int i = 0; i < edits && !b.empty(); ++i) {
    size_t at = rng() % b.size();
    switch (rng() % 6) {
      case 0: b[at] = static_cast<uint8_t>(rng()); break;
      case 1: b.resize(at); break;
      case 2: b[at] = 0xFF; if (at + 1 < b.size()) b[at + 1] = 0x7F; break;
      case 3: b[at] = 0; break;
      case 4: b.insert(b.begin() + static_cast<long>(at), static_cast<size_t>(rng() % 64), static_cast<uint8_t>(rng())); break;
      default: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
    }
  }
  return b;
}

Bytes sampleFile(std::mt19937 &rng) {
  helpfixture::HelpFile f;
  helpfixture::KeywordTree t;
  int n = 1 + static_cast<int>(rng() % 40);
  for (int i = 0; i < n; ++i) t.keywords.push_back("KEY-" + std::to_string(i) + std::string(rng() % 12, 'x'));
  t.leafCapacity = static_cast<int>(rng() % 4);
  t.indexCapacity = t.leafCapacity ? 2 + static_cast<int>(rng() % 2) : 0;
  if (rng() % 4 == 0) {
    // A keyword index the viewer does not check (no B-tree magic): kvhelp's walk alone bounds it.
    Bytes raw = helpfixture::BuildKeywordTree(t);
    raw[0] = 0;
    f.raw["|KWBTREE"] = damage(raw, rng);
  } else {
    f.keywords = t;
  }
  f.contexts = std::vector<uint32_t>{1, 2, static_cast<uint32_t>(rng())};
  if (rng() % 3 == 0) f.raw["|CTXOMAP"] = damage(helpfixture::BuildContextMap(*f.contexts), rng);
  Bytes image = helpfixture::Build(f);
  return rng() % 5 ? damage(image, rng) : image;
}

using Fuzz = HelpTest;

TEST_F(Fuzz, DamagedHelpFilesAreNeverReadOutOfBounds) {
  double seconds = 5;
  if (const char *e = std::getenv("KV_FUZZ_SECONDS")) seconds = std::atof(e);
  if (seconds <= 0) seconds = 5;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::mt19937 rng(20261229);
  size_t runs = 0;
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) names.push_back(dir_ + "/f" + std::to_string(i) + ".hlp");
  std::string s = set(names);
  while (std::chrono::steady_clock::now() < until) {
    for (const std::string &n : names) helpfixture::WriteFile(n, sampleFile(rng));
    helpviewer::Reset();
    if (rng() % 8 == 0) helpviewer::LimitReads(1 + static_cast<int32_t>(rng() % 3000));
    std::string k = "key-" + std::to_string(rng() % 45);
    std::string got = findKey(s, k);
    ASSERT_TRUE(got == names[0] || got == names[1] || got == names[2]) << got;
    got = findContext(s, static_cast<uint32_t>(rng() % 4));
    ASSERT_TRUE(got == names[0] || got == names[1] || got == names[2]) << got;
    if (runs % 16 == 0) {
      namespace sc = win::script;
      // The action cap counts since the last reset: each session starts afresh, so that a
      // long run never reaches it.
      sc::Reset();
      sc::TypeText(101, "K");
      sc::Press(win::IDOK);
      sc::Enter();
      sc::Press(win::IDCANCEL);
      FIND(window_, s.c_str(), "Set");
      ASSERT_EQ(sc::Pending(), 0u);
    }
    ASSERT_EQ(helpviewer::OpenHandles(), 0u);
    ++runs;
  }
  EXPECT_GT(runs, 0u);
  RecordProperty("runs", static_cast<int>(runs));
}

}  // namespace
