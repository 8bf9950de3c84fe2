// The class table: BDM_ClassInit copies records, empty slots and classes beyond 24 fall back
// to the default record, and every generic call runs the slot of the object's class.
#include "bdm_fixture.h"

using namespace bdmtest;

namespace {

// Checks how generic object calls find the function to run. Tests install a record for class 23
// with BDM_ClassInit, make a Plain object of that class and call through the store; where no
// record or slot applies, the default record at index 0 answers. The operations below count their
// calls and return values the default would not, so a result shows which record was used. The
// counters are shared globals, so each test zeroes those it reads.
int g_sizeCalls = 0, g_dirtyCalls = 0, g_viewCalls = 0, g_copyCalls = 0;

// Different sizes for the two values of deep show that the argument reaches the operation
// unchanged.
int32_t SizeOp(HANDLE_REC_struct *, int16_t deep) {
  ++g_sizeCalls;
  return deep ? 200 : 100;
}
// Returns its first argument, so 5 comes back as 5, where the default record returns 0.
int16_t DirtyOp(HANDLE_REC_struct *, int32_t a, int32_t, int32_t) {
  ++g_dirtyCalls;
  return int16_t(a);
}
// Adds one to the view list it is given; the default returns it unchanged, so 7 gives 8 here and 7
// there.
uint32_t ViewOp(uint32_t, uint32_t vl, uint16_t, int32_t) {
  ++g_viewCalls;
  return vl + 1;
}
// Hands back the source itself, which can't be confused with the null that the default gives for
// this class.
HANDLE_REC_struct *CopyOp(HANDLE_REC_struct *rec, uint32_t, int32_t, uint16_t, uint16_t, HANDLE_REC_struct *) {
  ++g_copyCalls;
  return rec;
}

}  // namespace

TEST_F(KvbdmStore, ClassInitCopiesTheRecord) {
  DM_CLASSOPS ops{};
  ops.ObjGetSize = SizeOp;
  EXPECT_EQ(BDM_ClassInit(kPlainClass, &ops), 0);
  // Clearing the local record after the call proves that the table holds its own copy: the sizes
  // below still come from SizeOp.
  ops.ObjGetSize = nullptr;  // the caller's record is a temporary
  HANDLE_REC_struct *obj = Plain();
  g_sizeCalls = 0;
  EXPECT_EQ(BDM_ObjGetSize(obj, 0), 100);
  EXPECT_EQ(BDM_ObjGetSize(obj, 1), 200);
  EXPECT_EQ(g_sizeCalls, 2);
  EXPECT_EQ(BDM_GetObjTable()[kPlainClass].ObjGetSize, &SizeOp);
  // refused: the store's own classes, classes outside 1-24, no record
  const uint16_t refused[] = {0, 1, 2, 3, 4, 9, 10, 21, 25, 1000};
  for (uint16_t c : refused) EXPECT_NE(BDM_ClassInit(c, &ops), 0) << c;
  // Class 5 isn't among the refused numbers above, so the missing record is what causes this
  // failure.
  EXPECT_NE(BDM_ClassInit(5, nullptr), 0);
}

TEST_F(KvbdmStore, EmptySlotsUseTheDefaultRecord) {
  HANDLE_REC_struct *obj = Plain();  // class 23 has no record at all
  DM_CLASSOPS *table = BDM_GetObjTable();
  ASSERT_NE(table, nullptr);
  EXPECT_NE(table[0].ObjDestroy, nullptr);
  // The default record has no class initialisation, so a class without its own gets none.
  EXPECT_EQ(table[0].ClassInit, nullptr);
  EXPECT_EQ(BDM_ObjGetViews(obj->handle, 7, 3, 0), 7u);
  EXPECT_EQ(BDM_ObjSetDirty(obj->handle, 1, 2, 3), 0);
  // The default operation leaves its mark on the object itself, in the flag bits of the header.
  EXPECT_TRUE(obj->header & DM_OBJF_DIRTY);
  EXPECT_GT(BDM_ObjGetSize(obj, 0), int32_t(sizeof(HANDLE_REC_struct)));
  EXPECT_EQ(BDM_ObjCopy(obj, heap, 1, 0, 0, 0, nullptr), nullptr);  // no copy for an unknown class
  EXPECT_TRUE(BDM_IsObjCopyable(obj, heap, 0));
  EXPECT_EQ(BDM_ObjGetDF(obj), nullptr);
  EXPECT_EQ(BDM_ObjChange(obj, obj, DM_CHANGE_NAME0, 1), 0);
  EXPECT_EQ(BDM_DimUpdate(obj, obj, -1, 0, 1), 0);
  // slots 21-25 of the default record, as the data manager dispatches them
  EXPECT_EQ(table[0].ObjGetAggSpec(obj, 1, 0), nullptr);
  EXPECT_EQ(table[0].ObjGetAggLabel(obj, 2, nullptr), nullptr);
  EXPECT_EQ(table[0].ObjGetAggNANCtrl(obj, nullptr), 2);
  EXPECT_EQ(table[0].ObjGetAggType(obj, nullptr), 0);
  EXPECT_EQ(table[0].ObjGetAggLabels(obj, nullptr, nullptr), 0);
  // With a last argument of 1 the call only asks whether the source may be dropped; with 0 it
  // drops it, and 0 means success.
  EXPECT_EQ(table[0].ObjDropSource(obj, obj, 1), 1);
  EXPECT_EQ(table[0].ObjDropSource(obj, obj, 0), 0);
  // Even without sources the result is a real, empty handle list. It belongs to the caller, who
  // destroys it below.
  uint32_t src = table[0].ObjGetSrcList(obj->handle, 0, heap);
  EXPECT_TRUE(DM_IsHandleList(src));
  EXPECT_EQ(DM_HandleListGetCount(src), 0);
  DM_ObjDestroy(src);
  EXPECT_EQ(BDM_ObjDestroy(obj), 0);
}

TEST_F(KvbdmStore, RecordsOfNoClassGoToTheDefaultRecord) {
  DM_CLASSOPS ops{};
  ops.ObjSetDirty = DirtyOp;
  ops.ObjGetViewList = ViewOp;
  ops.ObjCopy = CopyOp;
  BDM_ClassInit(kPlainClass, &ops);
  HANDLE_REC_struct *obj = Plain();
  g_dirtyCalls = g_viewCalls = g_copyCalls = 0;
  EXPECT_EQ(BDM_ObjSetDirty(obj->handle, 5, 0, 0), 5);
  EXPECT_EQ(BDM_ObjGetViews(obj->handle, 7, 0, 0), 8u);
  EXPECT_EQ(BDM_ObjCopy(obj, heap, 1, 0, 0, 0, nullptr), obj);
  // The flag shares the header with the class number and has to be masked off before the table is
  // indexed.
  obj->header = kPlainClass | DM_OBJF_PRIVATE;  // flags keep the class
  EXPECT_EQ(BDM_ObjGetViews(obj->handle, 7, 0, 0), 8u);
  // The low bits still say 23, but a bit set above them means the object belongs to no class, so
  // ViewOp and DirtyOp are passed over.
  obj->header = kPlainClass | 0x00010000;  // bits 16-31: of no class
  EXPECT_EQ(BDM_ObjGetViews(obj->handle, 7, 0, 0), 7u);
  EXPECT_EQ(BDM_ObjSetDirty(obj->handle, 5, 0, 0), 0);
  // One dirty call and two view calls: those made after the header changed never reached the
  // installed operations.
  EXPECT_EQ(g_dirtyCalls, 1);
  EXPECT_EQ(g_viewCalls, 2);
  EXPECT_EQ(g_copyCalls, 1);
  EXPECT_EQ(BDM_ObjChange(obj, obj, DM_CHANGE_NAME1, 0), 0);  // still reaches the default
  // Destruction works through the default record too, with the header still marked as of no class.
  EXPECT_EQ(BDM_ObjDestroy(obj), 0);
}

TEST_F(KvbdmStore, ClassInitRunsForEveryNewTaskBeforeTaskInit) {
  // Static because lambdas without captures, which is what function pointers need, can't reach a
  // local variable. It is cleared since it outlives the test body.
  static std::vector<std::string> order;
  order.clear();
  DM_CLASSOPS ops{};
  ops.ClassInit = [](uint32_t t, uint16_t c) -> int16_t {
    order.push_back("class " + std::to_string(c));
    return NamedClassInit(t, c);
  };
  // The fixture's own task already exists, so this initialisation runs only for the task created
  // below. Class 22 is initialised for it too, but logs nothing.
  BDM_ClassInit(kPlainClass, &ops);
  win::HMODULE module = win::RegisterModule("BDMTEST.DLL", nullptr, 0, reinterpret_cast<const void *>(&BDM_Error));
  BDM_RegisterEDM(module, 0, [](uint32_t t) -> int16_t {
    // Finding the directory already present proves that class initialisation ran before this hook.
    order.push_back(BDM_ClassGetCRT(t, kPlainClass)->dir[0] ? "init after dirs" : "init without dirs");
    // A mark in the new task's table, read back below to show that the hook's write survives task
    // creation.
    BDM_TaskGetTaskTable(t)[9] = 0x7FFFFFFF;
    return 0;
  }, 0);
  uint32_t t2 = DM_TaskCreate();
  // Removes the registration, so that tasks created by later tests don't run this hook.
  BDM_RegisterEDM(nullptr, 0, nullptr, 0);
  ASSERT_NE(t2, 0u);
  EXPECT_EQ(order, (std::vector<std::string>{"class 23", "init after dirs"}));
  EXPECT_EQ(BDM_TaskGetTaskTable(t2)[9], 0x7FFFFFFF);
  EXPECT_EQ(BDM_GetEDMInstance(), nullptr);
  BDM_CRT *crt = BDM_ClassGetCRT(t2, kPlainClass);
  ASSERT_NE(crt, nullptr);
  EXPECT_EQ(BDM_ClassGetDir(uint16_t(t2 >> 22), kPlainClass, 0), crt->dir[0]);
  // The default record's number and a task of 0 both give null, not some other class's data.
  EXPECT_EQ(BDM_ClassGetCRT(t2, 0), nullptr);
  EXPECT_EQ(BDM_ClassGetCRT(0, 5), nullptr);
}

TEST_F(KvbdmStore, ObjGetDFKeepsOnlyAClass16Source) {
  // Static so that the captureless lambda can see them; the test changes them between calls to
  // vary the list of sources.
  static HANDLE_REC_struct *df = nullptr;
  static HANDLE_REC_struct *dir = nullptr;
  DM_CLASSOPS ops{};
  ops.ObjGetSrcList = [](uint32_t, uint16_t, uint32_t hp) -> uint32_t {
    HANDLE_REC_struct *l = BDM_HandleListCreate(0, 0, 0, hp, 0, 0);
    // Position -1 appends, so the directory stays ahead of df and the search has to pass over it
    // instead of taking the first entry.
    BDM_HandleListInsert(l, -1, dir, 1);  // a class directory owner comes first
    if (df) BDM_HandleListInsert(l, -1, df, 1);
    return l->handle;
  };
  BDM_ClassInit(kPlainClass, &ops);
  HANDLE_REC_struct *obj = Plain();
  dir = BDM_DirCreate(task, 0);
  df = nullptr;
  // The list holds only the directory, which is not of the wanted class, so nothing is found.
  EXPECT_EQ(BDM_ObjGetDF(obj), nullptr);
  df = Plain();
  df->header = DM_CLASS_DF;
  EXPECT_EQ(BDM_ObjGetDF(obj), df);
  // Membership in the list made the list a user of df. A count of 0 shows that BDM_ObjGetDF
  // destroyed the list after searching it.
  EXPECT_EQ(BDMTest_UserCount(df), 0);  // the scratch list of sources is gone
  BDM_ObjDestroy(df);
  BDM_ObjDestroy(dir);
}

TEST_F(KvbdmStore, GenericCallsRefuseReleasedRecords) {
  HANDLE_REC_struct *obj = Plain();
  // The handle is saved first, because obj must not be read once it is destroyed.
  uint32_t h = obj->handle;
  BDM_ObjDestroy(obj);
  EXPECT_EQ(BDM_ObjGetSize(BDM_HndGetPtr(h), 0), -1);
  EXPECT_EQ(BDM_ObjCopy(nullptr, heap, 1, 0, 0, 0, nullptr), nullptr);
  EXPECT_NE(BDM_ObjSetDirty(h, 0, 0, 0), 0);
  // A stale handle returns the view list as given, so the caller keeps a usable value.
  EXPECT_EQ(BDM_ObjGetViews(h, 9, 0, 0), 9u);
  EXPECT_NE(BDM_DimUpdate(nullptr, nullptr, 0, 0, 0), 0);
  // A change notice without objects counts as success, unlike the dimension update above, which
  // reports failure.
  EXPECT_EQ(BDM_ObjChange(nullptr, nullptr, 0, 0), 0);
  EXPECT_FALSE(BDM_IsObjCopyable(nullptr, heap, 0));
  EXPECT_EQ(BDM_ObjGetDF(nullptr), nullptr);
}
