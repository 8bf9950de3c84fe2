// Module EDMTASK: the per-task values kvedm keeps in the base data manager's task table (the
// two directory dimensions and the three list-size thresholds), the task functions over
// them, and the set-up of each new task.
#include <cstring>

#include "edmgen.h"
#include "objects.h"
#include "thresholds.h"

namespace edm {
namespace {

int32_t *Thresholds(uint32_t task) {
  int32_t *table = BDM_TaskGetTaskTable(task);
  return table ? table + DM_TASKTABLE_THRESHOLD0 : nullptr;
}

// Task-table entry `index` of a task; a handle that is not a task is reported at site 0 of
// `functionId` and gives 0.
uint32_t TaskTableEntry(uint32_t task, int index, uint16_t functionId) {
  int32_t *table = DM_IsTask(task) ? BDM_TaskGetTaskTable(task) : nullptr;
  if (table == nullptr) {
    ReportCheck(kind::Bad, 2, Loc(functionId, 0));
    return 0;
  }
  return static_cast<uint32_t>(table[index]);
}

// The directory dimension of class `cls` (a private text dimension owned by the class's
// slot-0 directory), named with string `id` of kvedm's table and made by DM_DimCreate, which
// reports its own failures; its handle, or 0 (the base data manager takes a report during a
// task's set-up as a failed set-up, whatever the error stack kept).
uint32_t CreateDirectoryDim(uint32_t task, uint16_t cls, unsigned id) {
  char name[17];
  if (win::LoadStringA(BDM_GetEDMInstance() ? BDM_GetEDMInstance() : Module(), id, name,
                       sizeof name) <= 0) {
    ReportCheck(kind::Bad, 29, Loc(fid::DimCreate, 4));
    return 0;
  }
  HANDLE_REC_struct *dir = BDM_ClassGetDir(TaskNumber(task), cls, 0);
  return DM_DimCreate(dir ? dir->handle : 0, name, nullptr, DM_ELTYPE_TEXT, 0, 0);
}

}  // namespace
}  // namespace edm

using namespace edm;

KVEDM_API uint32_t DM_TaskGetDimDim(uint32_t task) {
  return TaskTableEntry(task, DM_TASKTABLE_DIMDIM, fid::TaskGetDimDim);
}

KVEDM_API uint32_t DM_TaskGetVarDim(uint32_t task) {
  return TaskTableEntry(task, DM_TASKTABLE_VARDIM, fid::TaskGetVarDim);
}

KVEDM_API int32_t DM_TaskGetThreshold(uint32_t task, int16_t k) {
  HANDLE_REC_struct *rec = DM_IsTask(task);
  if (rec == nullptr || Thresholds(task) == nullptr) {
    ReportCheck(kind::Bad, 2, Loc(fid::TaskGetThreshold, 0));
    return static_cast<int32_t>(kThresholdError);
  }
  if (k < 0 || k > 2) {
    ReportCheck(kind::Rule, 52, Loc(fid::TaskGetThreshold, 1));
    return static_cast<int32_t>(kThresholdError);
  }
  return EDM_TaskGetThreshold(rec, k);
}

KVEDM_API int32_t DM_TaskSetThreshold(uint32_t task, int16_t k, int32_t v) {
  HANDLE_REC_struct *rec = BDM_HndGetPtr(task);
  if (!IsClass(rec, DM_CLASS_TASK) || Thresholds(task) == nullptr) {
    ReportCheck(kind::Bad, 2, Loc(fid::TaskSetThreshold, 0));
    return static_cast<int32_t>(kThresholdError);
  }
  if (k < 0 || k > 2) {
    ReportCheck(kind::Rule, 52, Loc(fid::TaskSetThreshold, 1));
    return static_cast<int32_t>(kThresholdError);
  }
  if (v < 0) {
    ReportCheck(kind::Bad, 46, Loc(fid::TaskSetThreshold, 2));
    return static_cast<int32_t>(kThresholdError);
  }
  return EDM_TaskSetThreshold(rec, k, v);
}

KVEDM_API int32_t EDM_TaskGetThreshold(HANDLE_REC_struct *task, int16_t k) {
  int32_t *t = task ? Thresholds(task->handle) : nullptr;
  if (t == nullptr || k < 0 || k > 2) return static_cast<int32_t>(kThresholdError);
  return t[k];
}

KVEDM_API int32_t EDM_TaskSetThreshold(HANDLE_REC_struct *task, int16_t k, int32_t v) {
  int32_t *t = task ? Thresholds(task->handle) : nullptr;
  if (t == nullptr || k < 0 || k > 2) return static_cast<int32_t>(kThresholdError);
  return ApplyThreshold(t, k, v);
}

KVEDM_API int16_t EDM_TaskInit(uint32_t task) {
  StatusScope status;
  int32_t *table = BDM_TaskGetTaskTable(task);
  if (table == nullptr) {
    ReportCheck(kind::Bad, 2, Loc(fid::EDMTASK, 0));
    return status.Status();
  }
  table[DM_TASKTABLE_THRESHOLD0] = kNoLimit;
  table[DM_TASKTABLE_THRESHOLD1] = kNoLimit;
  table[DM_TASKTABLE_THRESHOLD2] = 0;
  table[DM_TASKTABLE_DIMDIM] = static_cast<int32_t>(CreateDirectoryDim(task, DM_CLASS_DIM, 0));
  if (table[DM_TASKTABLE_DIMDIM] != 0)
    table[DM_TASKTABLE_VARDIM] = static_cast<int32_t>(CreateDirectoryDim(task, DM_CLASS_VAR, 1));
  // A task without both directory dimensions is not set up, whatever the stack kept.
  if (table[DM_TASKTABLE_DIMDIM] == 0 || table[DM_TASKTABLE_VARDIM] == 0) NoteFailure();
  return status.Status();
}
