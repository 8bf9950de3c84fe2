// Renames that the server refuses, seen from two tasks on one server: the local name stays,
// no task message goes out, and the status is a failure even when the error stack cannot
// keep the report. Also names the store accepts and the server must take (quoted).
#include <kveh_test.h>
#include <kvkdm.h>
#include <kvkdm_session.h>

#include <atomic>
#include <string>

#include "edm_fixture.h"

namespace {
using namespace edmtest;

class EdmRefusal : public EdmTest {
 protected:
  void SetUp() override {
    EdmTest::SetUp();
    static std::atomic<int> serial{0};
    server = "EDMREF" + std::to_string(serial++);
    dfA = KDM_IsDF(DM_DFAttach(KDM_DBCreate(task, server.c_str()), "SALES", 0, 0, 0));
    ASSERT_NE(dfA, nullptr);
    taskB = DM_TaskCreate();
    ASSERT_NE(taskB, 0u);
    heapB = BDM_ObjDecodeHeap(taskB);
    dfB = KDM_IsDF(DM_DFAttach(KDM_DBCreate(taskB, server.c_str()), "SALES", 0, 0, 0));
    ASSERT_NE(dfB, nullptr);
    Clear();
  }
  void TearDown() override {
    kveh_test_FailAllocation(0);
    DM_TaskDestroy(taskB);
    EdmTest::TearDown();
  }

  // A dimension of the DF in its task, defined at the server.
  static HANDLE_REC_struct *Dim(HANDLE_REC_struct *df, const char *name, const char *name1 = nullptr,
                                uint16_t auth = 0xFFFF) {
    const uint32_t h = BDM_ObjDecodeHeap(df->handle & DM_HANDLE_TASK_MASK);
    DIMINFO info{};
    info.owner = df;
    info.elementType = DM_ELTYPE_TEXT;
    info.auth = auth;
    info.authMask = 0xFFFF;
    DMDimObj *d = DMDimObj::Create(h, &info, BDM_NameCopy(name, h, 0), BDM_NameCopy(name1 ? name1 : name, h, 1),
                                   DM_DIMF_SERVER, 0);
    if (d == nullptr) return nullptr;
    if (EDM_DimDefineAtServer(d, df, DM_ELTYPE_TEXT, nullptr) != 0) {
      BDM_ObjDestroy(d);
      return nullptr;
    }
    return d;
  }

  // A variable of the DF over `dim`, defined at the server by a raw script.
  static HANDLE_REC_struct *Var(HANDLE_REC_struct *df, HANDLE_REC_struct *dim, const char *name, const char *name1) {
    const uint32_t tk = df->handle & DM_HANDLE_TASK_MASK;
    const uint32_t h = BDM_ObjDecodeHeap(tk);
    const std::string def = std::string("USE SALES\nDEFINE ") + name + " VARIABLE DECIMAL <" + Name(dim->handle, 0) +
                            ">\nALIAS " + name1 + "\nEND " + name;
    HANDLE_REC_struct *script = BDM_ScriptCreate(def.c_str(), 0, h, 0, 0, 0);
    HANDLE_REC_struct *x = KDM_XmitCreate(KDM_DFGetDB(df), script, 0, 0, h, 0, 0);
    if (x == nullptr || KDM_XmitExecute(x) != 0) return nullptr;
    BDM_ObjDestroy(x);
    VARINFO info{};
    info.minimum = info.maximum = info.extra = DM_DataFromNan(DM_NA_CODE);
    info.dimList = dim;
    info.df = df;
    info.auth = info.authMask = 0xFFFF;
    info.dbObjClass = 1;
    info.dataType = 3072;
    return DMVarObj::Create(tk, &info, BDM_NameCopy(name, h, 0), BDM_NameCopy(name1, h, 1), nullptr, 0, 0, 0);
  }

  // What the server says to a script sent from task A: 0 taken, else refused.
  int Run(const std::string &lines) {
    HANDLE_REC_struct *x = KDM_XmitCreate(KDM_DFGetDB(dfA), BDM_ScriptCreate(lines.c_str(), 0, heap, 0, 0, 0), 0, 0,
                                          heap, 0, 0);
    if (x == nullptr) return -1;
    const int r = KDM_XmitExecute(x);
    BDM_ObjDestroy(x);
    return r;
  }

  std::string server;
  HANDLE_REC_struct *dfA = nullptr, *dfB = nullptr;
  uint32_t taskB = 0, heapB = 0;
};

// Task A holds REGION (alias Gebiet); task B's AREA may take neither name at the server, so
// it keeps its own names here too, and nobody hears of a rename. The same for variables.
TEST_F(EdmRefusal, ARenameTheServerRefusesChangesNothingHere) {
  HANDLE_REC_struct *regionA = Dim(dfA, "REGION", "Gebiet");
  HANDLE_REC_struct *area = Dim(dfB, "AREA");
  ASSERT_NE(regionA, nullptr);
  ASSERT_NE(area, nullptr);
  HANDLE_REC_struct *unitsA = Var(dfA, regionA, "UNITS", "Units");
  HANDLE_REC_struct *pieces = Var(dfB, area, "PIECES", "Pieces");
  ASSERT_NE(unitsA, nullptr);
  ASSERT_NE(pieces, nullptr);
  struct Row { HANDLE_REC_struct *obj; DM_SLTYPE slot; const char *to; const char *kept; };
  const Row rows[] = {{area, 0, "REGION", "AREA"}, {area, 1, "Gebiet", "AREA"},
                      {pieces, 0, "UNITS", "PIECES"}, {pieces, 1, "Units", "Pieces"}};
  for (const Row &r : rows) {
    Clear();
    const int16_t s = BDM_ObjSetName(r.obj, r.slot, BDM_NameCopy(r.to, heapB, r.slot), 1);
    EXPECT_GE(s, 1) << r.kept << " slot " << r.slot;
    EXPECT_EQ(s, static_cast<int16_t>(Errors().size()));
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors()[0].library, 192);  // the server data manager reported the refusal
    EXPECT_EQ(Name(r.obj->handle, r.slot), r.kept);
    EXPECT_EQ(BDMTest_MessageCount(), 0);
    EXPECT_EQ(EDM_TestValidate(r.obj->handle), nullptr);
  }
  // The server still knows B's objects by their old names, and A's by theirs.
  EXPECT_EQ(BDM_ObjSetName(area, 0, BDM_NameCopy("ZONE", heapB, 0), 0), 0) << testing::PrintToString(Errors());
  EXPECT_EQ(BDM_ObjSetName(pieces, 0, BDM_NameCopy("ITEMS", heapB, 0), 0), 0) << testing::PrintToString(Errors());
  EXPECT_EQ(Run("USE SALES\nDESTROY UNITS\nDESTROY REGION"), 0);
}

// Names the store accepts are names at the server too: the reserved word goes in quoted.
TEST_F(EdmRefusal, ReservedWordIsANameLikeAnyOther) {
  HANDLE_REC_struct *d = Dim(dfA, "TIME");
  ASSERT_NE(d, nullptr);
  HANDLE_REC_struct *v = Var(dfA, d, "UNITS", "UNITS");
  ASSERT_NE(v, nullptr);
  struct Row { HANDLE_REC_struct *obj; DM_SLTYPE slot; const char *to; std::vector<std::string> script; };
  const Row rows[] = {
      {d, 0, "FORMULA", {"RENAME TIME 'FORMULA'"}},
      {d, 1, "formula", {"CHANGE 'FORMULA'", "ALIAS 'formula'"}},
      {d, 0, "TIME", {"RENAME 'FORMULA' TIME"}},
      {d, 1, "TIME", {"CHANGE TIME", "ALIAS TIME"}},
      {v, 0, "Formula", {"RENAME UNITS 'Formula'"}},
      {v, 1, "FORMULA", {"CHANGE 'Formula'", "ALIAS 'FORMULA'"}},
  };
  for (const Row &r : rows) {
    kdm::ClearTranscript();
    Clear();
    EXPECT_EQ(BDM_ObjSetName(r.obj, r.slot, BDM_NameCopy(r.to, heap, r.slot), 1), 0) << r.to
        << testing::PrintToString(Errors());
    ASSERT_FALSE(kdm::Transcript().empty());
    EXPECT_EQ(kdm::Transcript().back(), r.script);
    EXPECT_EQ(Name(r.obj->handle, r.slot), r.to);
    EXPECT_EQ(BDMTest_MessageCount(), 1);
  }
  // The server holds them under those names.
  EXPECT_EQ(Run("USE SALES\nDESTROY 'formula'\nDESTROY TIME"), 0);
}

// The error stack cannot keep the report (kveh out of memory): a failed call still reads
// as failed. A refusal the server data manager reported, and a check of the data manager.
TEST_F(EdmRefusal, AFailureCountsWhenTheStackCannotKeepIt) {
  HANDLE_REC_struct *regionA = Dim(dfA, "REGION");
  HANDLE_REC_struct *area = Dim(dfB, "AREA");
  HANDLE_REC_struct *fixed = Dim(dfB, "FIXED", nullptr, 0xFFFF & ~DM_DIMAUTH_RENAME0);
  ASSERT_NE(regionA, nullptr);
  ASSERT_NE(area, nullptr);
  ASSERT_NE(fixed, nullptr);
  struct Row { HANDLE_REC_struct *obj; const char *to; const char *kept; };
  for (const Row &r : {Row{area, "REGION", "AREA"}, Row{fixed, "MOVED", "FIXED"}}) {
    Clear();
    const int16_t before = EH_GetNumErrors();
    kveh_test_FailAllocation(1);
    const int16_t s = BDM_ObjSetName(r.obj, 0, BDM_NameCopy(r.to, heapB, 0), 1);
    kveh_test_FailAllocation(0);
    EXPECT_EQ(EH_GetNumErrors(), before) << r.kept;  // nothing was kept
    ASSERT_EQ(BDMTest_ErrorCount(), 1) << r.kept;
    BDM_ERROR_ENTRY e{};
    BDMTest_GetError(0, &e);
    EXPECT_EQ(e.pushResult, -1);
    EXPECT_EQ(s, 1) << r.kept;
    EXPECT_EQ(Name(r.obj->handle, 0), r.kept);
  }
}

}  // namespace
