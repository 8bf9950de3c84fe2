// Creation of variables of a DF: the checks in their order with their locations, the
// storage code and width the limits give, the exact definition script, and that a refused
// or unsent definition leaves nothing behind.
#include "var_fixture.h"

namespace {
using namespace edmtest;

class VarDefine : public VarTest {};

// The limits -100 and 100 fit in one signed byte, which gives WIDTH 1 and storage code 1. The
// minimum goes out as BOUND 1 and the maximum as BOUND 2, both after END.
TEST_F(VarDefine, WorkedExampleScript) {
  HANDLE_REC_struct *r = ServerDim("REGION", 3), *m = ServerDim("MONTH", 2);
  kdm::ClearTranscript();
  const uint32_t v = Create("UNITS", 2048, List({r, m}), Long(-100), Long(100));
  ASSERT_NE(v, 0u) << testing::PrintToString(Errors());
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Last(), (Lines{"USE SALES", "DEFINE UNITS VARIABLE INTEGER <REGION MONTH> WIDTH 1", "END UNITS",
                           "BOUND UNITS -100 1", "BOUND UNITS 100 2"}));
  EXPECT_EQ(DM_VarGetDBDataType(v), 1);
  EXPECT_EQ(EDM_TestValidate(v), nullptr);
}

// Each row gives the arguments and the whole script expected, so an extra, missing or reordered
// line fails the case.
TEST_F(VarDefine, ScriptForms) {
  HANDLE_REC_struct *r = ServerDim("REGION", 3), *m = ServerDim("MONTH", 2);
  struct Case {
    const char *name;
    int16_t type;
    bool dims;
    DM_DATA mn, mx;
    const char *formula, *name2;
    Lines script;
  };
  // Limits choose the storage word: -1000 to 1000 gives SHORTINT, -1e38 to 1e38 gives SHORTDEC,
  // and NA limits give plain DECIMAL without BOUND lines. Decimal limits are written with 17
  // significant digits, so 1e38 reads 9.9999999999999998e+37. A line break in a formula becomes a
  // trailing '-' and a new script line. A relation takes its first dimension as the target and
  // only the rest as its dimensions, here REGION <MONTH>.
  const Case cases[] = {
      {"A2", 2048, true, Long(-1000), Long(1000), nullptr, nullptr,
       {"USE SALES", "DEFINE A2 VARIABLE SHORTINT <REGION MONTH>", "END A2", "BOUND A2 -1000 1", "BOUND A2 1000 2"}},
      {"D4", 3072, false, -1e38, 1e38, nullptr, nullptr,
       {"USE SALES", "DEFINE D4 VARIABLE SHORTDEC", "END D4", "BOUND D4 -9.9999999999999998e+37 1",
        "BOUND D4 9.9999999999999998e+37 2"}},
      {"D8", 3072, true, NA(), NA(), nullptr, "Umsatz",
       {"USE SALES", "DEFINE D8 VARIABLE DECIMAL <REGION MONTH>", "ALIAS Umsatz", "END D8"}},
      // a fixed-width text without dimensions keeps its width at the server
      {"T20", 3, false, Long(20), Long(20), nullptr, nullptr,
       {"USE SALES", "DEFINE T20 VARIABLE TEXT WIDTH 20", "END T20", "BOUND T20 20 1", "BOUND T20 20 2"}},
      {"B1", 2048, false, Long(-5), Long(5), nullptr, nullptr,
       {"USE SALES", "DEFINE B1 VARIABLE INTEGER WIDTH 1", "END B1", "BOUND B1 -5 1", "BOUND B1 5 2"}},
      {"F", 3072, true, NA(), NA(), "D8 * 2\n+ 1", nullptr,
       {"USE SALES", "DEFINE F FORMULA DECIMAL <REGION MONTH>", "FORMULA D8 * 2-", "+ 1", "END F"}},
      {"REL", 5, true, NA(), NA(), nullptr, nullptr,
       {"USE SALES", "DEFINE REL RELATION REGION <MONTH>", "END REL"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    kdm::ClearTranscript();
    Clear();
    const uint32_t v = Create(c.name, c.type, c.dims ? List({r, m}) : nullptr, c.mn, c.mx, c.formula, c.name2);
    EXPECT_NE(v, 0u) << testing::PrintToString(Errors());
    EXPECT_EQ(Last(), c.script);
  }
}

// Checks what the record keeps, next to the script words of ScriptForms: the storage code, the
// width and the object class.
TEST_F(VarDefine, StorageAndWidth) {
  struct Case {
    int16_t type;
    DM_DATA mn, mx;
    int32_t storage;
    int16_t width;
  };
  // The integer rows sit on the edges: -128 to 127 is the last range with width 1, -32768 to 32767
  // the last with width 2, and -32769 falls back to code 1 with width 0, as does an NA limit. The
  // pair 0 and 1 gets code 3 instead of a one-byte width. For decimals 1e38 still gives width 4,
  // but 2e38 gives 0. Text whose two limits are both 20 gets width 20.
  const Case cases[] = {
      {2048, Long(0), Long(1), 3, 0},          {2048, Long(-128), Long(127), 1, 1},
      {2048, Long(-32768), Long(32767), 2, 2}, {2048, Long(-32769), Long(0), 1, 0},
      {2048, NA(), Long(5), 1, 0},             {3072, -1e38, 1e38, 4, 4},
      {3072, -1e38, 2e38, 4, 0},               {3, Long(20), Long(20), 6, 20},
      {4, Long(0), Long(30), 6, 0},            {5, Long(1), Long(2), 0, 0},
  };
  HANDLE_REC_struct *r = ServerDim("REGION", 3), *m = ServerDim("MONTH", 2);
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(n);
    // Names must differ because all cases go into one DF, where a name in use is refused.
    const std::string name = "V" + std::to_string(n++);
    const uint32_t v = Create(name.c_str(), c.type, List({r, m}), c.mn, c.mx);
    ASSERT_NE(v, 0u) << testing::PrintToString(Errors());
    EXPECT_EQ(DM_VarGetDBDataType(v), c.storage);
    HANDLE_REC_struct *rec = EDM_IsVar(v);
    EXPECT_EQ(static_cast<VARINFO *>(Heap_GetAddress(rec->data))->width, c.width);
    EXPECT_EQ(DM_VarGetDBObjClass(v), c.type == 5 ? 3 : 1);
    // A relation keeps no limits: the 1 passed as its minimum is dropped and reads back as NA.
    if (c.type == 5) {
      EXPECT_TRUE(IsNAValue(DM_VarGetMin(v)));
    }
  }
}

// Every refusal here is made before anything is sent: one error, an empty transcript and no record
// left over. The rows follow the order of the checks, so moving a check can change which error a
// call with several faults reports.
TEST_F(VarDefine, RefusalsInOrder) {
  HANDLE_REC_struct *r = ServerDim("REGION", 3), *m = ServerDim("MONTH", 2);
  const uint32_t otherDf = DM_DFAttach(db, "OTHER", 0, 0, 0);
  ASSERT_NE(otherDf, 0u);
  // This variable serves several rows: as a handle that isn't a dimension, as a valid variable
  // list, and as the holder of the slot-1 name "Bekannt".
  const uint32_t known = Create("KNOWN", 2048, r, NA(), NA(), nullptr, "Bekannt");
  ASSERT_NE(known, 0u);
  HANDLE_REC_struct *x = nullptr;
  {
    // Dimension X is put straight into the object store with OTHER as its owner, so it is a valid
    // dimension whose only fault is that it belongs to another DF.
    DIMINFO info{};
    info.owner = KDM_IsDF(otherDf);
    info.elementType = DM_ELTYPE_TEXT;
    info.auth = info.authMask = 0xFFFF;
    x = DMDimObj::Create(heap, &info, BDM_NameCopy("X", heap, 0), BDM_NameCopy("X", heap, 1), DM_DIMF_SERVER, 0);
    ASSERT_NE(x, nullptr);
  }
  HANDLE_REC_struct *fvar = EDM_IsVar(known);
  struct Case {
    const char *what;
    std::function<uint32_t()> call;
    Err error;
  };
  // Builds a call without making it, so the loop can clear the errors and the transcript and count
  // the records first. A dfArg of 0 means the fixture's DF.
  auto C = [&](const char *name, int16_t type, uint32_t dims, DM_DATA mn, DM_DATA mx, const char *formula = nullptr,
               uint32_t vars = 0, const char *name2 = nullptr, uint32_t dfArg = 0) {
    return [=, this]() {
      return DM_VarCreate(dfArg ? dfArg : dfh, name, name2, type, dims, formula, vars, 0, 0, mn, mx, 0);
    };
  };
  const uint32_t two = List({r, m})->handle;
  // Relations have their own dimension checks: a single dimension is refused at 3007 whether it
  // comes as a handle or as a list of one, and a repeated or foreign one at 3008. For other types
  // a repeat gives 3010 and a foreign dimension 3011. Limits must be of the variable's own kind,
  // so a long for a decimal or 1.5 for an integer is refused, and the minimum is checked before
  // the maximum.
  const Case cases[] = {
      {"not a DF", C("A", 2048, 0, NA(), NA(), nullptr, 0, nullptr, db), {3000, 0, 17, 8, 0x300, 193}},
      {"no name", C(nullptr, 2048, 0, NA(), NA()), {3002, 0, 27, 8, 0x300, 193}},
      {"dims not dims", C("A", 2048, known, NA(), NA()), {3003, 0, 25, 8, 0x300, 193}},
      {"varlist without formula", C("A", 2048, 0, NA(), NA(), nullptr, known), {3004, 0, 27, 8, 0x300, 193}},
      {"varlist entry not var", C("A", 2048, 0, NA(), NA(), "1", two), {3041, 0, 25, 8, 0x300, 193}},
      {"relation with varlist", C("A", 5, two, NA(), NA(), "1", known), {3005, 0, 25, 8, 0x300, 193}},
      {"relation with formula", C("A", 5, two, NA(), NA(), "1"), {3006, 0, 72, 8, 0x300, 193}},
      {"relation one dim", C("A", 5, r->handle, NA(), NA()), {3007, 2, 5, 8, 0x300, 193}},
      {"relation list of one", C("A", 5, List({r})->handle, NA(), NA()), {3007, 2, 5, 8, 0x300, 193}},
      {"relation repeated", C("A", 5, List({r, r, m})->handle, NA(), NA()), {3008, 2, 7, 8, 0x300, 193}},
      {"relation other DF", C("A", 5, List({r, x})->handle, NA(), NA()), {3008, 2, 6, 8, 0x300, 193}},
      {"third repeats first", C("A", 2048, List({r, m, r})->handle, NA(), NA()), {3010, 0, 25, 8, 0x300, 193}},
      {"dim of other DF", C("A", 2048, x->handle, NA(), NA()), {3011, 2, 6, 8, 0x300, 193}},
      {"list dim of other DF", C("A", 2048, List({r, x})->handle, NA(), NA()), {3011, 2, 6, 8, 0x300, 193}},
      {"decimal min a long", C("A", 3072, 0, Long(1), NA()), {3013, 2, 11, 8, 0x300, 193}},
      {"negative text min", C("A", 3, 0, Long(-1), NA()), {3013, 2, 11, 8, 0x300, 193}},
      {"decimal min above max", C("A", 3072, 0, 2.0, 1.0), {3014, 2, 12, 8, 0x300, 193}},
      {"text max 499", C("A", 3, 0, NA(), Long(499)), {3014, 2, 12, 8, 0x300, 193}},
      {"integer max a number", C("A", 2048, 0, NA(), 1.5), {3014, 2, 12, 8, 0x300, 193}},
      {"bad type", C("A", 7, 0, NA(), NA()), {3015, 0, 59, 8, 0x300, 193}},
      {"bad name", C("1A", 2048, 0, NA(), NA()), {3016, 0, 29, 8, 0x300, 193}},
      {"bad name2", C("A", 2048, 0, NA(), NA(), nullptr, 0, "a b"), {3017, 0, 30, 8, 0x300, 193}},
      {"name in use", C("REGION", 2048, 0, NA(), NA()), {3018, 0, 31, 8, 0x300, 193}},
      {"name2 in use", C("A", 2048, 0, NA(), NA(), nullptr, 0, "Bekannt"), {3019, 0, 32, 8, 0x300, 193}},
  };
  (void)fvar;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    kdm::ClearTranscript();
    // The lists in the table were made while it was built, so they are already in this count and
    // only records left by the call itself can change it.
    const int32_t before = BDMTest_LiveRecords(task);
    EXPECT_EQ(c.call(), 0u);
    EXPECT_EQ(Errors(), std::vector<Err>{c.error});
    EXPECT_EQ(Sent(), 0u);
    EXPECT_EQ(BDMTest_LiveRecords(task), before);
  }
}

// Two late failures, one by the server's refusal and one by a lost transmission, must both undo
// the object that was made before sending.
TEST_F(VarDefine, RefusedOrUnsentDefinitionLeavesNothing) {
  HANDLE_REC_struct *r = ServerDim("REGION", 3);
  // The server already has a variable of that name (made by another task).
  ASSERT_FALSE(Run({"USE SALES", "DEFINE TAKEN VARIABLE INTEGER", "END TAKEN"}).refused);
  ASSERT_NE(Create("FIRST", 3072, r), 0u);  // the DF's users list stays once made
  Clear();
  const int32_t before = BDMTest_LiveRecords(task);
  EXPECT_EQ(Create("TAKEN", 2048, r), 0u);
  ASSERT_FALSE(Errors().empty());
  // The first error carries library 192, while the local refusals in RefusalsInOrder carry 193:
  // the name passed the local check, since the object store knows no TAKEN, and failed at the
  // server.
  EXPECT_EQ(Errors()[0].library, 192);
  EXPECT_EQ(DM_ObjLookup(task, 8, "TAKEN", 0, 0), 0u);
  EXPECT_EQ(BDMTest_LiveRecords(task), before);

  Clear();
  // Nothing reaches the server this time, and the failed transmission is the only error, at 3035.
  // The earlier count still serves, because the refused TAKEN left no record.
  kdm::FailNthTransmission(1);
  EXPECT_EQ(Create("LOST", 2048, r), 0u);
  EXPECT_EQ(Locations(), std::vector<uint16_t>{3035});
  EXPECT_EQ(DM_ObjLookup(task, 8, "LOST", 0, 0), 0u);
  EXPECT_EQ(BDMTest_LiveRecords(task), before);
}

// A failure while the script is being built must release the variable as fully as a refusal by the
// server does.
TEST_F(VarDefine, FailedScriptSteps) {
  HANDLE_REC_struct *r = ServerDim("REGION", 3);
  ASSERT_NE(Create("FIRST", 3072, r), 0u);  // the DF's users list stays once made
  const int32_t before = BDMTest_LiveRecords(task);
  // The fifth and sixth insertions share location 3034. With the maximum NA there is one BOUND
  // line, which makes six insertions in all.
  struct Case {
    int nth;
    uint16_t site;
  };
  // The n-th script line insertion of a definition with formula, slot-1 name and limits.
  for (const Case c : {Case{1, 3030}, Case{2, 3031}, Case{3, 3032}, Case{4, 3033}, Case{5, 3034}, Case{6, 3034}}) {
    SCOPED_TRACE(c.nth);
    Clear();
    BDMTest_FailNth("BDM_ScriptInsertStr", c.nth);
    EXPECT_EQ(DM_VarCreate(dfh, "FV", "Zwei", 2048, r->handle, "REGION", 0, 0, 0, Long(1), NA(), 0), 0u);
    // Disarmed before the ASSERT below, which leaves the test at once on failure and would carry
    // the fault into later tests.
    BDMTest_ClearFaults();
    ASSERT_FALSE(Errors().empty());
    // The last error is compared, so others may come before it.
    EXPECT_EQ(Errors().back().location, c.site);
    EXPECT_EQ(BDMTest_LiveRecords(task), before);
  }
}

// The final argument 1 asks for the notification; the calls in RefusalsInOrder pass 0 there.
// Exactly one message is expected, carrying the handle of the new variable.
TEST_F(VarDefine, NotifiesCreation) {
  const uint32_t v = DM_VarCreate(dfh, "N", nullptr, 3072, 0, nullptr, 0, 0, 0, NA(), NA(), 1);
  ASSERT_NE(v, 0u);
  ASSERT_EQ(BDMTest_MessageCount(), 1);
  BDM_MSG_ENTRY msg{};
  ASSERT_EQ(BDMTest_GetMessage(0, &msg), 0);
  EXPECT_EQ(msg.message, DM_TASKMSG_VARCREATED);
  EXPECT_EQ(msg.handle, v);
  // Without a slot-1 name both slots hold the slot-0 name.
  EXPECT_EQ(Name(v, 0), "N");
  EXPECT_EQ(Name(v, 1), "N");
}

}  // namespace
