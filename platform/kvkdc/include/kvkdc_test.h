// Test hook of the context library: make the n-th next allocation of kvkdc fail (n >= 1;
// 0 switches it off). A call whose allocation fails gives its failure result.
#pragma once
#include <kvkdc.h>

KVKDC_API void KDCTest_FailNthAllocation(int32_t n);
