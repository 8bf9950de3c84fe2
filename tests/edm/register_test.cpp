// Registration of server dimensions by name: the names-text splitter, one describe query
// for every name the task does not know (exact text), the dimensions built from the reply
// (count, type, DF, second name, bases registered first), the result list and the
// messages, the replies that must be refused (no type, a cyclic description, a type word
// that only resembles one), and every failure site reached by fault injection.
#include <string>
#include <vector>

#include "dim_fixture.h"

namespace {
using namespace edmtest;
using kvserver::Reply;
using kvserver::Value;

TEST(EdmDimNames, SplitterTable) {
  struct Row { const char *text; std::vector<std::string> names; };
  const Row rows[] = {
      {"TIME\nGEOGRAPHY", {"TIME", "GEOGRAPHY"}},
      {"TIME\\nGEOGRAPHY", {"TIME", "GEOGRAPHY"}},
      {"TIME\n", {"TIME"}},
      {"TIME\\n", {"TIME"}},
      {"A\n\nB", {"A", "", "B"}},
      {"", {""}},
      {"A\\B", {"A\\B"}},
  };
  for (const Row &r : rows) {
    std::vector<std::string> got;
    for (const char *p = r.text; p != nullptr;) {
      uint16_t len = 0;
      const char *next = nullptr;
      EDM_NextLine(p, &len, &next);
      got.emplace_back(p, len);
      p = next;
    }
    EXPECT_EQ(got, r.names) << r.text;
  }
  // A name longer than 16 bits can count still reads as too long.
  std::string huge(70000, 'A');
  uint16_t len = 0;
  EDM_NextLine(huge.c_str(), &len, nullptr);
  EXPECT_EQ(len, 0xFFFF);
}

TEST(EdmDimNames, StringHelpers) {
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(EDM_StrCopyN(buf, "ABCDEF", 3), buf + 3);
  EXPECT_STREQ(buf, "ABC");
  EXPECT_EQ(EDM_StrCopyN(buf, "AB", 5), buf + 2);
  EXPECT_STREQ(buf, "AB");
  char up[] = "time\xe9x";
  EXPECT_STREQ(EDM_StrUpper(up), "TIME\xe9X");
  EXPECT_STREQ(EDM_StrFind("#3 #0", "#0"), "#0");
  EXPECT_EQ(EDM_StrFind("#3", "#0"), nullptr);
}

class EdmDimRegister : public DimServerTest {};

TEST_F(EdmDimRegister, OneUnknownNameIsDescribedAndBuilt) {
  ASSERT_TRUE(Define("GEOG", "TEXT", {"NORTH", "SOUTH", "EAST"}, "Region"));
  const uint32_t h = DM_DimRegister(db, "geog", 1);
  ASSERT_NE(h, 0u) << testing::PrintToString(Errors());
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
  EXPECT_EQ(LastScript(), (std::vector<std::string>{"DESCRIBE DIMENSIONS -", "geog-", ";"}));
  HANDLE_REC_struct *d = EDM_IsDim(h);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(EDM_TestValidate(h), nullptr);
  EXPECT_EQ(DimName(h, 0), "geog");  // as the caller wrote it
  EXPECT_EQ(DimName(h, 1), "Region");
  EXPECT_EQ(EDM_DimGetCount(d), 3);
  EXPECT_EQ(EDM_DimGetElType(d), DM_ELTYPE_TEXT);
  EXPECT_EQ(EDM_DimGetDF(d), df);  // the DF the task already had
  EXPECT_EQ(EDM_DimGetAuth(d), 0xFFFF);
  EXPECT_TRUE(d->classFlags & DM_DIMF_SERVER);
  EXPECT_EQ(Messages(), (std::vector<Msg>{{task, DM_TASKMSG_DIMCREATED, 0, h, 0}}));
  // Known now: the same name in any case comes back with no traffic and no message.
  const size_t sent = Scripts();
  Clear();
  EXPECT_EQ(DM_DimRegister(db, "GEOG", 1), h);
  EXPECT_EQ(Scripts(), sent);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(EdmDimRegister, TypesAndANewDfAttached) {
  ASSERT_TRUE(Define("YEARS", "INTEGER"));
  ASSERT_TRUE(Run({"ELEMENT ADD YEARS '5'"}));
  ASSERT_TRUE(Define("CODE", "NAME8", {"A1"}));
  const uint32_t other = DM_TaskCreate();
  const uint32_t odb = KDM_DBCreate(other, server.c_str());
  const uint32_t list = DM_DimRegister(odb, "YEARS\nCODE", 0);
  ASSERT_NE(list, 0u) << testing::PrintToString(Errors());
  ASSERT_EQ(DM_HandleListGetCount(list), 2);
  HANDLE_REC_struct *years = EDM_IsDim(DM_HandleListGetNth(list, 0));
  HANDLE_REC_struct *code = EDM_IsDim(DM_HandleListGetNth(list, 1));
  ASSERT_NE(years, nullptr);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(EDM_DimGetElType(years), DM_ELTYPE_INTEGER);
  EXPECT_EQ(EDM_DimGetCount(years), 5);
  EXPECT_EQ(EDM_DimGetElType(code), DM_ELTYPE_TEXT);  // names come back as text dimensions
  // The other task had no DF: it was attached there.
  HANDLE_REC_struct *odf = EDM_DimGetDF(years);
  ASSERT_NE(odf, nullptr);
  EXPECT_NE(odf, df);
  EXPECT_EQ(KDM_DFGetDB(odf), KDM_IsDB(odb));
  EXPECT_EQ(EDM_DimGetDF(code), odf);
  DM_TaskDestroy(other);
}

TEST_F(EdmDimRegister, KnownAndUnknownGiveAListAndOneMessage) {
  ASSERT_TRUE(Define("A", "TEXT"));
  ASSERT_TRUE(Define("B", "TEXT", {"X"}));
  const uint32_t a = DM_DimRegister(db, "A", 0);
  ASSERT_NE(a, 0u);
  Clear();
  const uint32_t list = DM_DimRegister(db, "A\nB", 1);
  ASSERT_NE(list, 0u) << testing::PrintToString(Errors());
  EXPECT_EQ(LastScript(), (std::vector<std::string>{"DESCRIBE DIMENSIONS -", "B-", ";"}));
  ASSERT_EQ(DM_HandleListGetCount(list), 2);
  EXPECT_EQ(DM_HandleListGetNth(list, 0), a);
  const uint32_t b = DM_HandleListGetNth(list, 1);
  EXPECT_NE(EDM_IsDim(b), nullptr);
  EXPECT_EQ(DimName(b), "B");
  EXPECT_EQ(Messages(), (std::vector<Msg>{{task, DM_TASKMSG_DIMSCREATED, 0, list, 0}}));
  // All known: the list again, no traffic, no message.
  const size_t sent = Scripts();
  Clear();
  const uint32_t again = DM_DimRegister(db, "B\\nA", 1);
  ASSERT_NE(again, 0u);
  EXPECT_EQ(DM_HandleListGetNth(again, 0), b);
  EXPECT_EQ(DM_HandleListGetNth(again, 1), a);
  EXPECT_EQ(Scripts(), sent);
  EXPECT_TRUE(Messages().empty());
  DM_ObjDestroy(list);
  DM_ObjDestroy(again);
}

TEST_F(EdmDimRegister, NameLengthBoundaryAndInvalidNames) {
  const std::string n18(18, 'N'), n19(19, 'N');
  ASSERT_TRUE(Define(n18, "TEXT"));
  EXPECT_NE(DM_DimRegister(db, n18.c_str(), 0), 0u) << testing::PrintToString(Errors());
  struct Row { std::string names; uint16_t loc; uint16_t message; };
  const Row rows[] = {{n19, 2302, 29},
                      {n18 + "\n" + n19, 2302, 29},
                      {"A\n\nB", 2303, 29},
                      {"1ABC", 2303, 29}};
  for (const Row &r : rows) {
    const int32_t live = BDMTest_LiveRecords(task);
    Clear();
    EXPECT_EQ(DM_DimRegister(db, r.names.c_str(), 0), 0u) << r.names;
    EXPECT_EQ(Errors(), (std::vector<Err>{{r.loc, 0, r.message, 8, 0x300, 193}})) << r.names;
    EXPECT_EQ(BDMTest_LiveRecords(task), live) << r.names;  // the result list is gone
  }
  Clear();
  EXPECT_EQ(DM_DimRegister(task, "A", 0), 0u);
  EXPECT_EQ(Locations(), std::vector<uint16_t>{2300});
  Clear();
  EXPECT_EQ(DM_DimRegister(db, nullptr, 0), 0u);
  EXPECT_EQ(Errors(), (std::vector<Err>{{2301, 0, 27, 8, 0x300, 193}}));
}

TEST_F(EdmDimRegister, UnknownAtTheServerIsNotRegistered) {
  EXPECT_EQ(DM_DimRegister(db, "NOWHERE", 1), 0u);
  EXPECT_EQ(Errors(), (std::vector<Err>{{2317, 2, 33, -2, 0x100, 193}}));
  EXPECT_TRUE(Messages().empty());
  // With a known name beside it the list keeps a null entry.
  ASSERT_TRUE(Define("HERE", "TEXT"));
  Clear();
  const uint32_t list = DM_DimRegister(db, "NOWHERE\nHERE", 0);
  ASSERT_NE(list, 0u);
  EXPECT_EQ(DM_HandleListGetNth(list, 0), 0u);
  EXPECT_NE(EDM_IsDim(DM_HandleListGetNth(list, 1)), nullptr);
  EXPECT_EQ(Locations(), std::vector<uint16_t>{2317});
  DM_ObjDestroy(list);
}

TEST_F(EdmDimRegister, CompositeRegistersItsBasesFirst) {
  ASSERT_TRUE(Define("PROD", "TEXT", {"P1", "P2"}));
  ASSERT_TRUE(Define("REG", "TEXT", {"R1"}));
  ASSERT_TRUE(Run({"USE SALES", "DEFINE MARKET DIMENSION <PROD REG>", "END MARKET", "ELEMENT ADD MARKET '<2 1>'"}));
  const uint32_t h = DM_DimRegister(db, "MARKET", 1);
  ASSERT_NE(h, 0u) << testing::PrintToString(Errors());
  HANDLE_REC_struct *m = EDM_IsDim(h);
  EXPECT_EQ(EDM_DimGetElType(m), DM_ELTYPE_COMPOSITE);
  EXPECT_EQ(EDM_DimGetCount(m), 1);
  HANDLE_REC_struct *bases = EDM_DimGetBaseList(m);
  ASSERT_NE(bases, nullptr);
  ASSERT_EQ(BDM_HandleListGetCount(bases), 2);
  EXPECT_EQ(BDM_HandleListGetNth(bases, 0)->handle, DM_ObjLookup(task, DM_CLASS_DIM, "PROD", 0, 0));
  EXPECT_EQ(BDM_HandleListGetNth(bases, 1)->handle, DM_ObjLookup(task, DM_CLASS_DIM, "REG", 0, 0));
  EXPECT_EQ(EDM_TestValidate(h), nullptr);
  // One describe for the composite, one nested one per base; one message, the composite's.
  const auto &t = kdm::Transcript();
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[t.size() - 3], (std::vector<std::string>{"DESCRIBE DIMENSIONS -", "MARKET-", ";"}));
  EXPECT_EQ(t[t.size() - 2], (std::vector<std::string>{"DESCRIBE DIMENSIONS -", "PROD-", ";"}));
  EXPECT_EQ(t[t.size() - 1], (std::vector<std::string>{"DESCRIBE DIMENSIONS -", "REG-", ";"}));
  EXPECT_EQ(Messages(), (std::vector<Msg>{{task, DM_TASKMSG_DIMCREATED, 0, h, 0}}));
}

TEST_F(EdmDimRegister, TakenSecondNameFallsBackToTheFirst) {
  ASSERT_TRUE(Define("SHOP", "TEXT", {}, "Outlet"));
  // A variable of the task holds "Outlet" in slot 1.
  ASSERT_NE(Var("Outlet"), nullptr);
  Clear();
  const uint32_t h = DM_DimRegister(db, "SHOP", 0);
  ASSERT_NE(h, 0u) << testing::PrintToString(Errors());
  EXPECT_EQ(DimName(h, 1), "SHOP");
}

// A reply value list for one described dimension.
std::vector<Value> Described(int32_t count, std::string dfPath, Value name1, Value type) {
  return {Value::Long(count), Value::Line(std::move(dfPath)), std::move(name1), std::move(type)};
}
Reply DescribeReply(std::vector<std::vector<Value>> dims) {
  Reply r;
  r.data.push_back(Value::Long(static_cast<int32_t>(dims.size())));
  for (auto &d : dims)
    for (auto &v : d) r.data.push_back(std::move(v));
  return r;
}

TEST_F(EdmDimRegister, RepliesThatNameNoUsableDimension) {
  auto responder = Responder();
  struct Row {
    const char *what;
    Reply reply;
    std::vector<uint16_t> locs;
  };
  std::vector<Row> rows;
  rows.push_back({"n = 0", DescribeReply({}), {2317}});
  rows.push_back({"empty DF", DescribeReply({Described(1, "", Value::NA(), Value::Line("#3"))}), {2317}});
  rows.push_back({"empty type word", DescribeReply({Described(1, "SALES", Value::NA(), Value::Line(""))}), {2317}});
  rows.push_back({"negative count", DescribeReply({Described(-4, "SALES", Value::NA(), Value::Line("#3"))}), {2317}});
  rows.push_back({"count not a long", DescribeReply({Described(0, "SALES", Value::NA(), Value::Line("#3"))}), {2317}});
  rows.back().reply.data[1] = Value::NA();
  // "#20" lies inside "#2048" but is no type word: a composite over a base "#20", which is
  // no name.
  rows.push_back({"part of a type word", DescribeReply({Described(1, "SALES", Value::NA(), Value::Line("#20"))}),
                  {2314, 2317}});
  rows.push_back({"DF value missing", Reply{}, {2317}});
  rows.back().reply.data = {Value::Long(1), Value::Long(1)};
  rows.back().locs = {2325, 2308};
  for (Row &r : rows) {
    responder->Queue(r.reply);
    const int32_t live = BDMTest_LiveRecords(task);
    Clear();
    EXPECT_EQ(DM_DimRegister(db, "X", 1), 0u) << r.what;
    EXPECT_EQ(Locations(), r.locs) << r.what;
    EXPECT_TRUE(Messages().empty()) << r.what;
    EXPECT_EQ(BDMTest_LiveRecords(task), live) << r.what;
  }
}

TEST_F(EdmDimRegister, ACyclicDescriptionIsRefused) {
  auto responder = Responder();
  // Every describe answers that the name is a composite over itself.
  for (int i = 0; i < 20; ++i)
    responder->Queue(DescribeReply({Described(0, "SALES", Value::NA(), Value::Text({"LOOP"}))}));
  const int32_t live = BDMTest_LiveRecords(task);
  EXPECT_EQ(DM_DimRegister(db, "LOOP", 1), 0u);
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors().back(), (Err{2317, 2, 33, -2, 0x100, 193}));
  EXPECT_EQ(Locations()[0], 2314);
  EXPECT_LE(responder->scripts.size(), 10u);  // bounded nesting
  EXPECT_EQ(BDMTest_LiveRecords(task), live);
  EXPECT_EQ(DM_ObjLookup(task, DM_CLASS_DIM, "LOOP", 0, 0), 0u);
}

TEST_F(EdmDimRegister, ABaseNamedLikeATypeWordIsABase) {
  ASSERT_TRUE(Define("TEXTX", "TEXT"));
  auto responder = Responder();
  // Composite over a base whose name is a word of no template: composite.
  responder->Queue(DescribeReply({Described(0, "SALES", Value::NA(), Value::Text({"TEXTX"}))}));
  responder->Queue(DescribeReply({Described(0, "SALES", Value::NA(), Value::Line("#3"))}));
  const uint32_t h = DM_DimRegister(db, "COMP", 0);
  ASSERT_NE(h, 0u) << testing::PrintToString(Errors());
  EXPECT_EQ(EDM_DimGetElType(EDM_IsDim(h)), DM_ELTYPE_COMPOSITE);
  EXPECT_EQ(responder->scripts.size(), 2u);
}

TEST_F(EdmDimRegister, MoreDescriptionsThanAskedAreReleased) {
  ASSERT_TRUE(Define("FIRST", "TEXT"));
  ASSERT_NE(DM_DimRegister(db, "FIRST", 0), 0u);  // the DF has its users list from now on
  auto responder = Responder();
  responder->Queue(DescribeReply({Described(2, "SALES", Value::NA(), Value::Line("#3")),
                                  Described(2, "SALES", Value::Line("Z"), Value::Line("#3"))}));
  const int32_t live = BDMTest_LiveRecords(task);
  const uint32_t h = DM_DimRegister(db, "ONE", 0);
  ASSERT_NE(h, 0u);
  // The dimension and its two name texts, nothing of the second description.
  EXPECT_EQ(BDMTest_LiveRecords(task), live + 3);
}

TEST_F(EdmDimRegister, FailureSites) {
  ASSERT_TRUE(Define("KNOWN", "TEXT"));
  // KNOWN has been in a result list once, so it has its users list already.
  const uint32_t once = DM_DimRegister(db, "KNOWN\nKNOWN", 0);
  ASSERT_NE(once, 0u);
  DM_ObjDestroy(once);
  ASSERT_TRUE(Define("PROD", "TEXT"));
  ASSERT_TRUE(Run({"USE SALES", "DEFINE CMP DIMENSION <PROD>", "END CMP"}));
  struct Row { const char *fn; int n; const char *names; std::vector<uint16_t> locs; };
  const Row rows[] = {
      {"BDM_HandleListCreate", 1, "KNOWN\nNEWA", {2304}},
      {"BDM_HandleListInsert", 1, "KNOWN\nNEWA", {2305}},
      {"BDM_HandleListInsert", 2, "KNOWN\nNEWA", {2306}},
      {"BDM_RecordListCreate", 1, "NEWA", {2307}},
      {"BDM_ScriptCreate", 1, "NEWA", {2320, 2308}},
      {"BDM_ScriptInsertStr", 1, "NEWA\nNEWB", {2321, 2308}},
      {"BDM_ScriptInsertStr", 1, "NEWA", {2322, 2308}},
      {"BDM_ScriptInsertStr", 2, "NEWA", {2323, 2308}},
      {"transmission", 1, "NEWA", {2324, 2308}},
      {"BDM_TextExtractText", 1, "NEWA", {2325, 2308}},
      {"BDM_TextExtractText", 2, "NEWA", {2327, 2308}},
      {"BDM_TextExtractText", 3, "NEWA", {2328, 2308}},
      {"BDM_RecordListInsert", 1, "NEWA", {2329, 2308}},
      {"BDM_NameCopy", 1, "NEWA", {2309, 2317}},
      {"BDM_NameCopy", 2, "NEWA", {2310, 2317}},
      {"BDM_HandleListCreate", 1, "CMP", {2313, 2317}},
      {"BDM_HandleListReplace", 1, "KNOWN\nNEWA", {2316, 2317}},
  };
  ASSERT_TRUE(Define("NEWA", "TEXT", {}, "AliasA"));
  ASSERT_TRUE(Define("NEWB", "TEXT"));
  for (const Row &r : rows) {
    const int32_t live = BDMTest_LiveRecords(task);
    Clear();
    if (std::string(r.fn) == "transmission") kdm::FailNthTransmission(r.n);
    else BDMTest_FailNth(r.fn, r.n);
    const uint32_t got = DM_DimRegister(db, r.names, 0);
    BDMTest_ClearFaults();
    kdm::FailNthTransmission(0);
    std::vector<uint16_t> locs = Locations();
    EXPECT_EQ(locs, r.locs) << r.fn << " " << r.n << " " << r.names;
    if (r.locs[0] == 2316) {
      // The dimension stays in the task although the list could not take it.
      const uint32_t made = DM_ObjLookup(task, DM_CLASS_DIM, "NEWA", 0, 0);
      EXPECT_NE(made, 0u);
      DM_ObjDestroy(got);
      DM_ObjDestroy(made);
      continue;
    }
    EXPECT_EQ(got, 0u) << r.fn;
    EXPECT_EQ(BDMTest_LiveRecords(task), live) << r.fn << " " << r.n;
  }
  // A DF the server names but the task cannot attach.
  auto responder = Responder();
  responder->Queue(DescribeReply({Described(0, "BAD PATH", Value::NA(), Value::Line("#3"))}));
  Clear();
  EXPECT_EQ(DM_DimRegister(db, "NEWC", 0), 0u);
  // kvkdm's own refusal of the path, then the two of registration.
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{1601, 2312, 2317}));
  ASSERT_EQ(Errors().size(), 3u);
  EXPECT_EQ(Errors()[1], (Err{2312, 1, 29, -1, 0x100, 193}));
  // A name held by a variable of the task.
  ASSERT_NE(Var("VNAME"), nullptr);
  responder->Queue(DescribeReply({Described(0, "SALES", Value::NA(), Value::Line("#3"))}));
  Clear();
  EXPECT_EQ(DM_DimRegister(db, "VNAME", 0), 0u);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{2311, 2317}));
}

}  // namespace
