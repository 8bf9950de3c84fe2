// kvedm's foundation through its exports: the string table, the task functions and their
// error table, the default operations of the object base class, the class records handed
// to the object store, and the notices that pass a change on to an object's users.
#include <win/module.h>

#include <set>

#include "edm_fixture.h"

namespace {
using namespace edmtest;

// A plain TEST without the fixture: reading the string table needs the loaded module but no task.
TEST(EdmStrings, EveryIdAndText) {
  win::HMODULE m = win::GetModuleHandleA("KVEDM.DLL");
  ASSERT_NE(m, nullptr);
  // The module the object store knows kvedm by is the one that holds the table.
  EXPECT_EQ(BDM_GetEDMInstance(), m);
  struct Row { unsigned id; const char *text; };
  // Every id and text of the table.
  const Row rows[] = {
      {0, "_DIMENSIONS_"}, {1, "_VARIABLES_"}, {3, "DM_DimCreate"}, {4, "DM_DimDeregister"},
      {5, "DM_DimDestroy"}, {6, "DM_DimElDelete"}, {7, "DM_DimElGetName"}, {8, "DM_DimElInsert"},
      {9, "DM_DimElLookup"}, {10, "DM_DimElSetName"}, {11, "DM_DimGetAuth"}, {12, "DM_DimGetBaseList"},
      {13, "DM_DimGetCount"}, {14, "DM_DimGetDF"}, {15, "DM_DimElDeleteAll"}, {16, "DM_DimGetElType"},
      {17, "DM_DimElGetNames"}, {20, "DM_DimGetVarList"}, {22, "DM_DimLookup"}, {23, "DM_DimRegister"},
      {25, "DM_DimSetAuth"}, {26, "DM_DimUpdateAdd"}, {28, "DM_IsDim"}, {29, "DM_IsVar"},
      {30, "DM_VarCreate"}, {31, "DM_VarDeregister"}, {32, "DM_VarDestroy"}, {33, "DM_VarGetAuth"},
      {34, "DM_VarGetDataType"}, {36, "DM_VarGetDimList"}, {38, "DM_VarGetMax"}, {39, "DM_VarGetMin"},
      {41, "DM_VarGetDF"}, {42, "DM_VarGetDBObjClass"}, {43, "DM_VarGetFormula"}, {45, "DM_VarGetValue"},
      {46, "DM_VarGetValues"}, {47, "DM_VarSetValues"}, {48, "DM_VarLookup"}, {49, "DM_VarRegister"},
      {50, "DM_VarSetAuth"}, {52, "DM_VarSetMax"}, {53, "DM_VarSetMin"}, {54, "DM_VarSetFormula"},
      {55, "DM_VarSetValue"}, {56, "DM_VarSetVarList"}, {57, "DM_IndexListCreate"},
      {58, "DM_IndexListChildCreate"}, {59, "DM_IndexListDelete"}, {60, "DM_IndexListDestroy"},
      {61, "DM_IndexListGetCount"}, {62, "DM_IndexListGetDim"}, {63, "DM_IndexListGetNth"},
      {64, "DM_IndexListInsert"}, {65, "DM_IndexListLookup"}, {66, "DM_IndexListReplace"},
      {67, "DM_IndexListSelectAll"}, {69, "DM_IsIndexList"}, {70, "DM_IsPairedList"},
      {71, "DM_PairedListCreate"}, {72, "DM_PairedList"}, {73, "DM_PairedListDestroy"},
      {74, "DM_PairedListGetCount"}, {75, "DM_PairedListGetHL"}, {76, "DM_PairedListGetIL"},
      {77, "DM_PairedListGetNthDim"}, {78, "DM_PairedListGetNthIndex"}, {79, "DM_PairedListGetDef"},
      {80, "DM_PairedListInsert"}, {81, "DM_PairedListLookup"}, {82, "DM_PairedListReplace"},
      {83, "DM_TaskGetDimDim"}, {84, "DM_TaskGetVarDim"}, {85, "DM_PairedListSetNthIndex"},
      {86, "DM_IndexListToScript"}, {87, "DM_IndexListExpand"}, {88, "DM_IndexListAnd"},
      {89, "DM_IndexListOr"}, {90, "DM_IndexListExtract"}, {91, "DM_IndexListExtractLocate"},
      {92, "DM_IndexListExtractReplace"}, {93, "DM_IndexListLookupSubset"}, {94, "DM_VarGetDB"},
      {95, "DM_IsExpr"}, {96, "DM_ExprCreate"}, {97, "DM_VarGetVarList"}, {98, "DM_IndexListCopy"},
      {99, "DM_TaskGetThreshold"}, {100, "DM_TaskSetThreshold"}, {101, "DM_IsAggSpec"},
      {102, "DM_AggSpecGetDim"}, {103, "DM_AggSpecGetLabel"}, {104, "DM_AggSpecGetNANCtrl"},
      {105, "DM_AggSpecGetType"}, {106, "DM_ObjEditAggSpec"}, {107, "DM_ObjGetAggSpec"},
      {108, "DM_ObjGetAggLabels"}, {109, "DM_VarGetAggType"}, {110, "DM_VarSetAggType"},
      {111, "DM_AggSpecGetLabels"}, {151, "EDM"}, {152, "EDMAS"}, {153, "EDMDIM"}, {154, "EDMGEN"},
      {155, "EDMIL"}, {156, "EDMIL1"}, {157, "EDMIL2"}, {158, "EDMPL"}, {159, "EDMTASK"}, {160, "EDMVAR"},
      {161, "EDMVAR1"}, {162, "OBJAS"}, {163, "OBJDIM"}, {164, "OBJIL"}, {165, "OBJPL"}, {166, "OBJVAR"},
      {191, "KVBDM.DLL"}, {192, "KVKDM.DLL"}, {193, "KVEDM.DLL"}, {194, "KVDDM.DLL"}, {195, "KVKDC.DLL"},
  };
  char buf[64];
  for (const Row &r : rows) {
    // LoadStringA returns the length of the text, and 0 for an id that isn't there, so a missing
    // id fails here before its text is compared.
    EXPECT_GT(win::LoadStringA(m, r.id, buf, sizeof buf), 0) << r.id;
    EXPECT_STREQ(buf, r.text) << r.id;
  }
  // Absent ids stay absent; ids 3-111 minus those, 151-166 and 191-195 are all present.
  const std::set<unsigned> absent = {2, 18, 19, 21, 24, 27, 35, 37, 40, 44, 51, 68};
  int present = 0;
  // Runs well past the highest id, 195, so that an extra entry up to 299 is noticed too.
  for (unsigned id = 0; id < 300; ++id) {
    const bool expected = id <= 1 || (id >= 3 && id <= 111 && !absent.count(id)) || (id >= 151 && id <= 166) ||
                          (id >= 191 && id <= 195);
    const bool has = win::LoadStringA(m, id, buf, sizeof buf) > 0;
    EXPECT_EQ(has, expected) << id;
    present += has;
  }
  // Ids 0 and 1 make 2. The range 3-111 has 109 ids, less the 11 absent ones inside it (id 2 lies
  // outside), which makes 98. Then come 16 for 151-166 and 5 for 191-195, 121 in all.
  EXPECT_EQ(present, 2 + 98 + 16 + 5);
  // Ties the list above to the table: an id added to one of them without the other changes one
  // side of this comparison.
  EXPECT_EQ(std::size(rows), static_cast<size_t>(present));
}

class EdmTask : public EdmTest {};

TEST_F(EdmTask, NewTaskHasThresholdsAndDirectoryDimensions) {
  // The starting state is the largest int32 for thresholds 0 and 1, and 0 for threshold 2. The
  // other threshold tests build on it.
  EXPECT_EQ(DM_TaskGetThreshold(task, 0), 0x7FFFFFFF);
  EXPECT_EQ(DM_TaskGetThreshold(task, 1), 0x7FFFFFFF);
  EXPECT_EQ(DM_TaskGetThreshold(task, 2), 0);
  const uint32_t dims = DM_TaskGetDimDim(task), vars = DM_TaskGetVarDim(task);
  ASSERT_NE(dims, 0u);
  ASSERT_NE(vars, 0u);
  for (auto [h, name] : {std::pair{dims, "_DIMENSIONS_"}, std::pair{vars, "_VARIABLES_"}}) {
    HANDLE_REC_struct *d = EDM_IsDim(h);
    ASSERT_NE(d, nullptr);
    // The whole header is compared, so besides the class exactly the two flag bits 13 and 15 may
    // be set.
    EXPECT_EQ(d->header, 0xA000u | DM_CLASS_DIM);
    EXPECT_EQ(EDM_DimGetElType(d), DM_ELTYPE_TEXT);
    EXPECT_EQ(Name(h, 0), name);
    EXPECT_EQ(DM_IsDim(h), 1);
  }
  // "_VARIABLES_" is itself a dimension: an element of "_DIMENSIONS_"; no variable yet.
  EXPECT_EQ(EDM_DimGetCount(EDM_IsDim(dims)), 2);
  EXPECT_EQ(EDM_DimGetCount(EDM_IsDim(vars)), 0);
  // The two dimensions have no list of their own: their data is the name directory of the class.
  // That is why naming or destroying a dimension changes "_DIMENSIONS_".
  EXPECT_EQ(EDM_DimGetDF(EDM_IsDim(dims)), BDM_ClassGetDir(taskNo, DM_CLASS_DIM, 0));
  EXPECT_EQ(EDM_DimGetDF(EDM_IsDim(vars)), BDM_ClassGetDir(taskNo, DM_CLASS_VAR, 0));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(EdmTask, ErrorTable) {
  struct Row {
    const char *what;
    // 64 bits hold both an unsigned 32-bit handle and INT32_MIN without a change of value, so one
    // comparison serves all rows.
    int64_t result, expected;
    Err error;
  };
  const uint32_t notTask = DM_TaskGetDimDim(task);  // a dimension, not a task
  Clear();
  // The calls run while the list is being built. A braced list is evaluated from first to last, so
  // the reports arrive in row order and errors[i] belongs to rows[i].
  const Row rows[] = {
      {"GetDimDim(0)", DM_TaskGetDimDim(0), 0, {8300, 0, 2, 8, 0x300, 193}},
      {"GetVarDim(dim)", DM_TaskGetVarDim(notTask), 0, {8400, 0, 2, 8, 0x300, 193}},
      {"GetThreshold(dim)", DM_TaskGetThreshold(notTask, 0), INT32_MIN, {9900, 0, 2, 8, 0x300, 193}},
      {"GetThreshold(k 3)", DM_TaskGetThreshold(task, 3), INT32_MIN, {9901, 2, 52, 8, 0x300, 193}},
      {"GetThreshold(k -1)", DM_TaskGetThreshold(task, -1), INT32_MIN, {9901, 2, 52, 8, 0x300, 193}},
      {"SetThreshold(0)", DM_TaskSetThreshold(0, 0, 1), INT32_MIN, {10000, 0, 2, 8, 0x300, 193}},
      {"SetThreshold(k 3)", DM_TaskSetThreshold(task, 3, 1), INT32_MIN, {10001, 2, 52, 8, 0x300, 193}},
      {"SetThreshold(v -1)", DM_TaskSetThreshold(task, 0, -1), INT32_MIN, {10002, 0, 46, 8, 0x300, 193}},
  };
  const std::vector<Err> errors = Errors();
  // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
  ASSERT_EQ(errors.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(rows[i].result, rows[i].expected) << rows[i].what;
    EXPECT_EQ(errors[i], rows[i].error) << rows[i].what;
  }
  // Nothing changed.
  EXPECT_EQ(DM_TaskGetThreshold(task, 0), 0x7FFFFFFF);
  EXPECT_EQ(DM_TaskGetThreshold(task, 2), 0);
}

TEST_F(EdmTask, ThresholdSequences) {
  const int32_t M = 0x7FFFFFFF;
  // k and v are the arguments, old is the value the call must return, and t0 to t2 are all three
  // thresholds afterwards.
  struct Step { int16_t k; int32_t v, old, t0, t1, t2; };
  // The states keep threshold 2 <= threshold 0 <= threshold 1, and a new value drags the others
  // along where needed. From (M, M, 500), setting 0 to 100 pulls 2 down to 100; setting 1 to 50
  // then pulls both others to 50. In the last sequence, raising 2 to M lifts 0 from 10 to M.
  const std::vector<std::vector<Step>> sequences = {
      {{2, 500, 0, M, M, 500}, {0, 100, M, 100, M, 100}, {1, 50, M, 50, 50, 50}},
      {{1, M, M, M, M, 0}},
      {{0, 10, M, 10, M, 0}, {2, M, 0, M, M, M}},
  };
  for (const auto &seq : sequences) {
    // Brings each sequence back to the starting state. Raising threshold 2 to the maximum lifts
    // the other two with it, and setting it to 0 afterwards lowers it alone.
    DM_TaskSetThreshold(task, 2, 0x7FFFFFFF);
    DM_TaskSetThreshold(task, 2, 0);
    for (const Step &s : seq) {
      EXPECT_EQ(DM_TaskSetThreshold(task, s.k, s.v), s.old);
      EXPECT_EQ(DM_TaskGetThreshold(task, 0), s.t0);
      EXPECT_EQ(DM_TaskGetThreshold(task, 1), s.t1);
      EXPECT_EQ(DM_TaskGetThreshold(task, 2), s.t2);
    }
  }
  EXPECT_TRUE(Errors().empty());
}

TEST(EdmStatus, WithoutErrorStackNothingCounts) {
  BDMTest_Reset();
  BDMTest_ClearErrors();
  // A count of -1 means that there is no error stack at all, as opposed to 0 for an empty one. The
  // test depends on this state, which is why it does without the fixture.
  ASSERT_EQ(EH_GetNumErrors(), -1);
  EXPECT_EQ(DM_TaskGetDimDim(0), 0u);
  // The report is still made (one call), even though nothing is stored.
  ASSERT_EQ(BDMTest_ErrorCount(), 1);
  BDM_ERROR_ENTRY e{};
  BDMTest_GetError(0, &e);
  EXPECT_EQ(e.location, 8300);
  // The push onto the missing stack answers -1, yet the reporting function was still called with
  // the usual location.
  EXPECT_EQ(e.pushResult, -1);
}

class EdmObjects : public EdmTest {};

TEST_F(EdmObjects, DefaultOperations) {
  HANDLE_REC_struct *p = Probe();
  // The default hands its second argument back unchanged, here 7, and ignores the view arguments.
  EXPECT_EQ(DMObj::ObjGetViewList(p->handle, 7, 3, 9), 7u);
  EXPECT_EQ(DMObj::CurFilled(task, 5), 0);
  EXPECT_EQ(DMObj::ObjChange(p->handle, p->handle, 0x3403, 1), 0);
  EXPECT_EQ(DMObj::ObjDimUpdate(p->handle, p->handle, -1, 3, 1), 0);
  EXPECT_EQ(DMObj::ObjDropSource(p, p, 1), 0);
  EXPECT_EQ(DMObj::ObjGetSrcCnt(p->handle, 0), 0);
  EXPECT_EQ(DMObj::ObjSetDirty(p, 1, 2, 3), 0);
  // Marking an object dirty sets a flag in the same word that holds the class, so the class is
  // checked as well.
  EXPECT_TRUE(p->header & DM_OBJF_DIRTY);
  EXPECT_EQ(p->header & DM_OBJCLASS_MASK, kProbeClass);
  BDM_ObjDestroy(p);
}

TEST_F(EdmObjects, ClassRecordsFillTheirSlots) {
  const DM_CLASSOPS *table = BDM_GetObjTable();
  // Reads the record as an array of 26 pointers and collects the indexes that are not null. This
  // holds as long as DM_CLASSOPS consists of nothing but those pointers, so a member of another
  // kind or size would break it.
  auto filled = [](const DM_CLASSOPS &ops) {
    std::set<int> s;
    auto *slots = reinterpret_cast<void *const *>(&ops);
    for (int i = 0; i < 26; ++i)
      if (slots[i]) s.insert(i);
    return s;
  };
  // Slot indexes follow the order of the members in DM_CLASSOPS; dimensions and variables fill the
  // same 13. Moving a member changes these numbers.
  const std::set<int> expected = {0, 1, 2, 3, 4, 5, 7, 9, 10, 13, 14, 17, 19};
  EXPECT_EQ(filled(table[DM_CLASS_DIM]), expected);
  EXPECT_EQ(filled(table[DM_CLASS_VAR]), expected);
  EXPECT_EQ(table[DM_CLASS_DIM].ObjSetName, &DMDimObj::ObjSetName);
  EXPECT_EQ(table[DM_CLASS_VAR].ObjGetViewList, &DMVarObj::ObjGetViewList);
}

TEST_F(EdmObjects, NoUsersNoNotices) {
  HANDLE_REC_struct *d = DirDim("PLAIN");
  ASSERT_NE(d, nullptr);
  Clear();
  // Without users both calls must succeed quietly: status 0, no notice and no error.
  EXPECT_EQ(EDM_DimUpdateUsers(d, -1, 0, 1), 0);
  EXPECT_EQ(EDM_ObjChangeUsers(d, 0x3403, 1), 0);
  EXPECT_TRUE(Notices().empty());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(EdmObjects, UsersHearInOrderAndOutOfRangeClassesOnlyChange) {
  HANDLE_REC_struct *d = DirDim("WATCHED");
  HANDLE_REC_struct *a = Probe(), *b = Probe(), *odd = Probe();
  ASSERT_EQ(BDM_ObjAddUser(d, a), 0);
  // The odd one is added between a and b, so the test also shows that the walk goes on past it.
  ASSERT_EQ(BDM_ObjAddUser(d, odd), 0);
  ASSERT_EQ(BDM_ObjAddUser(d, b), 0);
  // Changed after it was added as a user, so it is already on the list when its class stops being
  // one of the table.
  odd->header = kProbeClass | 0x10000;  // bits 16-31 set: of no class
  Clear();
  // The odd user gets no notice of the update and does not count as an error: the status is 0, and
  // a and b are told in the order they were added.
  EXPECT_EQ(EDM_DimUpdateUsers(d, 4, -1, 1), 0);
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_EQ(Notices()[0].receiver, a->handle);
  EXPECT_EQ(Notices()[1].receiver, b->handle);
  EXPECT_EQ(Notices()[0].object, d->handle);
  EXPECT_EQ(Notices()[0].a, 4);
  EXPECT_EQ(Notices()[0].b, -1);
  Notices().clear();
  EXPECT_EQ(EDM_ObjChangeUsers(d, 0x3404, 1), 0);
  // The entry of no class reaches the default record's operation, which answers 0.
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_EQ(Notices()[0].a, 0x3404);
  // Gives the record its class back before tear-down meets it again.
  odd->header = kProbeClass;
}

TEST_F(EdmObjects, FailedSnapshotOfUsersReports15103) {
  HANDLE_REC_struct *d = DirDim("WATCHED");
  ASSERT_EQ(BDM_ObjAddUser(d, Probe()), 0);
  Clear();
  // The user list is copied before anyone is told. If the copy fails, no user hears of the change,
  // and the status is 1 for the one error reported.
  BDMTest_FailNth("BDM_ObjCopy", 1);
  EXPECT_EQ(EDM_DimUpdateUsers(d, -1, 2, 1), 1);
  EXPECT_EQ(Errors(), (std::vector<Err>{{15103, 0, 4, -1, 0x100, 193}}));
  EXPECT_TRUE(Notices().empty());
}

TEST_F(EdmObjects, NamingADimensionTellsTheUsersOfDimensions) {
  HANDLE_REC_struct *dims = EDM_IsDim(DM_TaskGetDimDim(task));
  // The probe watches "_DIMENSIONS_" itself, not the dimension made below: the news of a new name
  // goes to users of that directory dimension.
  ASSERT_EQ(BDM_ObjAddUser(dims, Probe()), 0);
  Clear();
  HANDLE_REC_struct *d = DirDim("AAA");  // sorts before "_DIMENSIONS_"
  ASSERT_NE(d, nullptr);
  const int32_t pos = DM_ObjGetClassIndex(d->handle, 0);
  ASSERT_GE(pos, 0);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].kind, Notice::DimUpdate);
  EXPECT_EQ(Notices()[0].object, dims->handle);
  // The pair reads as old and new position. A new name goes from -1 to pos; destroying the
  // dimension reports the same pos as the old position and -1 as the new one.
  EXPECT_EQ(Notices()[0].a, -1);
  EXPECT_EQ(Notices()[0].b, pos);
  Notices().clear();
  EXPECT_EQ(BDM_ObjDestroy(d), 0);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].a, pos);
  EXPECT_EQ(Notices()[0].b, -1);
}

TEST_F(EdmObjects, ViewWalkStep) {
  HANDLE_REC_struct *d = DirDim("WALKED");
  HANDLE_REC_struct *walk = BDM_TaskGetWalkList(task);
  const int32_t before = BDM_HandleListGetCount(walk);
  // The first visit sets the walked flag and appends the dimension to the task's walk list, while
  // the second argument comes back as the result. The flag is what stops a second entry.
  EXPECT_EQ(DMDimObj::ObjGetViewList(d->handle, 7, 0, 0), 7u);
  EXPECT_TRUE(d->header & DM_OBJF_WALKED);
  EXPECT_EQ(BDM_HandleListGetCount(walk), before + 1);
  DMDimObj::ObjGetViewList(d->handle, 7, 0, 0);  // already walked: not entered again
  EXPECT_EQ(BDM_HandleListGetCount(walk), before + 1);
  // A nonzero view id is stored even though the dimension was already walked, so the flag guards
  // the list entry but not this field.
  DMDimObj::ObjGetViewList(d->handle, 7, 5, 0);
  EXPECT_EQ(d->viewId, 5);
  // Ends the walk by clearing the flag on the dimension. Without this step a later walk would take
  // it for already visited.
  DM_TaskClearWalk(task);
  EXPECT_FALSE(d->header & DM_OBJF_WALKED);
}

}  // namespace

namespace {
using namespace edmtest;

TEST_F(EdmTask, FailedDimensionsDimensionLeavesBothEntriesEmpty) {
  // The task set-up on its own: both entries stay 0 and the status counts the errors.
  const uint32_t t = DM_TaskCreate();
  ASSERT_NE(t, 0u);
  // Both dimensions must go first, otherwise their names are still taken and the set-up fails for
  // that reason instead of the armed one.
  ASSERT_EQ(BDM_ObjDestroy(EDM_IsDim(DM_TaskGetVarDim(t))), 0);
  ASSERT_EQ(BDM_ObjDestroy(EDM_IsDim(DM_TaskGetDimDim(t))), 0);
  Clear();
  // The first name to be set is "_DIMENSIONS_", so this fault hits the first of the two
  // dimensions.
  BDMTest_FailNth("BDM_ObjSetName", 1);
  const int16_t status = EDM_TaskInit(t);
  BDMTest_ClearFaults();
  EXPECT_EQ(DM_TaskGetDimDim(t), 0u);
  EXPECT_EQ(DM_TaskGetVarDim(t), 0u);
  // A single location shows that "_VARIABLES_" was not attempted after the first failure; it would
  // have added a report of its own.
  EXPECT_EQ(Locations(), std::vector<uint16_t>{16301});
  EXPECT_EQ(status, 1);
  // The thresholds are set even when the dimensions fail.
  EXPECT_EQ(DM_TaskGetThreshold(t, 0), 0x7FFFFFFF);
  DM_TaskDestroy(t);
  // Within task creation the same failure leaves no task at all.
  const int32_t tasks = BDMTest_TaskCount();
  Clear();
  BDMTest_FailNth("BDM_ObjSetName", 1);
  EXPECT_EQ(DM_TaskCreate(), 0u);
  BDMTest_ClearFaults();
  EXPECT_EQ(Locations(), std::vector<uint16_t>{16301});
  EXPECT_EQ(BDMTest_TaskCount(), tasks);
}

TEST_F(EdmTask, TaskInitStatusCountsTheErrorsOfTheFailedCreation) {
  const uint32_t t = DM_TaskCreate();
  ASSERT_NE(t, 0u);
  // Run the set-up again on a task that already has both dimensions: the names are taken,
  // so "_DIMENSIONS_" cannot be made a second time and "_VARIABLES_" is not attempted.
  Clear();
  // Kept because the second set-up replaces the task's entry. The entry becomes 0, but the
  // dimension made first is still alive under this handle.
  const uint32_t before = DM_TaskGetDimDim(t);
  const int16_t status = EDM_TaskInit(t);
  // The status is compared with the number of reports instead of a fixed figure, so it holds
  // however many errors the failed creation adds.
  EXPECT_EQ(status, static_cast<int16_t>(Errors().size()));
  EXPECT_GE(status, 1);
  EXPECT_EQ(DM_TaskGetDimDim(t), 0u);
  EXPECT_NE(EDM_IsDim(before), nullptr);
  DM_TaskDestroy(t);
}

}  // namespace

namespace {
using namespace edmtest;

TEST_F(EdmTask, EachReportIsOneEntryOnTheErrorStack) {
  const int16_t before = EH_GetNumErrors();
  // Rules out -1, the answer without an error stack, since the differences below would then mean
  // nothing.
  ASSERT_GE(before, 0);
  EXPECT_EQ(DM_TaskGetDimDim(0), 0u);
  // Measured against the starting count, because the stack may already hold entries.
  EXPECT_EQ(EH_GetNumErrors() - before, 1);
  EXPECT_EQ(DM_TaskGetThreshold(task, 1), 0x7FFFFFFF);
  EXPECT_EQ(EH_GetNumErrors() - before, 1);  // a successful call adds nothing
}

}  // namespace

namespace {
using namespace edmtest;

// The class of a record is its header word with the object flags (bits 10-15) cleared:
// flags never change the class, any of bits 16-31 makes it no class of the table.
TEST_F(EdmObjects, ClassIsTheHeaderWithoutObjectFlags) {
  HANDLE_REC_struct *d = EDM_IsDim(DM_TaskGetDimDim(task));
  ASSERT_NE(d, nullptr);
  const uint32_t saved = d->header;
  struct Row { uint32_t header; bool isDim; };
  // 0xFC00 sets all six flag bits and the record stays a dimension. 0x10000 is the first bit above
  // them and is enough to make it none, as is the top bit.
  const Row rows[] = {{DM_CLASS_DIM, true},          {DM_CLASS_DIM | 0x8000u, true},
                      {DM_CLASS_DIM | 0xFC00u, true}, {DM_CLASS_DIM | 0x10000u, false},
                      {DM_CLASS_DIM | 0x80000000u, false}, {DM_CLASS_VAR | 0x8000u, false}};
  for (const Row &r : rows) {
    // Overwrites the header of a live record of the task, so the saved value has to go back before
    // tear-down uses it.
    d->header = r.header;
    EXPECT_EQ(EDM_IsDim(d->handle) != nullptr, r.isDim) << std::hex << r.header;
    EXPECT_EQ(DM_IsDim(d->handle), r.isDim ? 1 : 0) << std::hex << r.header;
  }
  d->header = saved;
  EXPECT_EQ(EDM_IsDim(d->handle), d);
}

}  // namespace

namespace {
using namespace edmtest;

// A task whose name directory cannot be made: the class set-up reports it (16350 for
// dimensions, 16660 for variables), and task creation fails whole.
TEST_F(EdmTask, ClassSetUpWithoutItsDirectoriesReports) {
  struct Row { int n; uint16_t loc; };
  // Task creation makes directories in a fixed order: the first two calls belong to the dimension
  // class, the third and fourth to the variable class. Failing the n-th call therefore picks the
  // class that reports.
  for (Row r : {Row{1, 16350}, Row{2, 16350}, Row{3, 16660}, Row{4, 16660}}) {
    const int32_t tasks = BDMTest_TaskCount();
    Clear();
    BDMTest_FailNth("BDM_DirCreate", r.n);
    const uint32_t other = DM_TaskCreate();
    BDMTest_ClearFaults();
    EXPECT_EQ(other, 0u) << r.n;
    ASSERT_FALSE(Errors().empty()) << r.n;
    // Looks at the first report alone, because the steps that follow the failed set-up may add
    // reports of their own.
    EXPECT_EQ(Errors()[0], (Err{r.loc, 0, 33, -1, 0x100, 193})) << r.n;
    EXPECT_EQ(BDMTest_TaskCount(), tasks) << r.n;
  }
}

}  // namespace
