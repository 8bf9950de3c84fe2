// The contract with the data manager, end to end through kvkdm: every request kind is built
// the way the data manager builds it (templates loaded from kvkdm's module into the buffer
// sizes it uses, formatted with its arguments in its order), sent with KDM_XmitCreate, and
// the reply is read the way the data manager reads it (data classes, longs, NA, texts and
// their first lines, the reply text's line 1). The rows run in order on one server, each on
// the state the rows before it left. Refusals: one error of kind 1, nothing changed.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <kvbdm.h>
#include <kvbdm_test.h>
#include <kvdmdata.h>
#include <kveh.h>
#include <kvkdm.h>
#include <kvkdm_session.h>
#include <kvserver.h>
#include <win/module.h>

namespace {

using Lines = std::vector<std::string>;

// A template as the data manager loads it: LoadStringA into a buffer of `room` bytes.
std::string L(unsigned id, int room = 100) {
  std::vector<char> buf(static_cast<size_t>(room), '\0');
  EXPECT_GT(win::LoadStringA(BDM_GetKDMInstance(), id, buf.data(), room), 0) << id;
  return buf.data();
}

// A template filled as the data manager fills it: the loaded text is the format.
template <class... A>
std::string P(unsigned id, int room, A... args) {
  std::string t = L(id, room);
  char line[544];
  int n = std::snprintf(line, sizeof line, t.c_str(), args...);
  EXPECT_GT(n, 0) << id;
  return line;
}

// A reply value as the readers see it: by its data class.
std::string Show(const DM_DATA &d) {
  switch (DM_PDataGetDataClass(&d)) {
    case -2: return "L" + std::to_string(DM_PDataToLong(&d));
    case -3: {
      char b[40];
      std::snprintf(b, sizeof b, "N%g", d);
      return b;
    }
    case -4: {
      HANDLE_REC_struct *t = BDM_HndGetPtr(DM_PDataToHandle(&d));
      int32_t len = BDM_TextGetLength(t, 0, -1);
      if (len < 1) return "T?";
      std::string s(static_cast<size_t>(len), '\0');
      if (BDM_TextExtractStr(t, 0, -1, s.data(), len) != 0) return "T?";
      s.resize(std::strlen(s.c_str()));
      for (auto &c : s)
        if (c == '\n') c = '|';
      return "T" + s;
    }
    default: {
      uint16_t type = DM_PDataGetDataType(&d);
      if (type == DM_NA_CODE) return "NA";
      char b[16];
      std::snprintf(b, sizeof b, "X%04X", type);
      return b;
    }
  }
}

struct Row {
  const char *what;
  Lines script;
  std::vector<std::string> data;  // the reply's data list, shown
  const char *line1 = nullptr;    // a prefix that the reply text's line 1 must have
};

class KdmContract : public ::testing::Test {
 protected:
  uint32_t task = 0, db = 0;
  void SetUp() override {
    EH_Initialize();
    BDMTest_Reset();
    kvserver::ForgetServers();
    task = DM_TaskCreate();
    db = KDM_DBCreate(task, "SALES");
    ASSERT_NE(DM_DFAttach(db, "SALES.DF", 0, 0, 0), 0u);
    BDMTest_ClearErrors();
  }
  void TearDown() override {
    kdm::FailNthTransmission(0);
    EXPECT_EQ(kdm::Validate(), nullptr);
    BDMTest_Reset();
    EH_Terminate();
  }
  HANDLE_REC_struct *Send(const Lines &lines) {
    HANDLE_REC_struct *s = BDM_ScriptCreate(nullptr, 0, task, 0, 0, 0);
    for (auto &l : lines) EXPECT_EQ(BDM_ScriptInsertStr(s, -1, l.c_str(), 0), 0);
    HANDLE_REC_struct *x = KDM_XmitCreate(KDM_IsDB(db), s, 0, 0, task, 0, 0);
    if (!x) BDM_ObjDestroy(s);
    return x;
  }
  static std::vector<DM_DATA> Data(HANDLE_REC_struct *x) {
    std::vector<DM_DATA> out;
    HANDLE_REC_struct *list = KDM_ResponseGetData(KDM_XmitGetResponse(x));
    for (int32_t i = 0; i < BDM_DataListGetCount(list); ++i) {
      DM_DATA d;
      EXPECT_EQ(BDM_DataListGetNth(list, i, &d), 0);
      out.push_back(d);
    }
    return out;
  }
  void Play(const std::vector<Row> &rows) {
    for (const Row &row : rows) {
      SCOPED_TRACE(row.what);
      BDMTest_ClearErrors();
      HANDLE_REC_struct *x = Send(row.script);
      ASSERT_NE(x, nullptr);
      EXPECT_EQ(BDMTest_ErrorCount(), 0);
      std::vector<std::string> got;
      for (const DM_DATA &d : Data(x)) got.push_back(Show(d));
      EXPECT_EQ(got, row.data);
      if (row.line1) {
        // The definition reader: line 1 of the reply text, 200 characters.
        char buf[200] = {0};
        ASSERT_EQ(BDM_TextExtractStr(KDM_ResponseGetText(KDM_XmitGetResponse(x)), 1, 1, buf, sizeof buf), 0);
        std::string want = std::string(row.line1);
        EXPECT_EQ(std::strncmp(buf, want.c_str(), want.size()), 0) << buf;
      }
      BDM_ObjDestroy(x);
    }
  }
};

TEST_F(KdmContract, EveryRequestKindAnswersAsItsReaderParses) {
  const std::string q = L(278);
  const std::string accepted = L(321) + " ";
  const std::string limitTo = "LIMIT REGION TO -";  // what KDM_LimitDimStr writes for mode 0
  const std::vector<Row> rows = {
      // Dimension definitions: 219, 279 + type word or base list, [275], 276.
      {"define a text dimension with a second name",
       {P(219, 100, "SALES.DF"), P(279, 100, "REGION") + L(311, 20), P(275, 100, "Gebiet"), P(276, 100, "REGION")},
       {},
       accepted.c_str()},
      {"define an integer dimension",
       {P(219, 100, "SALES.DF"), P(279, 100, "MONTH") + L(307, 20), P(276, 100, "MONTH")}, {}, accepted.c_str()},
      {"define a names dimension",
       {P(219, 100, "SALES.DF"), P(279, 100, "CODE") + L(312, 20), P(276, 100, "CODE")}, {}, accepted.c_str()},
      {"define a composite dimension",
       {P(219, 100, "SALES.DF"), P(279, 100, "GEO") + " <REGION MONTH>", P(276, 100, "GEO")}, {}, accepted.c_str()},
      // Element changes: the reply is not read; integer dimensions take "1" and no position.
      {"insert into an integer dimension", {P(288, 200, "MONTH", "1")}, {}},
      {"add twelve months by script", {"ELEMENT ADD MONTH '11'", P(286, 200, "MONTH")}, {"L12"}},
      {"append text elements",
       {P(288, 200, "REGION", "NORTH", "%s"), P(288, 200, "REGION", "SOUTH", "%s"), P(288, 200, "REGION", "WEST", "%s")},
       {}},
      {"insert before position 3", {P(289, 100, P(288, 200, "REGION", "EAST", "%s").c_str(), 3)}, {}},
      {"update-add answers the new count", {P(288, 200, "REGION", "MIDDLE", "%s"), P(286, 200, "REGION")}, {"L5"}},
      {"delete one element", {P(287, 100, "REGION", 5)}, {}},
      {"rename an element", {P(290, 100, "REGION", 1, "NORD")}, {}},
      {"composite elements between apostrophes",
       {P(288, 200, "GEO", "<3 1>", "%s"), P(288, 200, "GEO", "<1 12>", "%s")}, {}},
      // Element questions: value 0 only.
      {"name of element 0 asks for position 1", {P(284, 100, "REGION", "REGION", 1)}, {"TNORD"}},
      {"an integer element is named by its position", {P(284, 100, "MONTH", "MONTH", 7)}, {"T7"}},
      {"a composite element is named as it is looked up", {P(284, 100, "GEO", "GEO", 2)}, {"T<1 12>"}},
      {"names of a selection keep order, duplicates and NA",
       {limitTo, "4,2 UPTO 3,-", "2,0", P(266, 200, "REGION")}, {"TWEST|SOUTH|EAST|SOUTH|"}},
      {"names of a whole dimension", {"LIMIT REGION TO ALL", P(266, 200, "REGION")}, {"TNORD|SOUTH|EAST|WEST"}},
      {"names of an empty window", {limitTo, L(328, 10), P(266, 200, "REGION")}, {"T"}},
      {"position of a named element", {P(285, 50, "REGION", "REGION", "'", "EAST", "'")}, {"L2"}},
      {"an absent element is NA", {P(285, 50, "REGION", "REGION", "'", "east", "'")}, {"NA"}},
      {"position of a composite element", {P(285, 50, "GEO", "GEO", " ", "<1 12>", " ")}, {"L1"}},
      // Renames of both names.
      {"second name", {P(282, 100, "CODE"), P(275, 100, "Kennung")}, {}},
      {"first name", {P(283, 100, "CODE", "KEY")}, {}},
      // Dimension describe: n, then four values per name line, in line order.
      {"describe dimensions",
       {L(297), "region-", "NOSUCH-", "GEO-", "key-", "MONTH-", L(402, 3)},
       {"L5", "L4", "TSALES.DF", "TGebiet", "T#3", "L0", "T", "NA", "T#3", "L2", "TSALES.DF", "NA",
        "TREGION|MONTH", "L0", "TSALES.DF", "TKennung", "T#0", "L12", "TSALES.DF", "NA", "T#2048"}},
      // Variable definitions: 219, 271/272/273 [+ list] [+ WIDTH w], [274], [275], 276, [200 ...].
      {"a stored integer of width 1 with limits",
       {P(219, 100, "SALES.DF"), P(271, 100, "UNITS", L(307, 20).c_str()) + " <REGION MONTH> " + L(320) + " 1",
        P(276, 100, "UNITS"), P(200, 50, "UNITS", -100.0, 1), P(200, 50, "UNITS", 100.0, 2)},
       {}},
      {"a decimal of width 4 with a second name",
       {P(219, 100, "SALES.DF"), P(271, 100, "PRICE", L(310, 20).c_str()) + " <MONTH>", P(275, 100, "Preis"),
        P(276, 100, "PRICE")},
       {}},
      {"a fixed-width text", {P(219, 100, "SALES.DF"), P(271, 100, "NOTE", L(311, 20).c_str()) + " <REGION> " + L(320) +
                                                          " 12", P(276, 100, "NOTE")},
       {}},
      {"a 0/1 integer", {P(219, 100, "SALES.DF"), P(271, 100, "FLAG", L(307, 20).c_str()) + " <REGION>",
                         P(276, 100, "FLAG"), P(200, 50, "FLAG", 0.0, 1), P(200, 50, "FLAG", 1.0, 2)},
       {}},
      {"a relation names its first dimension, then the rest",
       {P(219, 100, "SALES.DF"), P(272, 100, "HOME", "REGION") + " <MONTH>", P(276, 100, "HOME")}, {}},
      {"a formula variable", {P(219, 100, "SALES.DF"), P(273, 100, "TWICE", L(307, 20).c_str()) + " <REGION MONTH>",
                              P(274, 100, "UNITS * 2"), P(276, 100, "TWICE")},
       {}},
      {"a formula change over three lines", {P(282, 50, "TWICE"), P(274, 50, "UNITS *") + "-", "2 +-", "1"}, {}},
      // Variable describe: n, then ten values per name line, in line order.
      {"describe variables",
       {L(298), "units-", "NOSUCH-", "PRICE-", "NOTE-", "FLAG-", "HOME-", "TWICE-", L(402, 3)},
       {"L7",
        "L1", "L2048", "TSALES.DF", "L1", "NA", "NA", "TREGION|MONTH", "L1", "L-100", "L100",
        "L0", "L0", "T", "L0", "NA", "NA", "NA", "L0", "NA", "NA",
        "L1", "L3072", "TSALES.DF", "L4", "NA", "TPreis", "TMONTH", "L4", "NA", "NA",
        "L1", "L3", "TSALES.DF", "L12", "NA", "NA", "TREGION", "L6", "NA", "NA",
        "L1", "L2048", "TSALES.DF", "L0", "NA", "NA", "TREGION", "L3", "L0", "L1",
        "L3", "L5", "TSALES.DF", "L0", "NA", "NA", "TREGION|MONTH", "L0", "NA", "NA",
        "L2", "L2048", "TSALES.DF", "L0", "TUNITS *|2 +|1", "NA", "TREGION|MONTH", "L1", "NA", "NA"}},
      // Expression describe: 258, "1-" and the piece + "-", or "%d-" and the lines, then 402.
      {"describe expressions",
       {L(258, 501), "1-", "UNITS / 4-", "2-", "UNITS +-", "1-", "1-", "NOSUCH + 1-", "1-", "3 * 4-", L(402, 3)},
       {"L1", "L3072", "L4", "TREGION|MONTH", "L1", "L2048", "L1", "TREGION|MONTH", "L0",
        "Tno variable NOSUCH", "L1", "L2048", "L1", "NA"}},
      // Assignments: the QDR line + "=-", then the value lines.
      {"assign a long, a number text, NA and the 0/1 words",
       {"UNITS(REGION 1 MONTH 5)=-", "42", "UNITS(REGION 2 MONTH 5)=-", "-7", "PRICE(MONTH 3)=-",
        "1.25000000000000*2**3", "PRICE(MONTH 4)=-", "-1.50000000000000*2**-1", "PRICE(MONTH 5)=-", "0.0",
        "UNITS(REGION 3 MONTH 5)=-", L(300, 20), "FLAG(REGION 1)=-", "-", L(333, 20), "FLAG(REGION 2)=-", "-",
        L(334, 20)},
       {}},
      {"assign a two-line text with an apostrophe",
       {"NOTE(REGION 1)=-", "-", "'it\\'s-", "two\\\\'", "NOTE(REGION 2)=-", "-", "'42'"}, {}},
      {"a limit cleared with NA: number 0 and code 4", {P(200, 50, "UNITS", 0.0, 4)}, {}},
      // Value queries: one value per QDR line, in order.
      {"query cells",
       {q + "UNITS(REGION 1 MONTH 5)", q + "UNITS(REGION 2 MONTH 5)", q + "UNITS(REGION 3 MONTH 5)",
        q + "PRICE(MONTH 3)", q + "PRICE(MONTH 4)", q + "PRICE(MONTH 5)", q + "FLAG(REGION 1)",
        q + "FLAG(REGION 2)", q + "NOTE(REGION 1)", q + "NOTE(REGION 2)", q + "TWICE(REGION 1 MONTH 5)",
        q + "UNITS(REGION 1 MONTH " + P(281, 20, "MONTH") + ")", q + "NOSUCH(REGION 1)",
        q + "UNITS(REGION 9 MONTH 1)"},
       {"L42", "L-7", "NA", "N10", "N-0.75", "N0", "L1", "L0", "Tit's|two\\", "T42", "L85", "NA", "X7C00",
        "X7C01"}},
      {"an open dimension stands at the first position of its status",
       {"LIMIT MONTH TO -", "5", q + "UNITS(REGION 1 MONTH " + P(281, 20, "MONTH") + ")", "LIMIT MONTH TO -",
        L(328, 10), q + "UNITS(REGION 1 MONTH " + P(281, 20, "MONTH") + ")"},
       {"L42", "X7C02"}},
      {"query an expression", {q + L(257, 20) + "-", "UNITS /-", "8-", "REGION 1 MONTH 5)"}, {"N5.25"}},
      {"an empty text is an empty literal", {"NOTE(REGION 3)=-", "-", "''", q + "NOTE(REGION 3)"}, {"T"}},
      {"query an expression without dimensions: its items line is the bracket alone",
       {q + L(257, 20) + "-", "3 *-", "4-", ")"}, {"L12"}},
      {"describe after the limit was cleared", {L(298), "UNITS-", L(402, 3)},
       {"L1", "L1", "L2048", "TSALES.DF", "L1", "NA", "NA", "TREGION|MONTH", "L1", "L-100", "NA"}},
      // Deleting all elements.
      {"delete all", {P(296, 100, "MONTH"), P(286, 200, "MONTH")}, {"L0"}},
  };
  Play(rows);
}

TEST_F(KdmContract, TheDescribeReaderTellsTheTypesApart) {
  // The dimension describe reader looks for the whole type text inside template 237 (an
  // integer) or 239 (a text), else takes it for the base names of a composite.
  Play({{"setup",
         {P(219, 100, "SALES.DF"), P(279, 100, "A") + L(307, 20), P(276, 100, "A"), P(219, 100, "SALES.DF"),
          P(279, 100, "B") + L(311, 20), P(276, 100, "B"), P(219, 100, "SALES.DF"), P(279, 100, "C") + L(312, 20),
          P(276, 100, "C"), P(219, 100, "SALES.DF"), P(279, 100, "D") + " <A B>", P(276, 100, "D")},
         {}}});
  HANDLE_REC_struct *x = Send({L(297), "A-", "B-", "C-", "D-", L(402, 3)});
  ASSERT_NE(x, nullptr);
  auto d = Data(x);
  ASSERT_EQ(d.size(), 17u);
  const std::string integer = L(237, 50), text = L(239, 50);
  const int want[] = {2048, 3, 3, 6};
  for (int j = 0; j < 4; ++j) {
    char buf[100] = {0};
    ASSERT_EQ(BDM_TextExtractStr(BDM_HndGetPtr(DM_PDataToHandle(&d[4 * j + 4])), 0, -1, buf, sizeof buf), 0);
    int type = std::strstr(integer.c_str(), buf) ? 2048 : std::strstr(text.c_str(), buf) ? 3 : 6;
    EXPECT_EQ(type, want[j]) << buf;
  }
  // An unknown name's DF text has one empty line (its length with the terminator is 1).
  BDM_ObjDestroy(x);
  x = Send({L(297), "NOSUCH-", L(402, 3)});
  d = Data(x);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(BDM_TextGetLength(BDM_HndGetPtr(DM_PDataToHandle(&d[2])), 0, -1), 1);
  BDM_ObjDestroy(x);
  // The name reader takes line 0 of the text that value 0 names.
  Play({{"elements", {P(288, 200, "B", "ONE", "%s")}, {}}});
  x = Send({P(284, 100, "B", "B", 1)});
  d = Data(x);
  ASSERT_EQ(d.size(), 1u);
  HANDLE_REC_struct *line = BDM_HndGetPtr(DM_TextGetTextLine(DM_PDataToHandle(&d[0]), 0));
  char buf[16] = {0};
  ASSERT_EQ(BDM_TextLineExtractStr(line, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "ONE");
  BDM_ObjDestroy(x);
}

TEST_F(KdmContract, ARefusedScriptIsOneErrorAndChangesNothing) {
  Play({{"setup",
         {P(219, 100, "SALES.DF"), P(279, 100, "R") + L(311, 20), P(276, 100, "R"), P(288, 200, "R", "A", "%s"),
          P(219, 100, "SALES.DF"), P(271, 100, "V", L(307, 20).c_str()) + " <R>", P(276, 100, "V")},
         {}}});
  kvserver::Server *server = kdm::RouteOf(db).server;
  ASSERT_NE(server, nullptr);
  const Lines cases[] = {
      {P(219, 100, "NOSUCH.DF"), P(279, 100, "S") + L(311, 20), P(276, 100, "S")},  // unknown DF
      {P(219, 100, "SALES.DF"), P(279, 100, "R") + L(311, 20), P(276, 100, "R")},   // the name is taken
      {P(219, 100, "SALES.DF"), P(279, 100, "S"), P(276, 100, "S")},                // no type, no bases
      {P(288, 200, "R", "B", "%s"), P(288, 200, "R", "A", "%s")},                    // a duplicate, second
      {P(288, 200, "R", "it's", "%s")},                                               // a bare apostrophe
      {P(287, 100, "R", 2)},                                                          // no such position
      {P(290, 100, "R", 1, "A B'")},                                                  // an unclosed literal
      {P(288, 200, "NOSUCH", "A", "%s")},                                             // an unknown dimension
      {"V(R 1)=-", "5", "V(R 2)=-", "6"},                                             // the second cell is not there
      {"V(R 1)=-", "'text'"},                                                         // a text for an integer
      {P(282, 50, "V"), P(274, 50, "1")},                                             // not a formula variable
      {P(200, 50, "NOSUCH", 1.0, 1)},
      {P(283, 100, "V", "R")},                                                        // the new name is taken
      {L(297), "R-"},                                                                 // a describe without its end
      {"LIMIT R TO -", "2", P(266, 200, "R")},                                        // outside the dimension
      {"V(R 1)=-"},                                                                   // ends in a continuation
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c[0]);
    const std::string before = server->Dump();
    BDMTest_ClearErrors();
    HANDLE_REC_struct *x = Send(c);
    ASSERT_NE(x, nullptr);  // a refusal still gives the transmission
    ASSERT_EQ(BDMTest_ErrorCount(), 1);
    BDM_ERROR_ENTRY e;
    ASSERT_EQ(BDMTest_GetError(0, &e), 0);
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.library, KDM_LIBRARY_ID);
    EXPECT_TRUE(Data(x).empty());
    EXPECT_NE(KDM_XmitExecute(x), 0);
    EXPECT_EQ(server->Dump(), before);
    BDM_ObjDestroy(x);
  }
}

TEST_F(KdmContract, TheNthTransmissionFails) {
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    kdm::FailNthTransmission(n);
    int failed = 0;
    for (int i = 1; i <= 4; ++i) {
      BDMTest_ClearErrors();
      HANDLE_REC_struct *x = Send({"ELEMENT COUNT NOSUCH"});
      if (!x) {
        EXPECT_EQ(i, n);
        EXPECT_EQ(BDMTest_ErrorCount(), 0);  // the caller reports a failed transport
        ++failed;
      } else {
        BDM_ObjDestroy(x);
      }
    }
    EXPECT_EQ(failed, 1);
  }
}

TEST_F(KdmContract, AScriptedResponderSeesTheExactScriptAndItsReplyIsRead) {
  auto responder = std::make_shared<kvserver::ScriptedResponder>();
  kvserver::Reply describe;
  describe.data = {kvserver::Value::Long(1), kvserver::Value::Long(3), kvserver::Value::Line("X.DF"),
                   kvserver::Value::NA(), kvserver::Value::Text({"A", "B"})};
  responder->Queue(describe);
  kvserver::Reply defined;
  defined.printed = {"USING X.DF", "DEFINEDX T"};  // not the acknowledgement and a blank
  responder->Queue(defined);
  ASSERT_EQ(kdm::SetEndpoint(db, responder), 0);
  const Lines script = {L(297), "Time-", L(402, 3)};
  HANDLE_REC_struct *x = Send(script);
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(responder->scripts.size(), 1u);
  EXPECT_EQ(responder->scripts[0], script);
  std::vector<std::string> got;
  for (const DM_DATA &d : Data(x)) got.push_back(Show(d));
  EXPECT_EQ(got, (std::vector<std::string>{"L1", "L3", "TX.DF", "NA", "TA|B"}));
  BDM_ObjDestroy(x);
  x = Send({P(219, 100, "X.DF"), P(279, 100, "T") + L(311, 20), P(276, 100, "T")});
  char buf[200] = {0};
  ASSERT_EQ(BDM_TextExtractStr(KDM_ResponseGetText(KDM_XmitGetResponse(x)), 1, 1, buf, sizeof buf), 0);
  const std::string ack = L(321) + " ";
  EXPECT_NE(std::strncmp(buf, ack.c_str(), ack.size()), 0);
  BDM_ObjDestroy(x);
  EXPECT_EQ(kdm::SetEndpoint(db, nullptr), 0);
}

}  // namespace
