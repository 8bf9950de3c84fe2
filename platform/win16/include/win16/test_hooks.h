// Hooks for tests of the emulation and of its clients: a byte budget, fail-the-n-th-call
// countdowns, counts of what is live, an invariant check, and the stress and poison modes.
// Nothing here is used by a client in production.
#pragma once
#include <cstddef>
#include <cstdint>

#include "win16/memory.h"

namespace w16::test {

// The largest total of live segment bytes (0: no limit, the default).
void SetGlobalLimit(uint64_t bytes);

// Makes the n-th call from now of that service fail (1 = the next one); 0 switches it off.
void FailGlobalAlloc(long n);
void FailLocalAlloc(long n);
void FailLocalReAlloc(long n);
// Makes the n-th call from now of any of the three fail, counted together.
void FailAnyAllocation(long n);
// As FailAnyAllocation, and every later call fails too, until ResetFailures.
void FailAnyAllocationFrom(long n);
// Switches every countdown off and clears the count of injected failures.
void ResetFailures();
// Failures injected since the last ResetFailures.
long FailuresInjected();

// Every LocalAlloc first compacts the unlocked blocks of its heap, so that addresses of
// unlocked blocks held across calls go stale at once (Win16 may compact on allocation).
void SetStressMode(bool on);
// Freed blocks and the old place of moved blocks are filled with 0xDD.
void SetPoisonMode(bool on);

size_t LiveSegments();
uint64_t LiveSegmentBytes();
// Live blocks of a segment's local heap (0 for a bad segment or one without a heap).
size_t LiveLocalBlocks(SEL sel);
// The sum of the lock counts of a segment's live blocks.
size_t LocalLockTotal(SEL sel);

// Checks every segment and local heap (blocks and gaps tile the heap, no overlap, sizes in
// range, handle table consistent); null when sound, else what is broken.
const char *CheckInvariants();

}  // namespace w16::test
