// The public DM_ face of objects: handle in, handle out, for the wrapper and other clients.
#include "store.h"

using namespace bdm;

KVBDM_API int16_t DM_IsObj(uint32_t handle) { return Live(handle) ? 1 : 0; }

KVBDM_API uint16_t DM_ObjGetClass(uint32_t handle) {
  HANDLE_REC_struct *rec = Live(handle);
  if (!rec) return 0;
  uint32_t cls = ClassOf(rec);
  return cls <= 0x3FF ? uint16_t(cls) : 0;
}

KVBDM_API int16_t DM_ObjDestroy(uint32_t handle) {
  HANDLE_REC_struct *rec = Live(handle);
  if (!rec) return 1;
  return BDM_ObjDestroy(rec);
}

KVBDM_API uint32_t DM_ObjCopy(uint32_t handle, uint32_t heap) {
  HANDLE_REC_struct *rec = Live(handle);
  if (!rec || !BDM_ObjDecodeHeap(heap)) return 0;
  HANDLE_REC_struct *copy = BDM_ObjCopy(rec, heap, 1, 0, 0, 0, nullptr);
  return copy ? copy->handle : 0;
}
