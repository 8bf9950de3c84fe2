// Pure pieces of kvedm checked without the object store: template formatting, the text of
// the dimension definition script, and the ordering rule of the task thresholds.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "define_script.h"
#include "format.h"
#include "thresholds.h"

namespace {

// The return value is the length written without the terminator: "A x B 42 C % q" has 14
// characters. %% yields one '%' and uses up no argument, so 'q' still goes to %c.
TEST(EdmFormat, Conversions) {
  char buf[64];
  EXPECT_EQ(edm::FormatTemplate(buf, sizeof buf, "A %s B %d C %% %c", {"x", 42, 'q'}), 14);
  EXPECT_STREQ(buf, "A x B 42 C % q");
  // Plain int literals are accepted for %ld and %u as well as for %d.
  EXPECT_GT(edm::FormatTemplate(buf, sizeof buf, "%ld/%u", {-5, 7}), 0);
  EXPECT_STREQ(buf, "-5/7");
}

TEST(EdmFormat, RefusesWhatWouldBeUnsafe) {
  // Eight bytes hold seven characters and the terminator, so "12345678" is refused with -1 while
  // "1234567" just fits and returns 7.
  char buf[8];
  // wrong kind, missing argument, unknown conversion, dangling '%', overflow
  EXPECT_EQ(edm::FormatTemplate(buf, sizeof buf, "%d", {"text"}), -1);
  EXPECT_EQ(edm::FormatTemplate(buf, sizeof buf, "%s %s", {"a"}), -1);
  EXPECT_EQ(edm::FormatTemplate(buf, sizeof buf, "%n", {1}), -1);
  EXPECT_EQ(edm::FormatTemplate(buf, sizeof buf, "ab%", {}), -1);
  EXPECT_EQ(edm::FormatTemplate(buf, sizeof buf, "%s", {"12345678"}), -1);
  // A refusal leaves the buffer empty rather than holding the part formatted so far.
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(edm::FormatTemplate(buf, sizeof buf, "%s", {"1234567"}), 7);
  // A '%' inside an argument stays text.
  EXPECT_EQ(edm::FormatTemplate(buf, sizeof buf, "%s", {"%s%d"}), 4);
  EXPECT_STREQ(buf, "%s%d");
}

// Template 279 ends in a blank because the type word or the base list is appended directly to the
// formatted line: "DEFINE DIMENSION TIME " plus "TEXT".
std::map<unsigned, std::string> Templates() {
  return {{219, "USE DF %s"},  {279, "DEFINE DIMENSION %s "}, {275, "ALIAS %s"},
          {276, "COMMIT %s"},  {307, "INTEGER"},               {311, "TEXT"},
          {312, "NAME8"},      {321, "DEFINED"}};
}

// The map is captured by value, so a loader outlives the temporary it was built from and doesn't
// see later changes to the caller's map. An unknown id or a buffer without room returns 0.
edm::TemplateLoader Loader(std::map<unsigned, std::string> t) {
  return [t](unsigned id, char *buf, int cch) -> int {
    auto it = t.find(id);
    if (it == t.end() || cch <= 0) return 0;
    std::strncpy(buf, it->second.c_str(), cch - 1);
    // strncpy writes no terminator when the text fills the space, so the last byte is set by hand;
    // cch is at least 1 here, which keeps the index in range.
    buf[cch - 1] = '\0';
    return static_cast<int>(std::strlen(buf));
  };
}

struct DefineCase {
  const char *name0, *name1;
  int16_t type;
  bool bases;
  std::vector<std::string> lines;
};

TEST(EdmDefineScript, LinesByTypeAndNames) {
  const DefineCase cases[] = {
      {"TIME", "TIME", 3, false, {"USE DF SALES", "DEFINE DIMENSION TIME TEXT", "COMMIT TIME"}},
      {"TIME", "time", 3, false,
       {"USE DF SALES", "DEFINE DIMENSION TIME TEXT", "ALIAS time", "COMMIT TIME"}},
      {"N", "N", 2048, false, {"USE DF SALES", "DEFINE DIMENSION N INTEGER", "COMMIT N"}},
      {"P", "P", 0, false, {"USE DF SALES", "DEFINE DIMENSION P NAME8", "COMMIT P"}},
      {"C", "C", 6, false, {"USE DF SALES", "DEFINE DIMENSION C ", "COMMIT C"}},
      {"C", "C", 6, true, {"USE DF SALES", "DEFINE DIMENSION C <A B>", "COMMIT C"}},
  };
  for (const auto &c : cases) {
    auto s = edm::ComposeDefinition(Loader(Templates()), "SALES", c.name0, c.name1, c.type, c.bases,
                                    [](char *end, int room) {
                                      // The callback appends at the end of the line and returns 0
                                      // for success. "<A B>" needs five characters and a
                                      // terminator, hence the 6.
                                      if (room < 6) return 1;
                                      std::strcpy(end, "<A B>");
                                      return 0;
                                    });
    EXPECT_EQ(s.failure, edm::DefineFailure::None) << c.name0;
    EXPECT_EQ(s.lines, c.lines) << c.name0 << " " << c.type;
  }
}

TEST(EdmDefineScript, FailuresNameTheLine) {
  auto t = Templates();
  auto failing = [](char *, int) { return 1; };
  auto s = edm::ComposeDefinition(Loader(t), "SALES", "C", "C", 6, true, failing);
  EXPECT_EQ(s.failure, edm::DefineFailure::DimList);
  std::string longName(199, 'X');
  s = edm::ComposeDefinition(Loader(t), "SALES", longName.c_str(), "y", 3, false, nullptr);
  EXPECT_EQ(s.failure, edm::DefineFailure::Line2);
  s = edm::ComposeDefinition(Loader(t), longName.c_str(), "A", "A", 3, false, nullptr);
  EXPECT_EQ(s.failure, edm::DefineFailure::Line1);
  // Only the COMMIT template is gone. The names differ, so USE, DEFINE and ALIAS are already
  // composed when the fourth line fails, and those three stay in the result.
  t.erase(276);
  s = edm::ComposeDefinition(Loader(t), "SALES", "A", "B", 3, false, nullptr);
  EXPECT_EQ(s.failure, edm::DefineFailure::Line4);
  EXPECT_EQ(s.lines.size(), 3u);
}

// The blank belongs to the comparison: over 8 characters "DEFINED X" matches, but "DEFINEDX"
// differs at the last one. Without a template the answer is empty, not a lone blank.
TEST(EdmDefineScript, AcceptedAnswerIsTemplateAndBlank) {
  EXPECT_EQ(edm::AcceptedAnswer(Loader(Templates())), "DEFINED ");
  EXPECT_EQ(edm::AcceptedAnswer(Loader({})), "");
  EXPECT_EQ(edm::StrCompareN("DEFINED X", "DEFINED ", 8), 0);
  EXPECT_NE(edm::StrCompareN("DEFINEDX", "DEFINED ", 8), 0);
}

// One call sets entry k to v; old is the value it must return, and t0 to t2 are all three entries
// afterwards.
struct ThresholdStep {
  int k;
  int32_t v, old, t0, t1, t2;
};

// After each step t[2] <= t[0] <= t[1] holds. The value just set wins and the others move to meet
// it: from 100, M, 100, setting entry 1 to 50 pulls all three to 50, while from 10, M, 0, setting
// entry 2 to M lifts entry 0 to M.
TEST(EdmThresholds, OrderingRule) {
  const int32_t M = edm::kNoLimit;
  const std::vector<std::vector<ThresholdStep>> sequences = {
      {{2, 500, 0, M, M, 500}, {0, 100, M, 100, M, 100}, {1, 50, M, 50, 50, 50}},
      {{1, M, M, M, M, 0}},
      {{0, 10, M, 10, M, 0}, {2, M, 0, M, M, M}},
      {{0, 10, M, 10, M, 0}, {2, 5, 0, 10, M, 5}, {2, 20, 5, 20, M, 20}},
      {{1, 7, M, 7, 7, 0}, {0, 9, 7, 9, 9, 0}, {0, M, 9, M, M, 0}},
  };
  for (const auto &seq : sequences) {
    // Each sequence starts afresh, but its steps build on one another.
    int32_t t[3] = {M, M, 0};
    for (const auto &s : seq) {
      EXPECT_EQ(edm::ApplyThreshold(t, s.k, s.v), s.old);
      EXPECT_EQ(t[0], s.t0);
      EXPECT_EQ(t[1], s.t1);
      EXPECT_EQ(t[2], s.t2);
    }
  }
}

}  // namespace

namespace {
TEST(EdmFormat, CommandWords) {
  for (const char *ok : {"SALES", "a.b$c_1", "X-Y"}) EXPECT_TRUE(edm::IsCommandWord(ok)) << ok;
  // A line break would start a second command, and a '-' at the end of a line continues it on the
  // next, so "TRAIL-" is refused although "X-Y" passes.
  for (const char *bad : {"", "A B", "A'", "A\nDESTROY X", "A;", "<A>", "A(", "A=1", "TRAIL-", "A\\", "A\"", "A,B"})
    EXPECT_FALSE(edm::IsCommandWord(bad)) << bad;
}

// Quoting is stricter than IsCommandWord: "X-Y" passes there but becomes a literal here. The
// reserved word is matched whole and in either case, so "formula" is quoted and "FORMULAS" isn't.
TEST(EdmFormat, NamesThatAreNotWordsGoInAsLiterals) {
  struct Row { const char *name, *word; };
  const Row rows[] = {
      {"SALES", "SALES"},
      {"a.b$c_1", "a.b$c_1"},
      {"C:\\KV\\SALES.DF", "'C:\\\\KV\\\\SALES.DF'"},
      {"A B", "'A B'"},
      {"A'B", "'A\\'B'"},
      {"A\nDESTROY X", "'A\\nDESTROY X'"},
      {"A\r\t", "'A\\r\\t'"},
      {"TRAIL-", "'TRAIL-'"},
      {"<A>", "'<A>'"},
      {"FORMULA", "'FORMULA'"},  // the server's reserved word is a name only as a literal
      {"formula", "'formula'"},
      {"FORMULAS", "FORMULAS"},
      {"1ST", "'1ST'"},
      {"X-Y", "'X-Y'"},
  };
  for (const Row &r : rows) {
    std::string out;
    EXPECT_TRUE(edm::QuoteName(r.name, out)) << r.name;
    EXPECT_EQ(out, r.word) << r.name;
    // A line break in a name comes out as a backslash and an 'n', so a name can't spread over two
    // script lines.
    EXPECT_EQ(out.find('\n'), std::string::npos);
  }
  // The old content shows that a failed call clears the output.
  std::string out = "x";
  EXPECT_FALSE(edm::QuoteName("", out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(edm::QuoteName(nullptr, out));
}

TEST(EdmDefineScript, NamesThatAreNotWordsAreQuoted) {
  // Every id yields the same template, so the type word is "T %s" too. It is appended without
  // being formatted, which is why the second line ends in a literal %s.
  auto load = [](unsigned, char *buf, int) { std::strcpy(buf, "T %s"); return 4; };
  const edm::DefinitionScript s = edm::ComposeDefinition(load, "C:\\DF X", "A\nDESTROY B", "B'", 3, false, nullptr);
  EXPECT_EQ(s.failure, edm::DefineFailure::None);
  EXPECT_EQ(s.lines, (std::vector<std::string>{"T 'C:\\\\DF X'", "T 'A\\nDESTROY B'T %s", "T 'B\\''",
                                               "T 'A\\nDESTROY B'"}));
  // An empty name cannot be written at all.
  EXPECT_EQ(edm::ComposeDefinition(load, "", "A", "A", 3, false, nullptr).failure, edm::DefineFailure::Line1);
  EXPECT_EQ(edm::ComposeDefinition(load, "DF", "", "A", 3, false, nullptr).failure, edm::DefineFailure::Line2);
}
}  // namespace
