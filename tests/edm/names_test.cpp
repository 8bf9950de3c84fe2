// Element names and positions asked of the server: the exact statement of each question,
// the names of a whole selection in one round trip (order, duplicates and NA kept), the
// directory dimensions answered locally, absent elements, refusals that are failures and
// not answers, element texts and composite elements, and every failure site.
#include <functional>
#include <string>
#include <vector>

#include "dim_fixture.h"

namespace {
using namespace edmtest;
using kvserver::Reply;
using kvserver::Value;

constexpr uint16_t kListFlags = DM_LIST_NAALLOWED | DM_LIST_DUPLICATES | DM_LIST_POSITIONAL;

class EdmDimNames : public DimServerTest {
 protected:
  HANDLE_REC_struct *Dim(const std::string &name, const std::string &type, std::vector<std::string> elements) {
    EXPECT_TRUE(Define(name, type, elements));
    HANDLE_REC_struct *d = EDM_IsDim(DM_DimRegister(db, name.c_str(), 0));
    EXPECT_NE(d, nullptr) << testing::PrintToString(Errors());
    kdm::ClearTranscript();
    Clear();
    return d;
  }
  HANDLE_REC_struct *List(HANDLE_REC_struct *dim, std::vector<int32_t> entries, uint16_t flags = kListFlags) {
    HANDLE_REC_struct *l = EDM_IndexListCreate(dim, flags, heap, 0, 0, 0);
    EXPECT_NE(l, nullptr);
    for (int32_t e : entries) EXPECT_EQ(EDM_IndexListInsert(l, -1, e), 0);
    Clear();
    return l;
  }
  HANDLE_REC_struct *Line(const std::string &text) { return BDM_TextLineCreate(text.c_str(), 0, heap, 0, 0, 0); }
  static std::string Text(HANDLE_REC_struct *t) {
    char buf[256] = "";
    if (t) BDM_TextExtractStr(t, 0, -1, buf, sizeof buf);
    return buf;
  }
  static std::vector<std::string> Lines(HANDLE_REC_struct *t) {
    std::vector<std::string> out;
    for (int32_t i = 0; t && i < BDM_TextGetCount(t); ++i) {
      char buf[20000] = "";
      BDM_TextExtractStr(t, i, 1, buf, sizeof buf);
      out.emplace_back(buf);
    }
    return out;
  }
  HANDLE_REC_struct *DirDims() { return EDM_IsDim(DM_TaskGetDimDim(task)); }
};

TEST_F(EdmDimNames, OneNameIsAskedWithItsOneBasedPosition) {
  HANDLE_REC_struct *geog = Dim("GEOG", "TEXT", {"N", "S"});
  HANDLE_REC_struct *n = EDM_DimElGetName(geog, 0, heap);
  ASSERT_NE(n, nullptr) << testing::PrintToString(Errors());
  EXPECT_EQ(n->header & DM_OBJCLASS_MASK, DM_CLASS_TEXTLINE);
  EXPECT_EQ(Text(n), "N");
  EXPECT_EQ(LastScript(), (std::vector<std::string>{"ELEMENT NAME GEOG GEOG 1"}));
  EXPECT_EQ(Text(EDM_DimElGetName(geog, 1, heap)), "S");
  // Not connected: asked all the same.
  KDM_DBSetConnect(db, 0);
  EXPECT_EQ(Text(EDM_DimElGetName(geog, 1, heap)), "S");
  KDM_DBSetConnect(db, 1);
  // Outside the dimension: the server refuses, which is a failure.
  Clear();
  EXPECT_EQ(EDM_DimElGetName(geog, 5, heap), nullptr);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].library, 192);
}

TEST_F(EdmDimNames, DirectoryDimensionsAnswerLocally) {
  Dim("GEOG", "TEXT", {"N"});
  const size_t sent = Scripts();
  HANDLE_REC_struct *dims = DirDims();
  ASSERT_NE(dims, nullptr);
  EXPECT_EQ(Text(EDM_DimElGetName(dims, 0, heap)), "GEOG");
  HANDLE_REC_struct *l = List(nullptr, {0, -1, 7});
  HANDLE_REC_struct *names = EDM_DimElGetNames(dims, l, heap);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(Lines(names), (std::vector<std::string>{"GEOG", "", ""}));
  EXPECT_EQ(EDM_DimElLookup(dims, BDM_TextLineCreate("GEOG", 0, heap, 0, 0, 0), 0), 0);
  EXPECT_EQ(EDM_DimElLookup(dims, BDM_TextLineCreate("NONE", 0, heap, 0, 0, 0), 0), -1);
  EXPECT_EQ(Scripts(), sent);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(EdmDimNames, ASelectionInOneRoundTrip) {
  HANDLE_REC_struct *geog = Dim("GEOG", "TEXT", {"N", "S", "E", "W"});
  HANDLE_REC_struct *l = List(geog, {2, 0, 2, -1, 3});
  const size_t sent = Scripts();
  HANDLE_REC_struct *names = EDM_DimElGetNames(geog, l, heap);
  ASSERT_NE(names, nullptr) << testing::PrintToString(Errors());
  EXPECT_EQ(Lines(names), (std::vector<std::string>{"E", "N", "E", "", "W"}));
  EXPECT_EQ(Scripts(), sent + 1);
  const std::vector<std::string> script = LastScript();
  ASSERT_FALSE(script.empty());
  EXPECT_EQ(script.back(), "ELEMENT NAMES GEOG");
  EXPECT_EQ(script.front().rfind("LIMIT GEOG", 0), 0u) << script.front();
  // An empty selection asks nothing and gives an empty script.
  HANDLE_REC_struct *none = List(geog, {});
  HANDLE_REC_struct *empty = EDM_DimElGetNames(geog, none, heap);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(BDM_TextGetCount(empty), 0);
  EXPECT_EQ(Scripts(), sent + 1);
}

TEST_F(EdmDimNames, LookupStatementsAndAnswers) {
  HANDLE_REC_struct *geog = Dim("GEOG", "TEXT", {"N", "O'Brien", "E-"});
  EXPECT_EQ(EDM_DimElLookup(geog, Line("N"), 0), 0);
  EXPECT_EQ(LastScript(), (std::vector<std::string>{"ELEMENT POSITION GEOG GEOG 'N'"}));
  EXPECT_EQ(EDM_DimElLookup(geog, Line("O'Brien"), 0), 1);
  EXPECT_EQ(LastScript(), (std::vector<std::string>{"ELEMENT POSITION GEOG GEOG 'O\\'Brien'"}));
  EXPECT_EQ(EDM_DimElLookup(geog, Line("E-"), 0), 2);
  EXPECT_EQ(EDM_DimElLookup(geog, Line("n"), 0), -1);  // element names compare exactly
  EXPECT_TRUE(Errors().empty());
  // The scripted answers: NA is absent, a refusal and a position outside are failures.
  auto responder = Responder();
  struct Row { const char *what; Reply reply; int32_t result; std::vector<uint16_t> locs; };
  std::vector<Row> rows;
  rows.push_back({"NA", Reply{}, -1, {}});
  rows.back().reply.data = {Value::NA()};
  rows.push_back({"no value", Reply{}, -1, {}});
  rows.push_back({"one-based answer", Reply{}, -2, {913}});
  rows.back().reply.data = {Value::Long(3)};
  rows.push_back({"negative", Reply{}, -2, {913}});
  rows.back().reply.data = {Value::Long(-1)};
  Reply refused;
  refused.refused = true;
  refused.error = "broken";
  rows.push_back({"refused", refused, -2, {0}});
  for (Row &r : rows) {
    responder->Queue(r.reply);
    Clear();
    EXPECT_EQ(EDM_DimElLookup(geog, Line("N"), 0), r.result) << r.what;
    std::vector<uint16_t> locs = Locations();
    if (!r.locs.empty() && r.locs[0] == 0) {
      ASSERT_EQ(Errors().size(), 1u) << r.what;
      EXPECT_EQ(Errors()[0].library, 192) << r.what;
    } else {
      EXPECT_EQ(locs, r.locs) << r.what;
    }
  }
}

TEST_F(EdmDimNames, NamesThatSurviveTheRoundTrip) {
  const std::vector<std::string> texts = {"it's", "ends-", std::string(10000, 'q'), "\x83\x5c\x83\x65", "a\\b"};
  HANDLE_REC_struct *geog = Dim("GEOG", "TEXT", {});
  for (const std::string &t : texts) ASSERT_EQ(EDM_DimElInsert(geog, -1, Line(t), 0), 0);
  HANDLE_REC_struct *l = List(geog, {4, 3, 2, 1, 0});
  EXPECT_EQ(Lines(EDM_DimElGetNames(geog, l, heap)),
            (std::vector<std::string>{texts[4], texts[3], texts[2], texts[1], texts[0]}));
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(EDM_DimElLookup(geog, Line(texts[i]), 0), static_cast<int32_t>(i)) << i;
    HANDLE_REC_struct *n = EDM_DimElGetName(geog, static_cast<int32_t>(i), heap);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(Lines(n), std::vector<std::string>{texts[i]}) << i;
  }
}

TEST_F(EdmDimNames, CompositeElementText) {
  Dim("PROD", "TEXT", {"P1", "P2", "P3"});
  Dim("REG", "TEXT", {"R1", "R2"});
  ASSERT_TRUE(Run({"USE SALES", "DEFINE MARKET DIMENSION <PROD REG>", "END MARKET", "ELEMENT ADD MARKET '<1 2>'",
                   "ELEMENT ADD MARKET '<3 1>'"}));
  HANDLE_REC_struct *market = EDM_IsDim(DM_DimRegister(db, "MARKET", 0));
  ASSERT_NE(market, nullptr);
  // A paired list defined by MARKET, at positions 2 and 0 of its bases.
  struct Row { std::vector<int32_t> entries; const char *text; int32_t pos; };
  const Row rows[] = {{{2, 0}, "<3 1>", 1}, {{0, 1}, "<1 2>", 0}, {{-1, 4}, "<0 5>", -1}, {{}, "<>", -1},
                      {{1, 1}, "<2 2>", -1}};
  for (const Row &r : rows) {
    DMObj *pl = new (taskNo, -2) DMObj();
    ASSERT_NE(pl, nullptr);
    pl->header = DM_CLASS_PAIREDLIST;
    pl->classFlags = 0x0001;  // the data word names the defining dimension
    pl->heap = heap;
    pl->data = reinterpret_cast<uintptr_t>(static_cast<HANDLE_REC_struct *>(market));
    HANDLE_REC_struct *il = EDM_IndexListCreate(nullptr, kListFlags, heap, DM_OBJF_OWNED, static_cast<int32_t>((pl->handle + 1) & DM_HANDLE_SLOT_MASK), 0);
    ASSERT_NE(il, nullptr);
    ASSERT_EQ(il->handle, pl->handle + 1);
    for (int32_t e : r.entries) ASSERT_EQ(EDM_IndexListInsert(il, -1, e), 0);
    char buf[100] = "x";
    EDM_DimCompositeElText(pl, buf);
    EXPECT_STREQ(buf, r.text);
    Clear();
    EXPECT_EQ(EDM_DimElLookup(market, pl, 0), r.pos) << r.text << testing::PrintToString(Errors());
    if (r.pos >= 0) {
      EXPECT_EQ(LastScript(), std::vector<std::string>{std::string("ELEMENT POSITION MARKET MARKET  ") + r.text + " "});
    }
    if (std::string(r.text) == "<2 2>") {
      // Inserted through the checked interface, the paired list naming its dimension.
      Clear();
      EXPECT_EQ(DM_DimElInsert(0, -1, pl->handle, 0), 0) << testing::PrintToString(Errors());
      EXPECT_EQ(LastScript(), std::vector<std::string>{"ELEMENT ADD MARKET '<2 2>'"});
      EXPECT_EQ(EDM_DimGetCount(market), 3);
      EXPECT_EQ(EDM_DimElLookup(market, pl, 0), 2);
    }
    BDM_ObjDestroy(il);
    pl->header = 0;
    DMObj::operator delete(pl);
  }
}

TEST_F(EdmDimNames, FailureSites) {
  HANDLE_REC_struct *geog = Dim("GEOG", "TEXT", {"N", "S"});
  HANDLE_REC_struct *l = List(geog, {1, 0});
  HANDLE_REC_struct *pl = List(nullptr, {0});
  HANDLE_REC_struct *dims = DirDims();
  HANDLE_REC_struct *n = Line("N");
  HANDLE_REC_struct *limit = BDM_ScriptCreate(nullptr, 0, heap, 0, 0, 0);
  ASSERT_EQ(EDM_LimitScrConstruct(l, 0, -1, geog, limit), 0);
  const int limitLines = BDM_TextGetCount(limit);
  BDM_ObjDestroy(limit);
  struct Row { const char *what; const char *fn; int nth; std::function<bool()> failed; Err err; };
  const Row rows[] = {
      {"copy of a directory entry", "BDM_ObjCopy", 1, [&] { return !EDM_DimElGetName(dims, 0, heap); }, {710, 0, 4, -1, 0x100, 193}},
      {"name script", "BDM_ScriptCreate", 1, [&] { return !EDM_DimElGetName(geog, 0, heap); }, {711, 0, 122, -1, 0x100, 193}},
      {"name transmission", "transmission", 1, [&] { return !EDM_DimElGetName(geog, 0, heap); }, {712, 1, 43, -1, 0x100, 193}},
      {"name copy", "BDM_ObjCopy", 1, [&] { return !EDM_DimElGetName(geog, 0, heap); }, {713, 0, 4, -1, 0x100, 193}},
      {"names result", "BDM_ScriptCreate", 1, [&] { return !EDM_DimElGetNames(geog, l, heap); }, {1710, 0, 122, -1, 0x100, 193}},
      {"directory names", "BDM_ScriptInsertText", 1, [&] { return !EDM_DimElGetNames(dims, pl, heap); }, {1711, 0, 61, -1, 0x100, 193}},
      {"LIMIT script", "BDM_ScriptCreate", 2, [&] { return !EDM_DimElGetNames(geog, l, heap); }, {1712, 2, 86, -1, 0x100, 193}},
      {"names line", "BDM_ScriptInsertStr", limitLines + 1, [&] { return !EDM_DimElGetNames(geog, l, heap); }, {1713, 0, 60, -1, 0x100, 193}},
      {"names transmission", "transmission", 1, [&] { return !EDM_DimElGetNames(geog, l, heap); }, {1714, 1, 43, -1, 0x100, 193}},
      {"names append", "BDM_ScriptInsertText", 1, [&] { return !EDM_DimElGetNames(geog, l, heap); }, {1715, 0, 61, -1, 0x100, 193}},
      {"lookup script", "BDM_ScriptCreate", 1, [&] { return EDM_DimElLookup(geog, n, 0) == -2; }, {911, 0, 122, -1, 0x100, 193}},
      {"lookup transmission", "transmission", 1, [&] { return EDM_DimElLookup(geog, n, 0) == -2; }, {912, 1, 43, -1, 0x100, 193}},
  };
  for (const Row &r : rows) {
    const int32_t live = BDMTest_LiveRecords(task);
    Clear();
    if (std::string(r.fn) == "transmission") kdm::FailNthTransmission(r.nth);
    else BDMTest_FailNth(r.fn, r.nth);
    EXPECT_TRUE(r.failed()) << r.what;
    BDMTest_ClearFaults();
    kdm::FailNthTransmission(0);
    EXPECT_EQ(Errors(), std::vector<Err>{r.err}) << r.what;
    EXPECT_EQ(BDMTest_LiveRecords(task), live) << r.what;
  }
  // A names reply that is not one line per entry.
  auto responder = Responder();
  Reply shorter;
  shorter.data = {Value::Text({"S"})};
  responder->Queue(shorter);
  Clear();
  EXPECT_EQ(EDM_DimElGetNames(geog, l, heap), nullptr);
  EXPECT_EQ(Locations(), std::vector<uint16_t>{1715});
  Reply notText;
  notText.data = {Value::Long(1)};
  responder->Queue(notText);
  Clear();
  EXPECT_EQ(EDM_DimElGetName(geog, 0, heap), nullptr);
  EXPECT_EQ(Locations(), std::vector<uint16_t>{713});
}

}  // namespace
