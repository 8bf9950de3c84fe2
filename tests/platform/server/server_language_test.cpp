// The command language on its own: the template table's conversions against the arguments
// the data manager passes, the checked filler, the quoting helpers and the LIMIT reader.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kvserver.h"

using namespace kvserver;

namespace {

// What the data manager passes to each template, in order: s = text, d = 32-bit integer,
// g = 8-byte floating-point number. Template 288 gets a third text that it must not use.
const std::map<uint16_t, std::string> kExpected = {
    {200, "s g d"}, {219, "s"},       {237, ""},        {239, ""},      {257, ""},      {258, ""},
    {266, "s"},     {271, "s s"},     {272, "s s"},     {273, "s s"},   {274, "s"},     {275, "s"},
    {276, "s"},     {278, ""},        {279, "s"},       {281, "s"},     {282, "s"},     {283, "s s"},
    {284, "s s d"}, {285, "s s s s s"}, {286, "s"},     {287, "s d"},   {288, "s s"},   {289, "s d"},
    {290, "s d s"}, {296, "s"},       {297, ""},        {298, ""},      {300, ""},      {307, ""},
    {308, ""},      {309, ""},        {310, ""},        {311, ""},      {312, ""},      {320, ""},
    {321, ""},      {327, ""},        {328, ""},        {333, ""},      {334, ""},      {402, ""},
    {201, "s"},     {204, "s s"},     {206, "s s"},     {253, "s s d d"},
};

// Load limits: the buffer each template is loaded into, less the terminator.
const std::map<uint16_t, size_t> kMaxLength = {
    {402, 2},  {327, 9},  {328, 9},  {237, 49}, {239, 49}, {257, 19}, {281, 19}, {300, 19},
    {333, 19}, {334, 19}, {307, 19}, {308, 19}, {309, 19}, {310, 19}, {311, 19}, {312, 19},
    {200, 49}, {285, 49}, {282, 49}, {274, 49}, {297, 99}, {298, 99}, {278, 99},
};

TEST(ServerTemplates, EveryTemplateHasTheConversionsOfItsArguments) {
  EXPECT_EQ(Templates().size(), kExpected.size());
  for (const auto &t : Templates()) {
    auto it = kExpected.find(t.id);
    ASSERT_NE(it, kExpected.end()) << "unexpected template " << t.id;
    EXPECT_EQ(ConversionsOf(t.text), it->second) << "template " << t.id << ": " << t.text;
    size_t limit = kMaxLength.count(t.id) ? kMaxLength.at(t.id) : 99;
    EXPECT_LE(std::string(t.text).size(), limit) << "template " << t.id;
  }
}

TEST(ServerTemplates, RunWordsHoldNoSeparators) {
  for (uint16_t id : {327, 328}) {
    std::string t = FindTemplate(id)->text;
    EXPECT_EQ(t.find_first_of(",-"), std::string::npos);
  }
}

// The describe reader takes a type text for an integer when the whole text occurs inside
// template 237, for a text when inside 239, else for the base names of a composite. So the
// reply's type words must be found there, and no name, not even of one letter, may be.
TEST(ServerTemplates, TheDescribeTypeWordsTellEveryDimensionApart) {
  const std::string integer = FindTemplate(237)->text, text = FindTemplate(239)->text;
  for (char c : integer + text) EXPECT_FALSE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') << c;
  Server server;
  std::vector<std::string> s = {"ATTACH T.DF"};
  auto define = [&](const std::string &name, const std::string &type) {
    s.insert(s.end(), {"USE T.DF", "DEFINE " + name + " DIMENSION " + type, "END " + name});
  };
  define("I", "INTEGER");
  define("TEXT", "TEXT");
  define("NAME8", "NAME8");
  define("INTEGER", "INTEGER");
  define("C1", "<TEXT>");
  define("C2", "<INTEGER>");
  define("C3", "<I>");
  define("C4", "<I TEXT>");
  s.insert(s.end(), {"DESCRIBE DIMENSIONS -", "I-", "TEXT-", "NAME8-", "INTEGER-", "C1-", "C2-", "C3-", "C4-",
                     "NOSUCH-", ";"});
  Reply r = server.Run(s, 0);
  ASSERT_FALSE(r.refused) << r.error;
  const int want[] = {2048, 3, 3, 2048, 6, 6, 6, 6, 3};
  ASSERT_EQ(r.data.size(), 1 + 4 * std::size(want));
  for (size_t j = 0; j < std::size(want); ++j) {
    const Value &v = r.data[4 * j + 4];
    ASSERT_EQ(v.kind, Value::Kind::Text);
    std::string whole;
    for (size_t k = 0; k < v.lines.size(); ++k) whole += (k ? "\n" : "") + v.lines[k];
    int type = integer.find(whole) != std::string::npos ? 2048 : text.find(whole) != std::string::npos ? 3 : 6;
    EXPECT_EQ(type, want[j]) << j << ": " << whole;
  }
}

TEST(ServerTemplates, ConversionsOfReadsFlagsAndPrecision) {
  EXPECT_EQ(ConversionsOf("%-8s %.17g %05d %%"), "s g d");
  EXPECT_EQ(ConversionsOf("%lX"), "?");
  EXPECT_EQ(ConversionsOf("100%"), "?");
}

TEST(ServerTemplates, FillChecksTheArguments) {
  std::string out;
  ASSERT_TRUE(FillTemplate(200, {std::string_view("SALES"), -100.0, int32_t(1)}, out));
  EXPECT_EQ(out, "BOUND SALES -100 1");
  EXPECT_FALSE(FillTemplate(200, {std::string_view("SALES"), int32_t(1), int32_t(1)}, out));
  EXPECT_FALSE(FillTemplate(219, {}, out));
  EXPECT_FALSE(FillTemplate(219, {std::string_view("a"), std::string_view("b")}, out));
  EXPECT_FALSE(FillTemplate(9999, {}, out));
  // A percent sign in an argument is text, never a conversion.
  ASSERT_TRUE(FillTemplate(219, {std::string_view("100%s")}, out));
  EXPECT_EQ(out, "USE 100%s");
}

TEST(ServerQuoting, LiteralsNeverHoldALineBreakOrABareApostrophe) {
  const std::string cases[] = {"plain", "it's", "a\\b", "two\nlines", "cr\rlf", "'", "\\'", "", "tab\t-"};
  for (const auto &c : cases) {
    std::string q = QuoteLiteral(c);
    EXPECT_EQ(q.find('\n'), std::string::npos) << c;
    EXPECT_EQ(q.find('\r'), std::string::npos) << c;
    EXPECT_EQ(q.front(), '\'');
    EXPECT_EQ(q.back(), '\'');
    for (size_t i = 1; i + 1 < q.size(); ++i) {
      if (q[i] == '\'') {
        EXPECT_EQ(q[i - 1], '\\') << c;
      }
    }
  }
  EXPECT_EQ(QuoteName("SALES"), "SALES");
  EXPECT_EQ(QuoteName("VALUE"), "VALUE");
  EXPECT_EQ(QuoteName("formula"), "'formula'");
  EXPECT_EQ(QuoteName("two words"), "'two words'");
  EXPECT_FALSE(IsPlainName("a'b"));
}

struct LimitCase {
  const char *text;
  int32_t count;
  bool ok;
  std::vector<int32_t> values;
};

TEST(ServerLimitItems, ReadsValuesRunsAndSeparators) {
  const LimitCase cases[] = {
      {"1 UPTO 3,6,8 UPTO 9", 10, true, {1, 2, 3, 6, 8, 9}},
      {"1 UPTO 3,\n6", 10, true, {1, 2, 3, 6}},
      {"4 2 2", 4, true, {4, 2, 2}},
      {"0 UPTO 1", 3, true, {0, 1}},
      {"", 3, true, {}},
      {"11", 10, false, {}},
      {"-1", 10, false, {}},
      {"3 UPTO 1", 10, false, {}},
      {"1,,2", 10, false, {}},
      {"1,", 10, false, {}},
      {"1 UPTO", 10, false, {}},
      {"x", 10, false, {}},
      {"1;DESTROY A", 10, false, {}},
  };
  for (const auto &c : cases) {
    std::vector<int32_t> out;
    std::string why;
    EXPECT_EQ(ParseLimitItems(c.text, c.count, out, why), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.values) << c.text;
    }
  }
}

// The dimension and context a script works on, read as the server reads the statements.
TEST(ServerScriptTarget, ReadsNamesAsTheServerDoes) {
  struct Row { std::vector<std::string> lines; std::string dim, ctx; };
  const Row rows[] = {
      {{"LIMIT 'SALES AREA' TO -", "1,2"}, "SALES AREA", ""},
      {{"CONTEXT CREATE 'MY CTX'", "CONTEXT SAVE 'MY CTX' 'SALES AREA'"}, "SALES AREA", "MY CTX"},
      {{"CONTEXT CREATE 'A \\'Q\\' B'", "CONTEXT END 'A \\'Q\\' B' DIM"}, "DIM", "A 'Q' B"},
      {{"CONTEXT SAVE -", "'C D' -", "DIM"}, "DIM", "C D"},
      {{"CONTEXT LOAD X DIM 1 2", "STATUS OTHER 5"}, "DIM", "X"},
      {{"ELEMENT COUNT DIM", "status Dim 9"}, "Dim", ""},
      {{"ELEMENT COUNT DIM"}, "", ""},
      {{"'LIMIT' DIM"}, "", ""},
      {{"LIMIT 'unterminated"}, "", ""},
      {{"CONTEXT CREATE ONLY"}, "", "ONLY"},
  };
  for (const Row &r : rows) {
    const ScriptTarget t = ReadScriptTarget(r.lines);
    EXPECT_EQ(t.dimension, r.dim) << r.lines[0];
    EXPECT_EQ(t.context, r.ctx) << r.lines[0];
  }
}

}  // namespace
