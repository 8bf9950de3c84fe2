// The wrapper end to end on the embedded server, as a client calls it: values as text,
// names and texts, dimensions by name, element names, cell values, the selection scripts
// and selections evaluated into index lists; the released objects counted on every path.
#include <kvddm_test.h>
#include <kvdmwrap.h>

#include <cmath>
#include <functional>
#include <limits>

#include "var_fixture.h"

namespace {
using namespace edmtest;

// The string's narrow text, or "<null>"; the string is freed.
std::string Take(win::BSTR s) {
  if (s == nullptr) return "<null>";
  std::string t = win::SysStringToStringA(s);
  win::SysFreeString(s);
  return t;
}

class Wrap : public VarTest {
 protected:
  void SetUp() override {
    VarTest::SetUp();
    liveStrings = win::TestLiveAutoStrings();
  }
  void TearDown() override {
    DDMTest_FailNthCreate(0);
    DDMTest_FailNthEvaluate(0);
    DDMTest_FailNthDestroy(0);
    DDMTest_TakeOverDefinition(0);
    EXPECT_EQ(win::TestLiveAutoStrings(), liveStrings) << "automation strings left behind";
    VarTest::TearDown();
  }
  int32_t Live() const { return BDMTest_LiveRecords(task); }
  // An index list of the dimension holding the positions (0-based; -1 for NA).
  uint32_t ListOf(HANDLE_REC_struct *dim, std::initializer_list<int32_t> entries) {
    HANDLE_REC_struct *l = EDM_IndexListCreate(dim, DM_LIST_DUPLICATES | DM_LIST_NAALLOWED, heap, 0, 0, 0);
    EXPECT_NE(l, nullptr);
    for (int32_t e : entries) {
      if (e < 0) EXPECT_EQ(EDM_IndexListInsertMissing(l, -1, 1), 0);
      else EXPECT_EQ(EDM_IndexListInsert(l, -1, e), 0);
    }
    return l->handle;
  }
  std::vector<int32_t> Entries(uint32_t list) {
    HANDLE_REC_struct *l = EDM_IsIndexList(list);
    std::vector<int32_t> out;
    if (!l) return {-99};
    for (int32_t i = 0; i < EDM_IndexListGetCount(l); ++i) out.push_back(EDM_IndexListGetNth(l, i));
    return out;
  }
  // A dimension REGION with the elements named.
  HANDLE_REC_struct *Region(std::initializer_list<const char *> names) {
    HANDLE_REC_struct *d = ServerDim("REGION");
    std::vector<std::string> lines;
    for (const char *n : names) {
      char quoted[256];
      EXPECT_GE(KDM_EscapeLiteral(n, quoted, sizeof quoted), 0);
      lines.push_back(std::string("ELEMENT ADD REGION '") + quoted + "'");
    }
    EXPECT_FALSE(Run(lines).refused);
    InfoOf(d)->elementCount = static_cast<int32_t>(names.size());
    Warm(d);
    return d;
  }
  // The first index list of a dimension leaves what lasts with the dimension (its users
  // list): made here, so that counts of live objects show only what a call leaves.
  void Warm(HANDLE_REC_struct *d) { DM_ObjDestroy(ListOf(d, {})); }
  size_t liveStrings = 0;
};

DM_DATA Bits(uint64_t b) { return std::bit_cast<DM_DATA>(b); }

TEST_F(Wrap, DataToTextTable) {
  struct Case {
    DM_DATA value;
    const char *text;
  } cases[] = {
      {100.0, "100."},
      {0.0, "0."},
      {-0.0, "0."},
      {0.5, "0.5"},
      {2.5, "2.5"},
      {-3.25, "-3.25"},
      {1e20, "1.e+020"},
      {0.05, "5.e-002"},
      {0.01, "1.e-002"},                // exponent -2
      {0.1, "0.1"},                     // exponent -1
      {0.123456789012, "0.123456789"},  // 10 digits: 0.1234567890, its zero cut
      {1234567890.0, "1234567890"},     // exponent 9: no decimals, no point
      {999999999.9, "999999999.9"},
      {9999999999.0, "9999999999"},
      {12345678901.0, "1.23456789e+010"},  // exponent 10
      {9999999999.5, "1.e+010"},           // rounding carries into a new exponent
      {99999999995.0, "1.e+011"},
      {0.099999999996, "0.1"},             // carries from exponent -2 into -1
      {9.9999999996, "10."},
      {-1e-300, "-1.e-300"},
      {1.5e300, "1.5e+300"},
      {std::numeric_limits<double>::denorm_min(), "4.940656458e-324"},
      {123.456, "123.456"},
      {-0.75, "-0.75"},
      {1.0 / 3, "0.3333333333"},
      {DM_DataFromLong(0), "0"},
      {DM_DataFromLong(-17), "-17"},
      {DM_DataFromLong(INT32_MAX), "2147483647"},
      {DM_DataFromLong(INT32_MIN), "-2147483648"},
      {DM_DataFromNan(DM_NA_CODE), ""},
      {DM_DataFromNan(DM_NODATA_CODE), ""},
      {DM_DataFromNan(0x7C03), ""},
      {DM_DataFromNan(0x7800), ""},
      {Bits(0x7FF8000000001000ull), "<null>"},  // handle 0
  };
  for (const Case &c : cases) EXPECT_EQ(Take(DMDataToText(c.value)), c.text) << c.text;
}

TEST_F(Wrap, DataToTextOfObjects) {
  // Each call leaves the store as it found it.
  auto text = [&](DM_DATA value) {
    const int32_t before = Live();
    std::string t = Take(DMDataToText(value));
    EXPECT_EQ(Live(), before) << t;
    return t;
  };
  HANDLE_REC_struct *line = BDM_TextLineCreate("O'HARE", 0, heap, 0, 0, 0);
  DM_DATA v;
  EXPECT_EQ(text((*DM_PDataFromHandle(line->handle, &v))), "O'HARE");
  HANDLE_REC_struct *lines = BDM_ScriptCreate("A\nB", 0, heap, 0, 0, 0);
  EXPECT_EQ(text((*DM_PDataFromHandle(lines->handle, &v))), "");  // not a text line
  // An index list: its first entry names the object.
  HANDLE_REC_struct *first = EDM_IndexListCreate(nullptr, DM_LIST_DUPLICATES | DM_LIST_NAALLOWED, heap, 0, 0, 0);
  ASSERT_NE(first, nullptr);
  DM_PDataFromHandle(first->handle, &v);
  EXPECT_EQ(text((v)), "") << "an empty list has no first entry";
  ASSERT_EQ(EDM_IndexListInsert(first, -1, static_cast<int32_t>(line->handle)), 0);
  EXPECT_EQ(text((v)), "O'HARE");
  ASSERT_EQ(EDM_IndexListReplace(first, 0, static_cast<int32_t>(lines->handle)), 0);
  EXPECT_EQ(text((v)), "");
  ASSERT_EQ(EDM_IndexListReplace(first, 0, 0), 0);
  EXPECT_EQ(text((v)), "<null>");
  HANDLE_REC_struct *na = EDM_IndexListCreate(nullptr, DM_LIST_DUPLICATES | DM_LIST_NAALLOWED, heap, 0, 0, 0);
  ASSERT_EQ(EDM_IndexListInsertMissing(na, -1, 1), 0);
  EXPECT_EQ(text((*DM_PDataFromHandle(na->handle, &v))), "") << "an NA entry names nothing";
  // a released object
  const uint32_t gone = line->handle;
  BDM_ObjDestroy(line);
  DM_PDataFromHandle(gone, &v);
  EXPECT_EQ(text((v)), "");
  for (HANDLE_REC_struct *r : {lines, first, na}) BDM_ObjDestroy(r);
}

TEST_F(Wrap, NamesTextsAndDimensions) {
  HANDLE_REC_struct *d = ServerDim("REGION", 2);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Take(DMObjGetName(d->handle, 0)), "REGION");
  EXPECT_EQ(Take(DMObjGetName(d->handle, 1)), "REGION");
  EXPECT_EQ(Take(DMObjGetName(d->handle, 2)), "<null>");
  EXPECT_EQ(Take(DMObjGetName(d->handle, -1)), "<null>");
  EXPECT_EQ(Take(DMObjGetName(0, 0)), "<null>");
  HANDLE_REC_struct *line = BDM_TextLineCreate("one line", 0, heap, 0, 0, 0);
  EXPECT_EQ(Take(DMObjGetName(line->handle, 0)), "") << "an object without a name";
  HANDLE_REC_struct *text = BDM_ScriptCreate("first\nsecond\n\nfourth", 0, heap, 0, 0, 0);
  EXPECT_EQ(Take(DMGetText(line->handle)), "one line");
  EXPECT_EQ(Take(DMGetText(text->handle)), "first\nsecond\n\nfourth");
  EXPECT_EQ(Take(DMGetText(d->handle)), "<null>");
  EXPECT_EQ(Take(DMGetText(0)), "<null>");
  std::string big(30000, 'x');
  big = big + "\n" + big + "\n" + big;  // longer than a 16-bit count
  HANDLE_REC_struct *bigText = BDM_ScriptCreate(big.c_str(), 0, heap, 0, 0, 0);
  ASSERT_NE(bigText, nullptr);
  EXPECT_EQ(Take(DMGetText(bigText->handle)), big);

  EXPECT_EQ(DMGethDim("REGION", task), d->handle);
  EXPECT_EQ(DMGethDim("region", task), d->handle);
  EXPECT_EQ(DMGethDim("_VARIABLES_", task), DM_TaskGetVarDim(task));
  EXPECT_EQ(DMGethDim("NOWHERE", task), 0u);
  EXPECT_EQ(DMGethDim(nullptr, task), 0u);
  EXPECT_EQ(DMGethDim("REGION", 0), 0u);
  const uint32_t var = Create("UNITS", 2048, List({d}));
  ASSERT_NE(var, 0u);
  EXPECT_EQ(DMGethDim("UNITS", task), 0u) << "a variable is no dimension";
  EXPECT_EQ(Take(DMObjGetName(var, 0)), "UNITS");
}

TEST_F(Wrap, TheApplicationObject) {
  bool found = false;
  for (CWinApp *app : AfxGetApps()) found |= std::string(app->m_pszAppName) == "KVDMWRAP.DLL";
  EXPECT_TRUE(found);
}

TEST_F(Wrap, ScriptSelectionsEvaluateIntoIndexLists) {
  HANDLE_REC_struct *d = Region({"NORTH", "SOUTH", "EAST", "O'HARE", "WEST"});
  const int32_t before = Live();
  const int32_t sels = DDMTest_LiveSelections();
  const uint32_t sel = DMCreateScriptSel("CALL KV_SLLIMIT('REGION','SELECT', 'EAST\\nNORTH')", "region", task);
  ASSERT_NE(sel, 0u) << testing::PrintToString(Errors());
  EXPECT_NE(DM_IsSel(sel), 0);
  EXPECT_EQ(DM_SelGetDim(sel), d->handle);
  EXPECT_EQ(DDMTest_LiveSelections(), sels + 1);

  const uint32_t r1 = DMRunSelection(sel, "", "");
  EXPECT_EQ(Entries(r1), (std::vector<int32_t>{2, 0}));
  const uint32_t r2 = DMRunSelection(sel, "", "CALL KV_SLLIMIT('REGION','ADD', 'O\\'HARE')");
  EXPECT_EQ(Entries(r2), (std::vector<int32_t>{2, 0, 3}));
  const uint32_t r3 = DMRunSelection(sel, "CALL KV_SLLIMIT('REGION','SELECT', 'WEST')", nullptr);
  EXPECT_EQ(Entries(r3), (std::vector<int32_t>{2, 0})) << "the definition runs after the first text";
  // a script the server refuses
  Clear();
  EXPECT_EQ(DMRunSelection(sel, "", "CALL KV_SLLIMIT('REGION','ADD', 'NOWHERE')"), 0u);
  EXPECT_FALSE(Errors().empty()) << "the refusal is on the error stack";
  for (uint32_t r : {r1, r2, r3}) DM_ObjDestroy(r);
  EXPECT_EQ(DM_SelDestroy(sel, 1), 0);
  EXPECT_EQ(Live(), before);
  EXPECT_EQ(DDMTest_LiveSelections(), sels);
}

TEST_F(Wrap, SelectionRefusalsLeaveNothing) {
  HANDLE_REC_struct *d = Region({"NORTH", "SOUTH"});
  const int32_t before = Live();
  const int32_t sels = DDMTest_LiveSelections();
  EXPECT_EQ(DMCreateScriptSel("CALL KV_SLLIMIT('REGION','SELECT', 'NORTH')", "NOWHERE", task), 0u);
  EXPECT_EQ(DMCreateScriptSel("CALL KV_SLLIMIT('REGION','SELECT', 'NORTH')", "REGION", 0), 0u);
  EXPECT_EQ(DMCreateScriptSel("x", nullptr, task), 0u);
  DDMTest_FailNthCreate(1);
  EXPECT_EQ(DMCreateScriptSel("CALL KV_SLLIMIT('REGION','SELECT', 'NORTH')", "REGION", task), 0u);
  EXPECT_EQ(Live(), before);
  // The script cannot be destroyed: the new selection goes again, no orphan.
  BDMTest_FailNth("BDM_ObjDestroy", 1);
  EXPECT_EQ(DMCreateScriptSel("CALL KV_SLLIMIT('REGION','SELECT', 'NORTH')", "REGION", task), 0u);
  BDMTest_ClearFaults();
  EXPECT_EQ(DDMTest_LiveSelections(), sels);

  const uint32_t sel = DMCreateScriptSel("CALL KV_SLLIMIT('REGION','SELECT', 'NORTH')", "REGION", task);
  ASSERT_NE(sel, 0u);
  const int32_t withSel = Live();
  DDMTest_FailNthEvaluate(1);
  EXPECT_EQ(DMRunSelection(sel, "", ""), 0u);
  EXPECT_EQ(Live(), withSel) << "both scripts released";
  EXPECT_EQ(DMRunSelection(0, "", ""), 0u);
  EXPECT_EQ(DMRunSelection(d->handle, "", ""), 0u) << "a dimension is no selection";
  EXPECT_EQ(DM_SelDestroy(sel, 1), 0);
  EXPECT_EQ(DM_SelDestroy(sel, 1), 1);
}

TEST_F(Wrap, ALibraryThatTakesTheScriptOver) {
  Region({"NORTH", "SOUTH"});
  const int32_t before = Live();
  DDMTest_TakeOverDefinition(1);
  const uint32_t sel = DMCreateScriptSel("CALL KV_SLLIMIT('REGION','SELECT', 'SOUTH')", "REGION", task);
  ASSERT_NE(sel, 0u);
  DDMTest_TakeOverDefinition(0);
  const uint32_t r = DMRunSelection(sel, "", "");
  EXPECT_EQ(Entries(r), (std::vector<int32_t>{1}));
  DM_ObjDestroy(r);
  EXPECT_EQ(DM_SelDestroy(sel, 1), 0);
  EXPECT_EQ(Live(), before);
}

TEST_F(Wrap, ValueListOverTheVariablesDimensionIsItsOwnList) {
  const uint32_t vars = DM_TaskGetVarDim(task);
  ASSERT_NE(vars, 0u);
  HANDLE_REC_struct *vd = EDM_IsDim(vars);
  const uint32_t list = ListOf(vd, {});
  const uint32_t sel = DM_SelCreate(vars, 0, 0, list, 0, 0, task);
  ASSERT_NE(sel, 0u);
  EXPECT_EQ(DMRunSelection(sel, "", ""), DM_SelGetDef(sel));
  EXPECT_NE(DM_IsSel(sel), 0) << "the selection and its list stay";
  EXPECT_NE(EDM_IsIndexList(DM_SelGetDef(sel)), nullptr);
  EXPECT_EQ(DM_SelDestroy(sel, 1), 0);
  DM_ObjDestroy(list);
}

TEST_F(Wrap, ValueListSelectionsGoThroughTheirLimitText) {
  HANDLE_REC_struct *d = Region({"NORTH", "SOUTH", "EAST", "WEST"});
  const uint32_t list = ListOf(d, {3, 1});
  const int32_t before = Live();
  const uint32_t sel = DM_SelCreate(d->handle, 0, 0, list, 0, 0, task);
  ASSERT_NE(sel, 0u);
  const std::string limit = Take(DMListToScript(list));
  EXPECT_NE(limit.find("LIMIT"), std::string::npos) << limit;
  const uint32_t r = DMRunSelection(sel, "", "");
  EXPECT_EQ(Entries(r), (std::vector<int32_t>{3, 1})) << DDMTest_LastScript();
  DM_ObjDestroy(r);
  EXPECT_EQ(DM_SelDestroy(sel, 1), 0);
  EXPECT_EQ(Live(), before);
  EXPECT_EQ(Take(DMListToScript(0)), "<null>");
  EXPECT_EQ(Take(DMListToScript(d->handle)), "<null>");
}

TEST_F(Wrap, ElementNames) {
  HANDLE_REC_struct *d = Region({"NORTH", "O'HARE", "SOUTH"});
  const int32_t before = Live();
  EXPECT_EQ(Take(DMGetSVN(d->handle, 1)), "NORTH");
  EXPECT_EQ(Take(DMGetSVN(d->handle, 3)), "SOUTH");
  EXPECT_EQ(Take(DMGetSVN(d->handle, 4)), "<null>");
  EXPECT_EQ(Take(DMGetSVN(d->handle, 0)), "<null>");
  const uint32_t list = ListOf(d, {2, 1});
  EXPECT_EQ(Take(DMGetSVN(list, 1)), "SOUTH");
  EXPECT_EQ(Take(DMGetSVN(list, 2)), "O'HARE");
  EXPECT_EQ(Take(DMGetSVN(list, 3)), "<null>");
  EXPECT_EQ(Take(DMGetSVN(0, 1)), "<null>");

  CPtrArray a;
  a.SetSize(2);
  EXPECT_EQ(DMGetSVNList(0, list, &a), 1);
  EXPECT_EQ(Take(static_cast<win::BSTR>(a[0])), "SOUTH");
  EXPECT_EQ(Take(static_cast<win::BSTR>(a[1])), "O'HARE");
  CPtrArray small;
  small.SetSize(1);
  EXPECT_EQ(DMGetSVNList(0, list, &small), 0) << "a smaller array is refused";
  EXPECT_EQ(small[0], nullptr);
  EXPECT_EQ(DMGetSVNList(0, list, nullptr), 0);
  const uint32_t empty = ListOf(d, {});
  EXPECT_EQ(DMGetSVNList(0, empty, &a), 0);
  DM_ObjDestroy(list);
  DM_ObjDestroy(empty);
  EXPECT_EQ(Live(), before);
}

TEST_F(Wrap, SLLimitScriptsEndToEnd) {
  HANDLE_REC_struct *d = Region({"NORTH", "O'HARE", "SOUTH", "A\\B"});
  const int32_t before = Live();
  int32_t overflow = 7;
  const uint32_t all = ListOf(d, {0, 1, 2});
  EXPECT_EQ(Take(DMMakeSLLimit(all, 1, &overflow)), "CALL KV_SLLIMIT('REGION','ADD', 'NORTH\\nO\\'HARE\\nSOUTH')");
  EXPECT_EQ(overflow, 0);
  const uint32_t two = ListOf(d, {0, 2});
  EXPECT_EQ(Take(DMMakeSLLimit(two, 2, &overflow)), "CALL KV_SLLIMIT('REGION','KEEP', 'NORTH-\nSOUTH')");
  const uint32_t slash = ListOf(d, {3});
  EXPECT_EQ(Take(DMMakeSLLimit(slash, 0, &overflow)), "CALL KV_SLLIMIT('REGION','SELECT', 'A\\\\B')");
  const uint32_t empty = ListOf(d, {});
  EXPECT_EQ(Take(DMMakeSLLimit(empty, 0, &overflow)), "LIMIT REGION TO NULL");
  for (int16_t m : {1, 2, 3, 7}) {
    overflow = 5;
    EXPECT_EQ(Take(DMMakeSLLimit(empty, m, &overflow)), "<null>") << m;
    EXPECT_EQ(overflow, 0);
  }
  EXPECT_EQ(Take(DMMakeSLLimit(all, 0, nullptr)), "<null>") << "a null overflow pointer is refused";
  EXPECT_EQ(Take(DMMakeSLLimit(0, 0, &overflow)), "<null>");

  // The scripts run at the server as the selection program reads them.
  for (auto [list, mode, want] : {std::tuple{two, int16_t(0), std::vector<int32_t>{0, 2}},
                                  std::tuple{two, int16_t(2), std::vector<int32_t>{0, 2}},
                                  std::tuple{all, int16_t(3), std::vector<int32_t>{3}},
                                  std::tuple{slash, int16_t(0), std::vector<int32_t>{3}}}) {
    std::string script = Take(DMMakeSLLimit(list, mode, &overflow));
    const uint32_t sel = DMCreateScriptSel(script.c_str(), "REGION", task);
    ASSERT_NE(sel, 0u) << script;
    const uint32_t r = DMRunSelection(sel, "", "");
    EXPECT_EQ(Entries(r), want) << script;
    DM_ObjDestroy(r);
    DM_SelDestroy(sel, 1);
  }
  for (uint32_t l : {all, two, slash, empty}) DM_ObjDestroy(l);
  EXPECT_EQ(Live(), before);
}

TEST_F(Wrap, SLLimitOverflowAndLongLists) {
  HANDLE_REC_struct *d = ServerDim("REGION", 4000);
  HANDLE_REC_struct *l = EDM_IndexListCreate(d, DM_LIST_DUPLICATES, heap, 0, 0, 0);
  for (int32_t i = 0; i < 4000; ++i) ASSERT_EQ(EDM_IndexListInsert(l, -1, i), 0);
  int32_t overflow = 0;
  EXPECT_EQ(Take(DMMakeSLLimit(l->handle, 0, &overflow)), "<null>");
  EXPECT_EQ(overflow, 1);
  ASSERT_EQ(EDM_IndexListDelete(l, 300, -1), 0);
  const std::string script = Take(DMMakeSLLimit(l->handle, 0, &overflow));
  EXPECT_EQ(overflow, 0);
  const uint32_t sel = DMCreateScriptSel(script.c_str(), "REGION", task);
  const uint32_t r = DMRunSelection(sel, "", "");
  EXPECT_EQ(Entries(r).size(), 300u);
  DM_ObjDestroy(r);
  DM_SelDestroy(sel, 1);
}

TEST_F(Wrap, CellValues) {
  HANDLE_REC_struct *r = ServerDim("REGION", 3);
  HANDLE_REC_struct *m = ServerDim("MONTH", 2);
  HANDLE_REC_struct *y = ServerDim("YEAR", 2);
  const uint32_t units = Create("UNITS", 2048, List({r, m}));
  const uint32_t price = Create("PRICE", 3072, List({r, m}));
  const uint32_t note = Create("NOTE", 3, List({r}));
  ASSERT_NE(units, 0u);
  ASSERT_FALSE(Run({"UNITS(REGION 1 MONTH 1)=5", "UNITS(REGION 2 MONTH 1)=-1", "UNITS(REGION 3 MONTH 2)=7",
                    "PRICE(REGION 1 MONTH 2)=2.5", "PRICE(REGION 2 MONTH 2)=100", "NOTE(REGION 1)='O\\'HARE'"})
                   .refused);
  Warm(r);
  Warm(m);
  // The first paired list of a variable leaves its users list behind, like an index list.
  for (uint32_t v : {units, price, note}) DM_PairedListDestroy(DM_PairedListCreate(v, 0, 0x2000, task));
  const int32_t before = Live();
  const uint32_t dims[] = {r->handle, m->handle};
  const int32_t at11[] = {1, 1}, at21[] = {2, 1}, at12[] = {1, 2}, at22[] = {2, 2}, at32[] = {3, 2}, at0[] = {0, 1};
  EXPECT_EQ(Take(DMVectorGetVal(units, dims, at11, 2)), "5");
  EXPECT_EQ(Take(DMVectorGetVal(units, dims, at21, 2)), "-1");
  EXPECT_EQ(Take(DMVectorGetVal(price, dims, at12, 2)), "2.5");
  EXPECT_EQ(Take(DMVectorGetVal(price, dims, at22, 2)), "100.");
  EXPECT_EQ(Take(DMVectorGetVal(units, dims, at0, 2)), "<null>") << "position 0";
  EXPECT_EQ(Take(DMVectorGetVal(units, nullptr, at11, 2)), "<null>");
  EXPECT_EQ(Take(DMVectorGetVal(units, dims, nullptr, 2)), "<null>");
  const uint32_t other[] = {y->handle, m->handle};
  EXPECT_EQ(Take(DMVectorGetVal(units, other, at11, 2)), "<null>");
  EXPECT_EQ(Take(DMVectorGetVal(0, dims, at11, 2)), "<null>");
  EXPECT_EQ(Take(DMVectorGetVal(units, dims, at11, 0)), "5") << "every dimension open: the first cell";

  EXPECT_EQ(DMVectorGetLongVal(units, dims, at32, 2), 7);
  EXPECT_EQ(DMVectorGetLongVal(price, dims, at12, 2), INT32_MIN);
  EXPECT_EQ(DMVectorGetLongVal(units, dims, at0, 2), 0);
  const uint32_t rdim[] = {r->handle};
  const int32_t first[] = {1};
  EXPECT_EQ(DMVectorGetLongVal(note, rdim, first, 1), -1);
  EXPECT_EQ(Take(DMVectorGetVal(note, rdim, first, 1)), "O'HARE");

  // Along an index list of REGION with MONTH fixed at 2.
  const uint32_t mdim[] = {m->handle};
  const int32_t second[] = {2};
  const uint32_t list = ListOf(r, {0, 1});
  CPtrArray a;
  a.SetSize(2);
  EXPECT_EQ(DMVectorGetList(price, list, mdim, second, &a, 1), 1);
  EXPECT_EQ(Take(static_cast<win::BSTR>(a[0])), "2.5");
  EXPECT_EQ(Take(static_cast<win::BSTR>(a[1])), "100.");
  CPtrArray small;
  small.SetSize(1);
  EXPECT_EQ(DMVectorGetList(price, list, mdim, second, &small, 1), 0);
  EXPECT_EQ(small[0], nullptr);
  EXPECT_EQ(DMVectorGetList(price, list, mdim, second, nullptr, 1), 0);
  EXPECT_EQ(DMVectorGetList(price, list, nullptr, second, &a, 1), 0);
  const int32_t unset[] = {3, 2};
  EXPECT_EQ(Take(DMVectorGetVal(price, dims, unset, 2)), "") << "an NA cell: empty, not null";
  EXPECT_EQ(DMVectorGetLongVal(price, dims, unset, 2), -1);
  const uint32_t withNACell = ListOf(r, {0, 2});
  CPtrArray b;
  b.SetSize(2);
  EXPECT_EQ(DMVectorGetList(price, withNACell, mdim, second, &b, 1), 0) << "a cell whose text is empty";
  for (INT_PTR i = 0; i < 2; ++i) win::SysFreeString(static_cast<win::BSTR>(b[i]));  // the caller's
  DM_ObjDestroy(withNACell);
  const uint32_t naList = ListOf(r, {0, -1});
  EXPECT_EQ(DMVectorGetList(price, naList, mdim, second, &a, 1), 0) << "an NA entry";
  const uint32_t empty = ListOf(r, {});
  EXPECT_EQ(DMVectorGetList(price, empty, mdim, second, &a, 1), 0);
  const uint32_t monthList = ListOf(m, {0});
  EXPECT_EQ(DMVectorGetList(note, monthList, nullptr, nullptr, &a, 0), 0) << "not one of the variable's dimensions";
  for (uint32_t l : {list, naList, empty, monthList}) DM_ObjDestroy(l);
  EXPECT_EQ(Live(), before);
}

}  // namespace

namespace {

TEST_F(Wrap, ElementTypesWithoutNames) {
  HANDLE_REC_struct *d = Region({"NORTH"});
  EXPECT_EQ(Take(DMGetSVN(d->handle, 1)), "NORTH");
  const int16_t type = InfoOf(d)->elementType;
  InfoOf(d)->elementType = 1;  // no element type the wrapper names
  EXPECT_EQ(Take(DMGetSVN(d->handle, 1)), "<null>");
  InfoOf(d)->elementType = type;
  HANDLE_REC_struct *line = BDM_TextLineCreate("NORTH", 0, heap, 0, 0, 0);
  EXPECT_EQ(Take(DMGetSVN(line->handle, 1)), "<null>") << "neither a dimension nor an index list";
}

// A late step that fails takes back what the call made: the temporary selection, the
// evaluation's list and both scripts.
TEST_F(Wrap, LateFailuresOfARunLeaveNothing) {
  HANDLE_REC_struct *d = Region({"NORTH", "SOUTH", "EAST"});
  const uint32_t list = ListOf(d, {2, 0});
  const uint32_t sel = DM_SelCreate(d->handle, 0, 0, list, 0, 0, task);
  ASSERT_NE(sel, 0u);
  const int32_t before = Live();
  const int32_t sels = DDMTest_LiveSelections();
  const uint32_t r = DMRunSelection(sel, "", "");
  EXPECT_EQ(Entries(r), (std::vector<int32_t>{2, 0})) << DDMTest_LastScript();
  DM_ObjDestroy(r);
  EXPECT_EQ(Live(), before);

  DDMTest_FailNthDestroy(1);  // the temporary selection refuses to go
  EXPECT_EQ(DMRunSelection(sel, "", ""), 0u);
  EXPECT_EQ(Live(), before);
  EXPECT_EQ(DDMTest_LiveSelections(), sels);

  DDMTest_FailNthEvaluate(1);
  EXPECT_EQ(DMRunSelection(sel, "", ""), 0u);
  EXPECT_EQ(Live(), before);
  DDMTest_FailNthCreate(1);
  EXPECT_EQ(DMRunSelection(sel, "", ""), 0u);
  EXPECT_EQ(Live(), before);
  EXPECT_EQ(DDMTest_LiveSelections(), sels);
  EXPECT_EQ(DM_SelDestroy(sel, 1), 0);
  DM_ObjDestroy(list);
}

// Every allocation of the object store fails in turn until the call succeeds: each failed
// call leaves the store as it found it and no automation string behind.
TEST_F(Wrap, OutOfMemoryCountdowns) {
  HANDLE_REC_struct *r = Region({"NORTH", "O'HARE", "SOUTH"});
  HANDLE_REC_struct *m = ServerDim("MONTH", 2);
  Warm(m);
  const uint32_t price = Create("PRICE", 3072, List({r, m}));
  ASSERT_NE(price, 0u);
  ASSERT_FALSE(Run({"PRICE(REGION 1 MONTH 2)=2.5", "PRICE(REGION 2 MONTH 2)=100"}).refused);
  DM_PairedListDestroy(DM_PairedListCreate(price, 0, 0x2000, task));
  const uint32_t list = ListOf(r, {0, 1});
  const uint32_t sel = DMCreateScriptSel("CALL KV_SLLIMIT('REGION','SELECT', 'SOUTH')", "REGION", task);
  ASSERT_NE(sel, 0u);
  const uint32_t mdim[] = {m->handle};
  const int32_t second[] = {2};

  struct Call {
    const char *name;
    std::function<bool()> run;  // true when it succeeded (its results released)
  } calls[] = {
      {"DMMakeSLLimit",
       [&] {
         int32_t overflow = 0;
         win::BSTR s = DMMakeSLLimit(list, 0, &overflow);
         return Take(s) != "<null>";
       }},
      {"DMGetSVNList",
       [&] {
         CPtrArray a;
         a.SetSize(2);
         const int32_t ok = DMGetSVNList(0, list, &a);
         for (INT_PTR i = 0; i < 2; ++i) win::SysFreeString(static_cast<win::BSTR>(a[i]));
         return ok == 1;
       }},
      {"DMGetSVN", [&] { return Take(DMGetSVN(list, 2)) != "<null>"; }},
      {"DMListToScript", [&] { return Take(DMListToScript(list)) != "<null>"; }},
      {"DMRunSelection",
       [&] {
         const uint32_t res = DMRunSelection(sel, "", "");
         if (res) DM_ObjDestroy(res);
         return res != 0;
       }},
      {"DMCreateScriptSel",
       [&] {
         const uint32_t s = DMCreateScriptSel("CALL KV_SLLIMIT('REGION','ADD', 'NORTH')", "REGION", task);
         if (s) DM_SelDestroy(s, 1);
         return s != 0;
       }},
      {"DMVectorGetVal",
       [&] {
         const uint32_t dims[] = {r->handle, m->handle};
         const int32_t at[] = {1, 2};
         return Take(DMVectorGetVal(price, dims, at, 2)) == "2.5";
       }},
      {"DMVectorGetList",
       [&] {
         CPtrArray a;
         a.SetSize(2);
         const int32_t ok = DMVectorGetList(price, list, mdim, second, &a, 1);
         for (INT_PTR i = 0; i < 2; ++i) win::SysFreeString(static_cast<win::BSTR>(a[i]));
         return ok == 1;
       }},
  };
  for (const Call &c : calls) {
    ASSERT_TRUE(c.run()) << c.name;
    const int32_t before = Live();
    const int32_t sels = DDMTest_LiveSelections();
    const size_t strings = win::TestLiveAutoStrings();
    bool done = false;
    int steps = 0;
    for (int n = 1; n < 400 && !done; ++n) {
      ++steps;
      BDMTest_FailNth("alloc", n);
      done = c.run();
      const bool fired = BDMTest_FaultsFired() > 0;
      BDMTest_ClearFaults();
      ASSERT_EQ(Live(), before) << c.name << " failing allocation " << n;
      ASSERT_EQ(DDMTest_LiveSelections(), sels) << c.name << " " << n;
      ASSERT_EQ(win::TestLiveAutoStrings(), strings) << c.name << " " << n;
      if (!fired) {
        ASSERT_TRUE(done) << c.name << ": no allocation failed, yet the call failed";
      }
    }
    EXPECT_TRUE(done) << c.name;
    EXPECT_GT(steps, 1) << c.name << ": the countdown reached no allocation";
  }
  EXPECT_EQ(DM_SelDestroy(sel, 1), 0);
  DM_ObjDestroy(list);
}

}  // namespace
