// A bounded fuzz run over the script reader: mutated and recombined scripts must never crash,
// must keep every invariant, and a refused script must leave the state exactly as it was.
// It runs for KV_FUZZ_SECONDS seconds (default 5), with a fixed seed per run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kvserver.h"

using namespace kvserver;

namespace {

// Draws one to eight lines at random from a list of statements and fragments, damages about a
// third of them and runs them as one script. After each run the server must validate, and a
// refused script must leave its dump unchanged. Whether a given script is accepted is not checked,
// since random lines have no known outcome. Some lines end in a hyphen and some are only
// continuations, so joins between statements get mixed as well.
const char *const kCorpus[] = {
    "ATTACH F.DF", "USE F.DF", "DEFINE D DIMENSION TEXT", "END D", "DEFINE N DIMENSION INTEGER", "END N",
    "DEFINE C DIMENSION <D N>", "END C", "DEFINE V VARIABLE INTEGER <D N>", "END V",
    "DEFINE T VARIABLE TEXT <D> WIDTH 9", "END T", "DEFINE F FORMULA DECIMAL <D N>", "FORMULA V / 2 + 1",
    "END F", "ALIAS Zweit", "CHANGE V", "RENAME V W", "RENAME W V", "BOUND V 0 1", "BOUND V 1 2",
    "ELEMENT ADD D 'a'", "ELEMENT ADD D 'b'", "ELEMENT ADD D 'c' BEFORE 1", "ELEMENT ADD N '3'",
    "ELEMENT ADD C '<1 2>'", "ELEMENT DELETE D 1", "ELEMENT DELETE N ALL", "ELEMENT RENAME D 1 'z'",
    "ELEMENT COUNT D", "ELEMENT NAME D D 1", "ELEMENT NAMES D", "ELEMENT POSITION D D 'a'",
    "ELEMENT POSITION C C  <1 1> ", "VALUE V(D 1 N 2)", "VALUE V(D 1 N OPEN(N))", "VALUE EXPR(-", "V * 3-",
    "D 1 N 1)", "V(D 1 N 1)=-", "42", "T(D 1)=-", "-", "'x-", "y'", "V(D 2 N 1)=-", "1.25000000000000*2**3",
    "LIMIT D TO -", "1 UPTO 2,3", "LIMIT D ADD -", "1", "LIMIT D TO ALL", "LIMIT D TO NULL",
    "CONTEXT CREATE K", "CONTEXT SAVE K D", "CONTEXT END K D", "CONTEXT LOAD K D 1 1", "STATUS D 5",
    "DESCRIBE DIMENSIONS -", "D-", "DESCRIBE VARIABLES -", "V-", "DESCRIBE EXPRESSIONS -", "1-", "V + 1-", ";",
    "DESTROY T", "DESTROY C",
};

// Makes zero to two random edits: drop, insert or overwrite a byte, append a hyphen, or cut the
// end off. The checks for an empty string prevent a remainder by zero.
std::string Mutate(std::string s, std::mt19937 &rng) {
  static const char pieces[] = "'\\-()<>,=;\n\r\t \x01\x80";
  int n = static_cast<int>(rng() % 3);
  for (int i = 0; i < n; ++i) {
    switch (rng() % 5) {
      case 0:
        if (!s.empty()) s.erase(rng() % s.size(), 1);
        break;
      // The size less one leaves out the array's terminator, though an overwrite can still produce
      // a zero byte.
      case 1: s.insert(s.empty() ? 0 : rng() % s.size(), 1, pieces[rng() % (sizeof pieces - 1)]); break;
      case 2:
        if (!s.empty()) s[rng() % s.size()] = static_cast<char>(rng() % 256);
        break;
      case 3: s += '-'; break;
      default:
        if (!s.empty()) s.resize(rng() % s.size());
        break;
    }
  }
  return s;
}

TEST(ServerFuzz, ScriptsNeverCrashAndRefusalsChangeNothing) {
  double seconds = 5;
  if (const char *e = std::getenv("KV_FUZZ_SECONDS")) seconds = std::atof(e);
  // Text that is not a number reads as 0 and so falls back to the default, as negative values do.
  if (seconds <= 0) seconds = 5;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::mt19937 rng(12345);
  size_t runs = 0, refused = 0;
  const size_t corpus = sizeof kCorpus / sizeof kCorpus[0];
  // The clock is read only between servers, so a started batch of 40 scripts is finished even when
  // the time is up.
  while (std::chrono::steady_clock::now() < until) {
    Server server;
    server.Run({"ATTACH F.DF", "USE F.DF", "DEFINE D DIMENSION TEXT", "END D", "ELEMENT ADD D 'a'"}, 0);
    for (int round = 0; round < 40; ++round) {
      std::vector<std::string> script;
      int lines = 1 + static_cast<int>(rng() % 8);
      for (int i = 0; i < lines; ++i) {
        std::string l = kCorpus[rng() % corpus];
        if (rng() % 3 == 0) l = Mutate(l, rng);
        script.push_back(l);
      }
      // Taken before a failure is armed, so that only the script itself runs between arming and
      // disarming.
      std::string before = server.Dump();
      if (rng() % 16 == 0) FailNthAllocation(1 + static_cast<int>(rng() % 40));
      Reply r = server.Run(script, 0);
      FailNthAllocation(0);
      ++runs;
      const char *bad = server.Validate();
      ASSERT_EQ(bad, nullptr) << bad;
      if (r.refused) {
        ++refused;
        ASSERT_EQ(server.Dump(), before) << "a refused script changed the state: " << r.error;
      }
    }
  }
  // Guards against a pass in which no script ran.
  EXPECT_GT(runs, 0u);
  RecordProperty("runs", static_cast<int>(runs));
  RecordProperty("refused", static_cast<int>(refused));
}

}  // namespace
