// The variable class: dimension and variable lists, the placeholder rule, the extra value,
// the formula, sources, loss of a source, renaming (permissions, expressions) and every
// constructor failure site; and the variable accessors.
#include "edm_fixture.h"

namespace {
using namespace edmtest;

class EdmVarClass : public EdmTest {};

TEST_F(EdmVarClass, OverOneDimensionAndOverAList) {
  HANDLE_REC_struct *d1 = DirDim("D1"), *d2 = DirDim("D2");
  HANDLE_REC_struct *v = Var("SALES", d1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->header, DM_CLASS_VAR | 0x1000u);
  EXPECT_EQ(DM_IsVar(v->handle), 1);
  EXPECT_EQ(EDM_IsVar(v->handle), v);
  EXPECT_EQ(DM_IsExpr(v->handle), 0);
  // A single dimension is wrapped in a list of one entry, so code that reads the dimension list
  // need not treat that case apart.
  HANDLE_REC_struct *dl = EDM_VarGetDimList(v);
  ASSERT_NE(dl, nullptr);
  EXPECT_EQ(BDM_HandleListGetCount(dl), 1);
  EXPECT_EQ(BDM_HandleListGetNth(dl, 0), d1);

  HANDLE_REC_struct *given = BDM_HandleListCreate(DM_CLASS_DIM, 0, 0, heap, 0, 0);
  BDM_HandleListInsert(given, -1, d1, 0);
  BDM_HandleListInsert(given, -1, d2, 0);
  HANDLE_REC_struct *w = Var("COSTS", given);
  ASSERT_NE(w, nullptr);
  // The variable keeps a copy of the caller's list. The caller still owns the given one and
  // destroys it at the end of the test.
  EXPECT_NE(EDM_VarGetDimList(w), given);
  EXPECT_EQ(BDM_HandleListGetCount(EDM_VarGetDimList(w)), 2);
  // Sources are counted by class: 7 counts the two dimensions, 8 the variables, of which there are
  // none.
  EXPECT_EQ(DMVarObj::ObjGetSrcCnt(w->handle, 7), 2);
  EXPECT_EQ(DMVarObj::ObjGetSrcCnt(w->handle, 8), 0);
  EXPECT_EQ(EDM_VarGetDataType(w), 3072);
  EXPECT_EQ(EDM_VarGetDBObjClass(w), 1);
  EXPECT_EQ(EDM_VarGetAuth(w), 0xFFFF);
  // No DF was given, and the database is reached through it, so both read as null.
  EXPECT_EQ(EDM_VarGetDF(w), nullptr);
  EXPECT_EQ(EDM_VarGetDB(w), nullptr);
  EXPECT_EQ(DM_DataToNan(EDM_VarGetMin(w)), DM_NA_CODE);
  BDM_ObjDestroy(given);
}

TEST_F(EdmVarClass, PlaceholderTakesTheFirstEmptyEntry) {
  HANDLE_REC_struct *a = Var("A"), *b = Var("B");
  HANDLE_REC_struct *given = BDM_HandleListCreate(DM_CLASS_VAR, 0, 0, heap, 0, 0);
  for (HANDLE_REC_struct *e : {a, (HANDLE_REC_struct *)nullptr, b, (HANDLE_REC_struct *)nullptr})
    BDM_HandleListInsert(given, -1, e, 0);
  // The last argument turns the placeholder rule on. From {A, null, B, null} the new variable puts
  // itself in the first null entry and drops the second, which leaves {A, F, B}.
  HANDLE_REC_struct *v = Var("F", nullptr, given, 1);
  ASSERT_NE(v, nullptr);
  HANDLE_REC_struct *vl = EDM_VarGetVarList(v);
  ASSERT_EQ(BDM_HandleListGetCount(vl), 3);
  EXPECT_EQ(BDM_HandleListGetNth(vl, 0), a);
  EXPECT_EQ(BDM_HandleListGetNth(vl, 1), v);
  EXPECT_EQ(BDM_HandleListGetNth(vl, 2), b);
  // The count of 3 includes the variable itself, which is now one of its own sources.
  EXPECT_EQ(DMVarObj::ObjGetSrcCnt(v->handle, 8), 3);
  // Losing a variable of its list removes that entry and keeps the variable.
  EXPECT_EQ(BDM_ObjDestroy(a), 0);
  EXPECT_EQ(EDM_IsVar(v->handle), v);
  EXPECT_EQ(BDM_HandleListGetCount(vl), 2);
  // The list still names the variable itself, and destroying it must cope with that entry.
  EXPECT_EQ(BDM_ObjDestroy(v), 0);
  BDM_ObjDestroy(given);
}

TEST_F(EdmVarClass, LosingItsDimensionDestroysTheVariable) {
  HANDLE_REC_struct *d = DirDim("D");
  HANDLE_REC_struct *v = Var("V", d);
  // The handle is taken beforehand, because the record is gone once the dimension is destroyed. A
  // lost dimension takes the variable with it, unlike a lost entry of the variable list.
  const uint32_t vh = v->handle;
  EXPECT_EQ(BDM_ObjDestroy(d), 0);
  EXPECT_EQ(EDM_IsVar(vh), nullptr);
}

TEST_F(EdmVarClass, ExtraValueText) {
  HANDLE_REC_struct *empty = BDM_ScriptCreate("", 0, heap, 0, 0, 0);
  // Gives the script one line that is empty. Such a text counts as no extra value, and the
  // variable stores NA.
  BDM_ScriptInsertStr(empty, -1, "", 0);
  HANDLE_REC_struct *full = BDM_ScriptCreate("first line\nsecond", 0, heap, 0, 0, 0);
  DM_DATA e1{}, e2{};
  DM_PDataFromHandle(empty->handle, &e1);
  DM_PDataFromHandle(full->handle, &e2);
  HANDLE_REC_struct *v1 = Var("E1", nullptr, nullptr, 0, 0, nullptr, e1);
  HANDLE_REC_struct *v2 = Var("E2", nullptr, nullptr, 0, 0, nullptr, e2);
  ASSERT_NE(v1, nullptr);
  ASSERT_NE(v2, nullptr);
  const VARINFO *i1 = static_cast<VARINFO *>(Heap_GetAddress(v1->data));
  const VARINFO *i2 = static_cast<VARINFO *>(Heap_GetAddress(v2->data));
  EXPECT_EQ(DM_DataToNan(i1->extra), DM_NA_CODE);
  // Of a text of several lines the variable stores the first, as a line object of its own. The
  // handle is read now because the variable's data can't be used after it is destroyed.
  const uint32_t copy = DM_PDataToHandle(&i2->extra);
  ASSERT_NE(copy, 0u);
  EXPECT_NE(copy, full->handle);
  char buf[32];
  ASSERT_EQ(DM_TextLineExtractStr(copy, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "first line");
  EXPECT_EQ(BDM_ObjDestroy(v2), 0);
  EXPECT_EQ(BDM_IsObj(copy), nullptr);   // the private copy went with the variable
  EXPECT_NE(BDM_IsObj(full->handle), nullptr);
}

// The extra value here names a dimension and not a text. It is not the variable's property, so
// destroying the variable must leave the dimension alone.
TEST_F(EdmVarClass, ExtraValueNamingAnotherObjectIsNotDestroyed) {
  HANDLE_REC_struct *d = DirDim("KEEP");
  DM_DATA e{};
  DM_PDataFromHandle(d->handle, &e);
  HANDLE_REC_struct *v = Var("X", nullptr, nullptr, 0, 0, nullptr, e);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(BDM_ObjDestroy(v), 0);
  EXPECT_EQ(EDM_IsDim(d->handle), d);
}

TEST_F(EdmVarClass, FormulaAndExpression) {
  HANDLE_REC_struct *f = Var("FV", nullptr, nullptr, 0, 0, "A + B");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->classFlags & DM_VARF_FORMULA);
  char buf[32];
  ASSERT_EQ(BDM_TextExtractStr(EDM_VarGetFormula(f), 0, -1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "A + B");
  // The class value 0x41 is what makes this an expression. The variable above also has a formula
  // and the formula flag, yet it does not count as an expression.
  HANDLE_REC_struct *x = Var("XP", nullptr, nullptr, 0, 0x41, "A * 2");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(DM_IsExpr(x->handle), 1);
  EXPECT_EQ(EDM_IsExpr(x->handle), x);
  EXPECT_EQ(EDM_IsExpr(f->handle), nullptr);
  // Renaming an expression sends nothing and checks no permission.
  Clear();
  // This variable has no database either. For an ordinary variable the same call fails, as the
  // next test shows, so success here proves that nothing had to be sent.
  EXPECT_EQ(BDM_ObjSetName(x, 1, BDM_NameCopy("XP2", heap, 1), 1), 0);
  EXPECT_EQ(Name(x->handle, 1), "XP2");
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(BDMTest_MessageCount(), 0);
}

TEST_F(EdmVarClass, RenameChecksPermissionThenNeedsTheServer) {
  // All rights except the two for renaming; each name slot has a right of its own.
  HANDLE_REC_struct *v = Var("PERM", nullptr, nullptr, 0, 0, nullptr, DM_DataFromNan(DM_NA_CODE),
                             0xFFFF & ~(DM_VARAUTH_RENAME0 | DM_VARAUTH_RENAME1));
  ASSERT_NE(v, nullptr);
  struct Row { DM_SLTYPE slot; uint16_t loc; };
  // The two slots are refused at different places, 16655 for slot 0 and 16651 for slot 1, and in
  // both cases the old name must remain.
  for (Row r : {Row{0, 16655}, Row{1, 16651}}) {
    Clear();
    EXPECT_EQ(BDM_ObjSetName(v, r.slot, BDM_NameCopy("OTHER", heap, r.slot), 1), 1);
    EXPECT_EQ(Errors(), (std::vector<Err>{{r.loc, 2, 2, -1, 0x100, 193}}));
    EXPECT_EQ(Name(v->handle, r.slot), "PERM");
  }
  // With permission, but without a database to send to: 16659, and the name stays.
  HANDLE_REC_struct *w = Var("NODB");
  Clear();
  EXPECT_EQ(BDM_ObjSetName(w, 0, BDM_NameCopy("NEWNAME", heap, 0), 1), 1);
  // Without the server data manager even the command template is missing (16657).
  const uint16_t site = BDM_GetKDMInstance() ? 16659 : 16657;
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].location, site);
  EXPECT_EQ(Name(w->handle, 0), "NODB");
}

TEST_F(EdmVarClass, NamingTellsTheUsersOfVariables) {
  HANDLE_REC_struct *vars = EDM_IsDim(DM_TaskGetVarDim(task));
  // The probe becomes a user of the dimension that holds the task's variables, so it receives the
  // notice sent when a variable is created.
  ASSERT_EQ(BDM_ObjAddUser(vars, Probe()), 0);
  Clear();
  HANDLE_REC_struct *v = Var("NEWVAR");
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].object, vars->handle);
  EXPECT_EQ(Notices()[0].a, -1);
  // The notice carries the class index of the new variable, which is its place in that dimension.
  EXPECT_EQ(Notices()[0].b, DM_ObjGetClassIndex(v->handle, 0));
  EXPECT_EQ(EDM_DimGetCount(vars), 1);
}

TEST_F(EdmVarClass, ConstructorFailureSites) {
  // A row makes the n-th call of fn fail while a variable of the given shape is created, and names
  // the error that must come first.
  struct Row { const char *fn; int n; int shape; uint16_t loc; int16_t kind; uint16_t msg; };
  // shape: 0 plain, 1 over a dimension, 2 over a list, 3 var list copy, 4 placeholder list,
  // 5 single variable, 6 text extra, 7 formula
  const Row rows[] = {
      {"BDM_HandleListInsert", 1, 0, 16600, 0, 41}, {"BDM_ObjSetName", 1, 0, 16601, 0, 118},
      {"BDM_ObjSetName", 2, 0, 16602, 0, 118},      {"edm-alloc", 1, 0, 16603, -1, 2},
      {"BDM_HandleListCreate", 1, 1, 16604, 0, 33}, {"BDM_HandleListInsert", 2, 1, 16605, 0, 41},
      {"BDM_ObjCopy", 1, 2, 16606, 0, 4},           {"BDM_ObjCopy", 1, 3, 16608, 0, 4},
      {"BDM_HandleListCreate", 1, 5, 16609, 0, 33}, {"BDM_HandleListInsert", 2, 5, 16610, 0, 41},
      {"BDM_HandleListInsert", 2, 4, 16611, 0, 41}, {"BDM_ObjCopy", 1, 6, 16612, 0, 4},
      {"BDM_ScriptCreate", 1, 7, 16613, 0, 122},
  };
  HANDLE_REC_struct *d = DirDim("DD");
  HANDLE_REC_struct *other = Var("OTHER");
  HANDLE_REC_struct *dims = BDM_HandleListCreate(DM_CLASS_DIM, 0, 0, heap, 0, 0);
  BDM_HandleListInsert(dims, -1, d, 0);
  HANDLE_REC_struct *vars = BDM_HandleListCreate(DM_CLASS_VAR, 0, 0, heap, 0, 0);
  BDM_HandleListInsert(vars, -1, other, 0);
  // The null entry gives the placeholder shape an empty place to take; the shape that copies the
  // list as it stands uses the same list.
  BDM_HandleListInsert(vars, -1, nullptr, 0);
  HANDLE_REC_struct *text = BDM_ScriptCreate("line", 0, heap, 0, 0, 0);
  DM_DATA extra{};
  DM_PDataFromHandle(text->handle, &extra);
  for (const Row &r : rows) {
    // Taken again for each row, after the shared objects exist, so that a difference later can
    // only come from the failed creation.
    const int32_t live = BDMTest_LiveRecords(task);
    Clear();
    HMHandle n0 = BDM_NameCopy("FAILS", heap, 0), n1 = BDM_NameCopy("FAILS", heap, 1);
    VARINFO info{};
    info.minimum = info.maximum = info.extra = DM_DataFromNan(DM_NA_CODE);
    info.auth = info.authMask = 0xFFFF;
    const char *formula = nullptr;
    int16_t placeholder = 0;
    switch (r.shape) {
      case 1: info.dimList = d; break;
      case 2: info.dimList = dims; break;
      case 3: info.varList = vars; break;
      case 4: info.varList = vars; placeholder = 1; break;
      case 5: info.varList = other; break;
      case 6: info.extra = extra; break;
      case 7: formula = "A+B"; break;
    }
    // "edm-alloc" is not a function name but stands for the allocation counter, which has its own
    // switch.
    if (std::string(r.fn) == "edm-alloc") EDM_TestFailAlloc(r.n);
    else BDMTest_FailNth(r.fn, r.n);
    EXPECT_EQ(DMVarObj::Create(task, &info, n0, n1, formula, 0, placeholder, 0), nullptr) << r.loc;
    // Both kinds of faults are switched off before the checks, because the lookups and the
    // validation below must run undisturbed.
    BDMTest_ClearFaults();
    EDM_TestFailAlloc(0);
    ASSERT_FALSE(Errors().empty()) << r.loc;
    EXPECT_EQ(Errors()[0], (Err{r.loc, r.kind, r.msg, -1, 0x100, 193}));
    // A failed creation has to undo the steps before it: no record left over, neither name to be
    // found, and the structures still consistent.
    EXPECT_EQ(BDMTest_LiveRecords(task), live) << r.loc;
    EXPECT_EQ(DM_ObjLookup(task, DM_CLASS_VAR, "FAILS", 0, 0), 0u) << r.loc;
    EXPECT_EQ(DM_ObjLookup(task, DM_CLASS_VAR, "FAILS", 1, 0), 0u) << r.loc;
    EXPECT_EQ(BDMTest_Validate(), nullptr) << r.loc;
  }
}

TEST_F(EdmVarClass, CopyIntoItsOwnTaskIsRefused) {
  HANDLE_REC_struct *v = Var("SELF");
  Clear();
  // The target heap belongs to the variable's own task, so the copy is refused and null is
  // returned.
  EXPECT_EQ(BDM_ObjCopy(v, heap, 1, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(Errors(), (std::vector<Err>{{16615, 0, 55, 8, 0x300, 193}}));
}

}  // namespace

namespace {
using namespace edmtest;

// Shared by the callback and the test, since a plain function pointer can't carry state. It
// outlives a walk, so the test clears it before each one.
std::vector<uint32_t> &Asked() {
  static std::vector<uint32_t> v;
  return v;
}
uint32_t AskViews(uint32_t h, uint32_t list, uint16_t, int32_t) {
  Asked().push_back(h);
  // Handing the list back unchanged lets the test pass the number 5 for it: the walk just passes
  // it along and returns it.
  return list;
}

class EdmVarOps : public EdmTest {
 protected:
  // Removes the class operations that tests install here. Without this they would still be in
  // place for tests that run later, even when a test stops early at a failed ASSERT.
  void TearDown() override {
    BDMTest_ClearClass(DM_CLASS_TEST2);
    BDMTest_ClearClass(DM_CLASS_PAIREDLIST);
    EdmTest::TearDown();
  }
};

TEST_F(EdmVarOps, ViewWalkAsksTheVariableListThenTheDimensions) {
  // Objects of a test class stand in for the variable's sources and record who was asked.
  DM_CLASSOPS ops{};
  ops.ObjGetViewList = AskViews;
  BDM_ClassInit(DM_CLASS_TEST2, &ops);
  HANDLE_REC_struct *d = DirDim("VD");
  HANDLE_REC_struct *a = Var("VA");
  HANDLE_REC_struct *v = Var("VV", d, a);
  // The headers are changed after VV is built, because creating it needs a real variable and a
  // real dimension as its sources.
  a->header = DM_CLASS_TEST2;
  d->header = DM_CLASS_TEST2;
  Asked().clear();
  EXPECT_EQ(DMVarObj::ObjGetViewList(v->handle, 5, 0, 0), 5u);
  EXPECT_EQ(Asked(), (std::vector<uint32_t>{a->handle, d->handle}));
  // The flag marks the object as already visited. The second walk stops at once and asks nobody,
  // which keeps sources that lead back to the variable from being walked forever.
  EXPECT_TRUE(v->header & DM_OBJF_WALKED);
  Asked().clear();
  EXPECT_EQ(DMVarObj::ObjGetViewList(v->handle, 5, 0, 0), 5u);
  EXPECT_TRUE(Asked().empty());
  // The original classes are put back so that the two objects are destroyed as what they are.
  a->header = DM_CLASS_VAR | DM_OBJF_VARIABLE;
  d->header = DM_CLASS_DIM | DM_OBJF_PRIVATE | DM_OBJF_DIRDIM;
}

TEST_F(EdmVarOps, SourceListsAndTheirFailureSites) {
  HANDLE_REC_struct *d = DirDim("SD");
  HANDLE_REC_struct *a = Var("SA");
  HANDLE_REC_struct *v = Var("SV", d, a);
  const uint32_t all = DMVarObj::ObjGetSrcList(v->handle, 1, heap);
  ASSERT_NE(all, 0u);
  EXPECT_EQ(DM_HandleListGetCount(all), 2);  // no DF: the dimension and the variable
  EXPECT_EQ(DM_HandleListGetNth(all, 0), d->handle);
  EXPECT_EQ(DM_HandleListGetNth(all, 1), a->handle);
  DM_ObjDestroy(all);
  struct Row { const char *fn; int n; uint16_t filter; uint16_t loc; };
  // The filters 7 and 8 select dimensions and variables, so the first insert fails in a different
  // branch for each. The list started before the failure must not remain, which the record count
  // checks.
  for (Row r : {Row{"BDM_HandleListCreate", 1, 0, 16630}, Row{"BDM_HandleListInsert", 1, 7, 16632},
                Row{"BDM_HandleListInsert", 1, 8, 16633}}) {
    const int32_t live = BDMTest_LiveRecords(task);
    Clear();
    BDMTest_FailNth(r.fn, r.n);
    EXPECT_EQ(DMVarObj::ObjGetSrcList(v->handle, r.filter, heap), 0u);
    BDMTest_ClearFaults();
    EXPECT_EQ(Locations(), std::vector<uint16_t>{r.loc});
    EXPECT_EQ(BDMTest_LiveRecords(task), live);
  }
  EXPECT_GT(BDM_ObjGetSize(v, 1), BDM_ObjGetSize(v, 0));
}

TEST_F(EdmVarOps, DimensionUpdatesReachPairedListUsers) {
  DM_CLASSOPS pl{};
  pl.ObjDimUpdate = ProbeDimUpdate;
  BDM_ClassInit(DM_CLASS_PAIREDLIST, &pl);
  HANDLE_REC_struct *v = Var("UV");
  HANDLE_REC_struct *pair = Probe();
  // The probe is made to pass for a paired list, so the variable's update is forwarded to the
  // operation installed above and recorded there. The header is reset at the end of the test.
  pair->header = DM_CLASS_PAIREDLIST;
  ASSERT_EQ(BDM_ObjAddUser(v, pair), 0);
  Clear();
  EXPECT_EQ(DMVarObj::ObjDimUpdate(v->handle, v->handle, -1, 2, 1), 0);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].b, 2);
  // The update makes a copy on its way. If that fails, the error is counted and the call returns 1
  // instead of reporting success.
  BDMTest_FailNth("BDM_ObjCopy", 1);
  EXPECT_EQ(DMVarObj::ObjDimUpdate(v->handle, v->handle, -1, 2, 1), 1);
  EXPECT_EQ(Locations(), std::vector<uint16_t>{16620});
  pair->header = kProbeClass;
}

// Uses no fixture, because the test needs a task without an error stack, where the number of
// errors reads -1. It therefore creates and destroys the task itself.
TEST(EdmVarNoStack, StatusesReadZeroWithoutAnErrorStack) {
  BDMTest_Reset();
  ASSERT_EQ(EH_GetNumErrors(), -1);
  const uint32_t t = DM_TaskCreate();
  ASSERT_NE(t, 0u);
  HANDLE_REC_struct *dims = EDM_IsDim(DM_TaskGetDimDim(t));
  // Builds a bare object in the task, whose number is the upper part of the task handle. Class and
  // heap are set by hand before it is added as a user of the dimension.
  DMObj *u = new (static_cast<uint16_t>(t >> DM_HANDLE_TASK_SHIFT), 0) DMObj();
  u->header = DM_CLASS_TEST1;
  u->heap = BDM_ObjDecodeHeap(t);
  ASSERT_EQ(BDM_ObjAddUser(dims, u), 0);
  BDMTest_ClearErrors();
  BDMTest_FailNth("BDM_ObjCopy", 1);
  EXPECT_EQ(EDM_DimUpdateUsers(dims, -1, 0, 0), 0);  // failed, reported, but nothing counted
  BDMTest_ClearFaults();
  EXPECT_EQ(BDMTest_ErrorCount(), 1);
  DM_TaskDestroy(t);
}

}  // namespace
