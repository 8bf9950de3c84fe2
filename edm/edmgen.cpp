// Shared machinery of kvedm: the one reporting helper, the error count behind every status,
// template loading from the server data manager's module, and the one way in for
// heap-manager allocation with its test countdown.
#include "edmgen.h"

#include <kveh.h>

namespace edm {

namespace {
thread_local uint32_t t_failures = 0;  // failed steps noted on this thread, wrapping
}  // namespace

void NoteFailure() { ++t_failures; }
uint32_t FailureCount() { return t_failures; }

void Report(int16_t k, uint16_t message, uint16_t location, int32_t cls, uint16_t severity,
            uint16_t library) {
  NoteFailure();
  // The result is of no use: reporting never fails an operation twice, and the status
  // knows of the failure whether or not the stack kept the entry.
  (void)BDM_Error(k, message, library, location, cls, severity);
}

int16_t ErrorCount() { return EH_GetNumErrors(); }

int LoadTemplate(unsigned id, char *buf, int cch) {
  if (buf == nullptr || cch <= 0) return 0;
  buf[0] = '\0';
  win::HMODULE kdm = BDM_GetKDMInstance();
  if (kdm == nullptr) return 0;
  return win::LoadStringA(kdm, id, buf, cch);
}

namespace {
int32_t &AllocCountdown() {
  static int32_t countdown = 0;  // 0 = no planned failure
  return countdown;
}
}  // namespace

HMHandle AllocBlock(HMHeap heap, uint32_t size) {
  int32_t &n = AllocCountdown();
  if (n > 0 && --n == 0) return 0;
  return Heap_Alloc(heap, size);
}

void DestroyUnlessHeld(HANDLE_REC_struct *rec, uint16_t functionId) {
  if (IsPrivate(rec)) ReportCheckAt(kind::Bad, 37, functionId, 1);
  else if (rec->header & DM_OBJF_OWNED) ReportCheckAt(kind::Bad, 38, functionId, 2);
  else if (BDM_IsObjLocked(rec)) ReportCheckAt(kind::Bad, 39, functionId, 3);
  else if (BDM_AreUsersLocked(rec)) ReportCheckAt(kind::Bad, 40, functionId, 4);
  else (void)BDM_ObjDestroy(rec);
}

}  // namespace edm

KVEDM_API void EDM_TestFailAlloc(int32_t n) { edm::AllocCountdown() = n > 0 ? n : 0; }
