// Test hooks of the base data manager stand-in: journals of error calls and task messages,
// fault injection ("fail the n-th next call of X"), counters of records, tombstones and
// users, a structural check, and a reset. Only tests include this header.
#pragma once
#include <cstdint>

#include <kvbdm.h>

// One BDM_Error call as it was made.
struct BDM_ERROR_ENTRY {
  int16_t kind;
  uint16_t message;
  uint16_t library;
  uint16_t location;
  int32_t cls;
  uint16_t severity;
  int16_t pushResult;  // what kveh answered (-1 without an error stack)
};

// One BDM_ObjTaskMsg call; for a handle that names a text its first two lines are captured
// at call time (the sender destroys the rename text afterwards).
struct BDM_MSG_ENTRY {
  uint32_t task;
  uint16_t message;
  int32_t param;
  uint32_t handle;
  int32_t last;
  int16_t result;
  char line0[256];
  char line1[256];
};

KVBDM_API int32_t BDMTest_ErrorCount(void);
// Entry i (0 = oldest) into *out; 0 = ok, nonzero outside.
KVBDM_API int16_t BDMTest_GetError(int32_t i, BDM_ERROR_ENTRY *out);
KVBDM_API void BDMTest_ClearErrors(void);

KVBDM_API int32_t BDMTest_MessageCount(void);
KVBDM_API int16_t BDMTest_GetMessage(int32_t i, BDM_MSG_ENTRY *out);
KVBDM_API void BDMTest_ClearMessages(void);

// Makes the n-th next call (n >= 1) of the named function fail with its failure result;
// n <= 0 removes the plan. Names: every exported BDM_/DM_ function that can fail, plus
// "alloc" (any record or bookkeeping allocation of the store) and "Heap_Alloc" (any heap
// manager block the store allocates: names, lines).
KVBDM_API void BDMTest_FailNth(const char *function, int32_t n);
KVBDM_API void BDMTest_ClearFaults(void);
// Number of planned failures that have fired since the last clear.
KVBDM_API int32_t BDMTest_FaultsFired(void);

// Live records of a task (its task and heap objects included), 0 for no task.
KVBDM_API int32_t BDMTest_LiveRecords(uint32_t task);
// Released records of the task still kept readable.
KVBDM_API int32_t BDMTest_Tombstones(uint32_t task);
// Entries of the object's users list (0 without one).
KVBDM_API int32_t BDMTest_UserCount(HANDLE_REC_struct *object);
// BDM_IncCount minus BDM_DecCount for the class in the task.
KVBDM_API int32_t BDMTest_ClassCount(uint16_t task, uint16_t cls);
// Number of live tasks.
KVBDM_API int32_t BDMTest_TaskCount(void);
// Entries a handle list's searches have looked at and its inserts and erases have moved
// since it was made (-1 for no list): a measure of work that does not depend on the clock.
KVBDM_API int64_t BDMTest_ListSteps(HANDLE_REC_struct *list);
// Null when every structure is sound, else the reason.
KVBDM_API const char *BDMTest_Validate(void);

// Destroys every task, clears journals, faults and listeners; keeps the class table and
// the data manager's registration.
KVBDM_API void BDMTest_Reset(void);
// Removes a class record (tests that register their own classes clean up with it).
KVBDM_API void BDMTest_ClearClass(uint16_t cls);
// Lowers the highest slot a task hands out (16..0x3FFFFF; anything else restores 0x3FFFFF),
// so that tests reach the end of the slot table quickly.
KVBDM_API void BDMTest_SetSlotLimit(uint32_t highest);
// How many released records each task keeps readable before the oldest is freed.
KVBDM_API void BDMTest_SetQuarantine(int32_t records);
