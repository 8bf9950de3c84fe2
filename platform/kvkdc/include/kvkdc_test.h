// Test hooks of the context library: fault injection, so that every failure a caller of
// kvkdc reports can be reached.
#pragma once
#include <kvkdc.h>

// Makes the n-th next allocation of kvkdc fail (n >= 1; 0 switches it off). A call whose
// allocation fails gives its failure result.
KVKDC_API void KDCTest_FailNthAllocation(int32_t n);
// Makes the n-th next call of the named KDC_ function ("KDC_ScriptExec",
// "KDC_ContextStatusCreate", ...) fail with its failure result before it does anything
// (n >= 1; n <= 0 removes the plan). A failing KDC_ComposeScript reports as it always does.
KVKDC_API void KDCTest_FailNth(const char *function, int32_t n);
// Makes the n-th next KDC_ComposeScript give 0 without appending and without an error.
KVKDC_API void KDCTest_ComposeQuietFailure(int32_t n);
// Cuts the next refill of a list short: after m callback calls KDC_ScriptExec stops and
// still answers 0, as a server that lost part of its reply would (m < 0 switches it off).
KVKDC_API void KDCTest_CutRefill(int32_t m);
// Removes every plan above.
KVKDC_API void KDCTest_ClearFaults(void);
