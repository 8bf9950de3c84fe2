// Test hooks of the selection library (not installed).
#pragma once
#include <cstdint>

#include <kvddm.h>

// The n-th next call of DM_SelCreate / DM_SelEvaluate fails (returns 0); of DM_SelDestroy
// answers 1 and destroys nothing. 0 clears.
KVDDM_API void DDMTest_FailNthCreate(int32_t n);
KVDDM_API void DDMTest_FailNthEvaluate(int32_t n);
KVDDM_API void DDMTest_FailNthDestroy(int32_t n);
// With a nonzero value DM_SelCreate destroys the definition object it was given (a
// library that takes its definition over) after copying it.
KVDDM_API void DDMTest_TakeOverDefinition(int16_t on);
// Live selections of the process.
KVDDM_API int32_t DDMTest_LiveSelections(void);
// The lines of the last script DM_SelEvaluate sent, joined by line feeds.
KVDDM_API const char *DDMTest_LastScript(void);
