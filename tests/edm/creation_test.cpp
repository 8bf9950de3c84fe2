// Creation that fails reports and leaves nothing half-built. Task creation under failing
// allocations, through the exports: each allocation of the store, of its heap-manager
// blocks, of the data manager's blocks and each store call the set-up makes fails in turn;
// DM_TaskCreate then gives 0 and leaves no task behind, or a task with everything set up,
// with and without an error stack. And a dimension or variable whose construction fails
// has always reported why.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "edm_fixture.h"

namespace {

// Null when the task is set up whole, else what is missing.
const char *Incomplete(uint32_t t) {
  if (DM_IsTask(t) == nullptr) return "no task record";
  const uint16_t number = static_cast<uint16_t>(t >> DM_HANDLE_TASK_SHIFT);
  for (uint16_t cls : {DM_CLASS_DIM, DM_CLASS_VAR})
    for (DM_SLTYPE slot : {0, 1})
      if (BDM_ClassGetDir(number, cls, slot) == nullptr) return "a class directory";
  struct Dir { uint32_t dim; const char *name; };
  for (Dir d : {Dir{DM_TaskGetDimDim(t), "_DIMENSIONS_"}, Dir{DM_TaskGetVarDim(t), "_VARIABLES_"}}) {
    HANDLE_REC_struct *rec = EDM_IsDim(d.dim);
    if (rec == nullptr) return "a directory dimension";
    char name[32] = "";
    if (HANDLE_REC_struct *line = BDM_IsTextLine(d.dim + 1)) BDM_TextLineExtractStr(line, name, sizeof name);
    if (std::strcmp(name, d.name) != 0) return "a directory dimension's name";
    if (EDM_TestValidate(d.dim) != nullptr) return EDM_TestValidate(d.dim);
  }
  if (DM_TaskGetThreshold(t, 0) != 0x7FFFFFFF || DM_TaskGetThreshold(t, 2) != 0) return "the thresholds";
  if (BDM_TaskGetWalkList(t) == nullptr) return "the walk list";
  return nullptr;
}

// One failure plan: the store's named call (or "edm" for the data manager's own blocks).
void Plan(const char *what, int n) {
  if (std::strcmp(what, "edm") == 0) EDM_TestFailAlloc(n);
  else BDMTest_FailNth(what, n);
}

void RunAllOrNothing(bool withErrorStack) {
  if (withErrorStack) EH_Initialize();
  BDMTest_Reset();
  for (const char *what : {"alloc", "DMObj::operator new", "Heap_Alloc", "edm", "BDM_DirCreate", "BDM_NameCopy", "BDM_ObjSetName",
                           "BDM_HandleListInsert"}) {
    int failures = 0;
    for (int n = 1;; ++n) {
      ASSERT_LT(n, 1000) << what;
      const int32_t tasks = BDMTest_TaskCount();
      BDMTest_ClearErrors();
      Plan(what, n);
      const uint32_t t = DM_TaskCreate();
      const bool fired = BDMTest_FaultsFired() > 0 || (std::strcmp(what, "edm") == 0 && t == 0);
      BDMTest_ClearFaults();
      EDM_TestFailAlloc(0);
      EXPECT_EQ(BDMTest_Validate(), nullptr) << what << " " << n;
      if (t == 0) {
        ++failures;
        EXPECT_EQ(BDMTest_TaskCount(), tasks) << what << " " << n;
      } else {
        EXPECT_EQ(Incomplete(t), nullptr) << what << " " << n;
        EXPECT_EQ(DM_TaskDestroy(t), 0);
        EXPECT_EQ(BDMTest_TaskCount(), tasks);
      }
      if (!fired) break;
    }
    EXPECT_GT(failures, 0) << what;  // the plan reached task creation at all
  }
  if (withErrorStack) EH_Terminate();
}

TEST(EdmTaskCreate, AllOrNothingUnderFailingAllocations) { RunAllOrNothing(true); }

// Without an error stack every status reads 0; a failed set-up must still be seen.
TEST(EdmTaskCreate, AllOrNothingWithoutAnErrorStack) { RunAllOrNothing(false); }

// A construction that gives null has reported: no record, no DF to use, no info.
class EdmCreation : public edmtest::EdmTest {
 protected:
  // A record of the DF class, enough for a dimension or variable to use.
  HANDLE_REC_struct *FakeDF() {
    HANDLE_REC_struct *p = Probe();
    if (p != nullptr) p->header = DM_CLASS_DF;
    return p;
  }
};

TEST_F(EdmCreation, AConstructorThatFailsHasReported) {
  using edmtest::Err;
  HANDLE_REC_struct *df = FakeDF();
  ASSERT_NE(df, nullptr);
  struct Row { bool variable; const char *fault; bool withInfo; Err error; };
  const Row rows[] = {
      {false, "DMObj::operator new", true, {16303, -1, 2, -1, 0x100, 193}},
      {false, "BDM_ObjAddUser", true, {16307, 0, 41, -1, 0x100, 193}},
      {false, nullptr, false, {16303, 0, 2, -1, 0x100, 193}},
      {true, "DMObj::operator new", true, {16603, -1, 2, -1, 0x100, 193}},
      {true, "BDM_ObjAddUser", true, {16614, 0, 41, -1, 0x100, 193}},
      {true, nullptr, false, {16603, 0, 2, -1, 0x100, 193}},
  };
  for (const Row &r : rows) {
    const int32_t live = BDMTest_LiveRecords(task);
    Clear();
    HMHandle n0 = BDM_NameCopy("NEWOBJ", heap, 0), n1 = BDM_NameCopy("NEWOBJ", heap, 1);
    if (r.fault) BDMTest_FailNth(r.fault, 1);
    HANDLE_REC_struct *made = nullptr;
    if (r.variable) {
      VARINFO info{};
      info.minimum = info.maximum = info.extra = DM_DataFromNan(DM_NA_CODE);
      info.df = df;
      info.auth = info.authMask = 0xFFFF;
      made = DMVarObj::Create(task, r.withInfo ? &info : nullptr, n0, n1, nullptr, 0, 0, 0);
    } else {
      DIMINFO info{};
      info.owner = df;
      info.elementType = DM_ELTYPE_TEXT;
      info.auth = info.authMask = 0xFFFF;
      made = DMDimObj::Create(heap, r.withInfo ? &info : nullptr, n0, n1, DM_DIMF_SERVER, 0);
    }
    BDMTest_ClearFaults();
    EXPECT_EQ(made, nullptr) << r.error;
    EXPECT_EQ(edmtest::Errors(), (std::vector<Err>{r.error}));
    EXPECT_EQ(BDMTest_LiveRecords(task), live) << r.error;
    EXPECT_EQ(BDMTest_UserCount(df), 0) << r.error;
  }
  BDM_ObjDestroy(df);
}

}  // namespace
