// The KV_SLLIMIT script writer: the examples of the selection scripts, the boundaries of
// the length rule and of the 32,000-character limit, and a literal model of the rule over
// 1,000 random lists.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "wrap.h"

namespace {

using dmw::BuildSLLimit;
using dmw::EscapeLiteral;
using dmw::SLResult;

std::string Build(int16_t mode, const std::vector<std::string> &names, SLResult expect = SLResult::Ok,
                  const std::string &dim = "REGION") {
  std::string out;
  EXPECT_EQ(BuildSLLimit(dim, mode, names, out), expect);
  return out;
}

std::vector<std::string> Split(const std::string &s) {
  std::vector<std::string> out;
  size_t at = 0;
  while (true) {
    size_t nl = s.find('\n', at);
    out.push_back(s.substr(at, nl - at));
    if (nl == std::string::npos) return out;
    at = nl + 1;
  }
}

size_t Values(const std::string &statement) {
  size_t n = 1, at = 0;
  while ((at = statement.find("\\n", at)) != std::string::npos) ++n, at += 2;
  return n;
}

TEST(SLLimitText, Examples) {
  EXPECT_EQ(Build(0, {}), "LIMIT REGION TO NULL");
  for (int16_t m : {1, 2, 3, 7}) EXPECT_EQ(Build(m, {}, SLResult::Failed), "") << m;
  EXPECT_EQ(Build(1, {"NORTH", EscapeLiteral("O'HARE"), "SOUTH"}),
            "CALL KV_SLLIMIT('REGION','ADD', 'NORTH\\nO\\'HARE\\nSOUTH')");
  EXPECT_EQ(Build(2, {"NORTH", "SOUTH"}), "CALL KV_SLLIMIT('REGION','KEEP', 'NORTH-\nSOUTH')");

  std::vector<std::string> names;
  for (int i = 0; i < 59; ++i) names.push_back("N" + std::to_string(100 + i));
  for (int16_t mode : {0, 3, 7}) {
    auto st = Split(Build(mode, names));
    ASSERT_EQ(st.size(), 3u) << mode;
    EXPECT_EQ(Values(st[0]), 24u);
    EXPECT_EQ(Values(st[1]), 24u);
    EXPECT_EQ(Values(st[2]), 11u);
    const char *first = mode == 3 ? "DELETE" : "SELECT", *further = mode == 3 ? "DELETE" : "ADD";
    EXPECT_EQ(st[0].rfind(std::string("CALL KV_SLLIMIT('REGION','") + first + "', 'N100\\nN101", 0), 0u) << st[0];
    EXPECT_EQ(st[1].rfind(std::string("CALL KV_SLLIMIT('REGION','") + further + "', 'N124\\n", 0), 0u) << st[1];
    EXPECT_EQ(st[2].rfind(std::string("CALL KV_SLLIMIT('REGION','") + further + "', 'N148\\n", 0), 0u) << st[2];
    EXPECT_EQ(st[2].substr(st[2].size() - 6), "N158')");
  }
  // exactly 48 names close the second statement at the last entry: no empty statement
  names.resize(48);
  auto st = Split(Build(0, names));
  ASSERT_EQ(st.size(), 2u);
  EXPECT_EQ(Values(st[1]), 24u);
}

TEST(SLLimitText, Escaping) {
  EXPECT_EQ(EscapeLiteral("PLAIN"), "PLAIN");
  EXPECT_EQ(EscapeLiteral("O'HARE"), "O\\'HARE");
  EXPECT_EQ(EscapeLiteral("A\\B"), "A\\\\B");
  EXPECT_EQ(EscapeLiteral("\\'"), "\\\\\\'");
  EXPECT_EQ(EscapeLiteral(""), "");
}

TEST(SLLimitText, TheWholeLimit) {
  // Mode 2: one value of 31,960 characters fits, one more character than fits overflows.
  const size_t head = std::string("CALL KV_SLLIMIT('REGION','KEEP', '").size();
  std::string v(32000 - head - 2, 'A');
  EXPECT_EQ(Build(2, {v}).size(), 32000u);  // head + value + "')", the "-\n" cut
  EXPECT_EQ(Build(2, {v + "A"}, SLResult::Overflow), "");
  // Other modes: the last statement may be the one that crosses; no partial text.
  std::vector<std::string> names(4000, "ABCDEFGH");
  std::string out;
  EXPECT_EQ(BuildSLLimit("REGION", 0, names, out), SLResult::Overflow);
  EXPECT_TRUE(out.empty());
}

// The rule as the selection scripts state it, step by step.
SLResult Model(const std::string &dim, int16_t mode, const std::vector<std::string> &names, std::string &result) {
  result.clear();
  if (names.empty()) {
    if (mode != 0) return SLResult::Failed;
    result = "LIMIT " + dim + " TO NULL";
    return SLResult::Ok;
  }
  std::string word = mode == 1 ? "ADD" : mode == 2 ? "KEEP" : mode == 3 ? "DELETE" : "SELECT";
  std::string head = "CALL KV_SLLIMIT('" + dim + "','" + word + "', '";
  std::string cont = "CALL KV_SLLIMIT('" + dim + "','" + (mode == 3 ? "DELETE" : "ADD") + "', '";
  if (mode == 2) {
    std::string s = head;
    for (auto &v : names) {
      s += v + "-\n";
      if (s.length() > 32000) return result.clear(), SLResult::Overflow;
    }
    result = s.substr(0, s.length() - 2) + "')";
    return SLResult::Ok;
  }
  std::string cur = head;
  int k = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    cur += names[i] + "\\n";
    k++;
    if (static_cast<int>(cur.length()) > 270 - 4 * k) {
      cur = cur.substr(0, cur.length() - 2) + "')";
      result += (result.empty() ? "" : "\n") + cur;
      k = 0;
      if (result.length() > 32000) return result.clear(), SLResult::Overflow;
      if (i + 1 < names.size()) cur = cont;
      else cur.clear();
    }
  }
  if (k > 0) {
    cur = cur.substr(0, cur.length() - 2) + "')";
    result += (result.empty() ? "" : "\n") + cur;
    if (result.length() > 32000) return result.clear(), SLResult::Overflow;
  }
  return SLResult::Ok;
}

TEST(SLLimitText, MatchesTheRuleOverRandomLists) {
  std::mt19937 rng(20261229);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_'\\";
  int overflows = 0, multi = 0;
  for (int round = 0; round < 1000; ++round) {
    const int16_t mode = static_cast<int16_t>(rng() % 6);  // 0-3 and two other values
    // One draw per statement: the order of the draws is fixed in every build.
    const bool longList = rng() % 8 == 0;
    const size_t count = longList ? rng() % 3000 : rng() % 120;
    const bool longNames = rng() % 4 == 0;
    const size_t maxLen = 1 + rng() % (longNames ? 60 : 12);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
      std::string n;
      const size_t len = 1 + rng() % maxLen;
      for (size_t j = 0; j < len; ++j) n += alphabet[rng() % alphabet.size()];
      names.push_back(EscapeLiteral(n));
    }
    std::string want, got;
    const SLResult w = Model("REGION", mode, names, want);
    ASSERT_EQ(BuildSLLimit("REGION", mode, names, got), w) << round;
    ASSERT_EQ(got, want) << round;
    overflows += w == SLResult::Overflow;
    multi += w == SLResult::Ok && want.find('\n') != std::string::npos && mode != 2;
  }
  EXPECT_GT(overflows, 3);
  EXPECT_GT(multi, 100);
}

}  // namespace
